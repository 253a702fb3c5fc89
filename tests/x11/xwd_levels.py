#!/usr/bin/env python3
"""Checks an xwd dump of a TrueColor window at the visual's own precision, channel level by level,
so that no converter's rounding on the way to 8 bits stands between the window and the check.

  xwd_levels.py masks SHOT.xwd                        prints the red, green, blue masks (hex)
  xwd_levels.py same SHOT.xwd EXPECTED.ppm            every pixel of EXPECTED is shown as the
                                                      visual's nearest level of each channel
  xwd_levels.py fill SHOT.xwd X0 Y0 X1 Y1 RRGGBB      so is that colour over the rectangle
Blue, yellow and white must be exact: their levels are 0 and the channel's top, which the
nearest-level rule gives. A check that fails prints the first differing pixels and exits 1."""
import re
import struct
import sys


def read_ppm(path):
    """render_report's picture: width, height and the RGB bytes."""
    with open(path, 'rb') as f:
        data = f.read()
    header = re.match(rb'P6\s+(\d+)\s+(\d+)\s+255\s', data)
    if header is None:
        sys.exit(f'{path}: not an 8-bit binary PPM')
    return int(header[1]), int(header[2]), data[header.end():]


def read_xwd(path):
    with open(path, 'rb') as f:
        data = f.read()
    (header_size, version, fmt, _depth, width, height, _xoff, byte_order, _unit, _bit_order, _pad,
     bpp, bytes_per_line, visual_class, red, green, blue, _bits_rgb, _entries, ncolors,
     *_) = struct.unpack('>25I', data[:100])
    if version != 7 or fmt != 2 or visual_class not in (4, 5) or bpp % 8:
        sys.exit(f'{path}: not a ZPixmap of a TrueColor window (class {visual_class}, {bpp} bpp)')
    start = header_size + ncolors * 12
    n = bpp // 8
    order = 'big' if byte_order == 1 else 'little'

    def pixel(x, y):
        at = start + y * bytes_per_line + x * n
        return int.from_bytes(data[at:at + n], order)
    return width, height, (red, green, blue), pixel


def levels(value, masks):
    """The channel levels of a pixel."""
    return tuple((value & m) >> shift(m) for m in masks)


def shift(mask):
    return (mask & -mask).bit_length() - 1


def nearest(rgb, masks):
    """The levels nearest to an 0xRRGGBB colour, ties to the higher (either is as near)."""
    out = []
    for c, m in zip(((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255), masks):
        top = m >> shift(m)
        out.append(int(c * top / 255 + 0.5))
    return tuple(out)


def acceptable(got, rgb, masks):
    """Whether each channel is a level as near to the colour as any."""
    for level, c, m in zip(got, ((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255), masks):
        top = m >> shift(m)
        if abs(level * 255 / top - c) > 255 / top / 2 + 1e-9:
            return False
    return True


def check(bad, what):
    if bad:
        print(f'{what}: {len(bad)} pixels differ, first: ' +
              ', '.join(f'({x},{y}) levels {got} for {rgb:06x}, nearest {want}'
                        for x, y, got, rgb, want in bad[:4]))
        sys.exit(1)


def compare(shot, pixels, what):
    w, h, masks, pixel = shot
    bad = []
    for x, y, rgb in pixels:
        if x >= w or y >= h:
            sys.exit(f'{what}: ({x},{y}) is outside the {w}x{h} window')
        got = levels(pixel(x, y), masks)
        if not acceptable(got, rgb, masks):
            bad.append((x, y, got, rgb, nearest(rgb, masks)))
    check(bad, what)


def main(argv):
    cmd, shot = argv[1], read_xwd(argv[2])
    if cmd == 'masks':
        print(' '.join(f'{m:#x}' for m in shot[2]))
    elif cmd == 'same':
        want = read_ppm(argv[3])
        wide = want[0]
        pixels = ((x, y, int.from_bytes(want[2][(y * wide + x) * 3:(y * wide + x) * 3 + 3], 'big'))
                  for y in range(want[1]) for x in range(wide))
        compare(shot, pixels, 'same')
    elif cmd == 'fill':
        x0, y0, x1, y1 = map(int, argv[3:7])
        rgb = int(argv[7], 16)
        compare(shot, ((x, y, rgb) for y in range(y0, min(y1, shot[1]))
                       for x in range(x0, min(x1, shot[0]))), 'fill')
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
