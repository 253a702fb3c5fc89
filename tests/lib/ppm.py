#!/usr/bin/env python3
"""Pixel checks on binary PPM screenshots.

  ppm.py size SHOT                          prints "W H"
  ppm.py pixel SHOT X Y                     prints the pixel's colour, RRGGBB
  ppm.py same SHOT EXPECTED [X0 Y0 X1 Y1]   SHOT's top-left matches EXPECTED (in the rectangle)
  ppm.py fill SHOT X0 Y0 X1 Y1 RRGGBB       every pixel of the rectangle is that colour
  ppm.py crop SHOT X Y W H OUT              writes that part of SHOT to OUT
window() gives the report window's facts of window.env to the picture comparisons.
Rectangles are half-open; a check that fails prints the first differing pixels and exits 1."""
import os
import sys


def window():
    """The report window's facts that the shell tests share (window.env), by name."""
    facts = {}
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'window.env'),
              encoding='utf-8') as f:
        for line in f:
            name, eq, value = line.strip().partition('=')
            if eq and not name.startswith('#'):
                facts[name] = value.strip('"')
    return facts


def read(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maxval, with comments allowed
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b'P6' or fields[3] != b'255':
        sys.exit(f'{path}: not an 8-bit binary PPM')
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h * 3]


def pixel(img, x, y):
    w, _, px = img
    i = (y * w + x) * 3
    return px[i:i + 3].hex()


def rows(img, y, x0, x1):
    """Row y's pixels from x0 to x1, as bytes."""
    w, _, px = img
    return px[(y * w + x0) * 3:(y * w + x1) * 3]


def check(bad, what):
    if bad:
        print(f'{what}: {len(bad)} pixels differ, first: ' +
              ', '.join(f'({x},{y}) {got} not {want}' for x, y, got, want in bad[:4]))
        sys.exit(1)


def main(argv):
    cmd, shot = argv[1], read(argv[2])
    if cmd == 'size':
        print(shot[0], shot[1])
    elif cmd == 'pixel':
        x, y = int(argv[3]), int(argv[4])
        if not (0 <= x < shot[0] and 0 <= y < shot[1]):
            sys.exit(f'({x},{y}) is outside the {shot[0]}x{shot[1]} screenshot')
        print(pixel(shot, x, y))
    elif cmd == 'same':
        want = read(argv[3])
        x0, y0, x1, y1 = map(int, argv[4:8]) if len(argv) > 4 else (0, 0, want[0], want[1])
        if shot[0] < x1 or shot[1] < y1:
            sys.exit(f'screenshot {shot[0]}x{shot[1]} smaller than {x1}x{y1}')
        # Row by row first (quick on a large screenshot); pixel by pixel only to say what differs.
        if all(rows(shot, y, x0, x1) == rows(want, y, x0, x1) for y in range(y0, y1)):
            return
        bad = [(x, y, pixel(shot, x, y), pixel(want, x, y)) for y in range(y0, y1)
               for x in range(x0, x1) if pixel(shot, x, y) != pixel(want, x, y)]
        check(bad, 'same')
    elif cmd == 'fill':
        x0, y0, x1, y1 = map(int, argv[3:7])
        colour = argv[7].lower()
        line = bytes.fromhex(colour) * max(0, min(x1, shot[0]) - x0)
        if all(rows(shot, y, x0, min(x1, shot[0])) == line for y in range(y0, min(y1, shot[1]))):
            return
        bad = [(x, y, pixel(shot, x, y), colour) for y in range(y0, min(y1, shot[1]))
               for x in range(x0, min(x1, shot[0])) if pixel(shot, x, y) != colour]
        check(bad, 'fill')
    elif cmd == 'crop':
        x, y, w, h = map(int, argv[3:7])
        if x < 0 or y < 0 or x + w > shot[0] or y + h > shot[1]:
            sys.exit(f'{w}x{h} at ({x},{y}) is outside the {shot[0]}x{shot[1]} screenshot')
        with open(argv[7], 'wb') as f:
            f.write(b'P6\n%d %d\n255\n' % (w, h) + b''.join(rows(shot, r, x, x + w)
                                                           for r in range(y, y + h)))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
