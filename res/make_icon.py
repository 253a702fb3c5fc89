#!/usr/bin/env python3
"""Writes MAINICON.ico, the Windows and X11 window icon (one 32 x 32 image, 32 bits per pixel),
from project1.svg, the icon's one drawing, as rsvg-convert renders it at 32 pixels. The icon
theme's sizes are rendered from the same drawing at build time. Run it after changing the
drawing; MAINICON.ico is committed so that the window's icon needs no SVG renderer.

  make_icon.py                          MAINICON.ico beside this file, as above
  make_icon.py SVG OUT.ico SIZE...      an icon of every SIZE, for cpureport.exe's file icon
                                        (the build runs it): 32-bit bitmaps with their AND
                                        masks, and sizes of 256 as PNG, as Explorer reads them"""
import os
import struct
import subprocess
import sys
import zlib

SIZE = 32


def render_png(svg, size):
    """The drawing at SIZE pixels, as rsvg-convert writes it."""
    return subprocess.run(['rsvg-convert', '-w', str(size), '-h', str(size), svg],
                          check=True, stdout=subprocess.PIPE).stdout


def render(svg, size=SIZE):
    """The drawing at SIZE pixels, as rows of (r, g, b, a), straight alpha."""
    return decode_png(render_png(svg, size))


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
    """One row of the AND mask: a bit per pixel, set where the drawing is transparent, padded
    to whole 32-bit words, as the format wants."""
    bits = 0
    for (_, _, _, a) in row:
        bits = bits << 1 | (a < 128)
    words = (len(row) + 31) // 32
    return (bits << (words * 32 - len(row))).to_bytes(words * 4, 'big')


def bitmap(px):
    """One image of an icon: a 32-bit bitmap, bottom row first, and its AND mask."""
    size = len(px)
    xor = b''.join(bytes((b, g, r, a)) for row in reversed(px) for (r, g, b, a) in row)
    # Where the alpha channel is not read (a display of 16 bits or fewer, a window manager that
    # Wine hands the icon to), the AND mask says what is transparent: the alpha rounded to a bit.
    mask = b''.join(mask_row(row) for row in reversed(px))
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + xor + mask


def ico_of(images):
    """An ICO file of [(size, image bytes)]; a size of 256 is written 0, as the format wants."""
    header = struct.pack('<HHH', 0, 1, len(images))
    offset, entries = 6 + 16 * len(images), b''
    for size, image in images:
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return header + entries + b''.join(image for _, image in images)


def ico(px):
    return ico_of([(SIZE, bitmap(px))])


def icon_of_sizes(svg, sizes):
    """Every size rendered from the drawing; 256 (and larger) as the PNG itself, which Vista and
    later read there and which keeps the file small."""
    return ico_of([(size, render_png(svg, size) if size >= 256 else bitmap(render(svg, size)))
                   for size in sizes])


if __name__ == '__main__':
    if len(sys.argv) > 3:
        with open(sys.argv[2], 'wb') as f:
            f.write(icon_of_sizes(sys.argv[1], [int(size) for size in sys.argv[3:]]))
        sys.exit(0)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, 'MAINICON.ico'), 'wb') as f:
        f.write(ico(render(os.path.join(here, 'project1.svg'))))
