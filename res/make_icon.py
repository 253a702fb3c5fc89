#!/usr/bin/env python3
"""Writes MAINICON.ico, the Windows and X11 window icon (one 32 x 32 image, 32 bits per pixel),
from project1.svg, the icon's one drawing, as rsvg-convert renders it at 32 pixels. The icon
theme's sizes are rendered from the same drawing at build time. Run it after changing the
drawing; MAINICON.ico is committed so that the Windows build needs no SVG renderer."""
import os
import struct
import subprocess
import sys
import zlib

SIZE = 32


def render(svg):
    """The drawing at SIZE pixels, as rows of (r, g, b, a), straight alpha."""
    png = subprocess.run(['rsvg-convert', '-w', str(SIZE), '-h', str(SIZE), svg],
                         check=True, stdout=subprocess.PIPE).stdout
    return decode_png(png)


def decode_png(png):
    """Rows of (r, g, b, a) from an 8-bit RGBA PNG without interlacing, which rsvg-convert writes."""
    pos, header, idat = 8, None, b''
    while pos < len(png):
        length, kind = struct.unpack('>I4s', png[pos:pos + 8])
        data = png[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', data)
        elif kind == b'IDAT':
            idat += data
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        sys.exit(f'make_icon.py: expected an 8-bit RGBA PNG, got depth {depth} colour {colour}')
    raw, stride, rows, prior = zlib.decompress(idat), width * 4, [], bytes(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prior[i], prior[i - 4] if i >= 4 else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xff
        prior = bytes(line)
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def mask_row(row):
    """One row of the AND mask: a bit per pixel, set where the drawing is transparent; the rows
    of a 32-pixel icon are whole 32-bit words, as the format wants."""
    bits = 0
    for (_, _, _, a) in row:
        bits = bits << 1 | (a < 128)
    return bits.to_bytes(SIZE // 8, 'big')


def ico(px):
    header = struct.pack('<HHH', 0, 1, 1)
    xor = b''.join(bytes((b, g, r, a)) for row in reversed(px) for (r, g, b, a) in row)
    # Where the alpha channel is not read (a display of 16 bits or fewer, a window manager that
    # Wine hands the icon to), the AND mask says what is transparent: the alpha rounded to a bit.
    mask = b''.join(mask_row(row) for row in reversed(px))
    info = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, 'MAINICON.ico'), 'wb') as f:
        f.write(ico(render(os.path.join(here, 'project1.svg'))))
