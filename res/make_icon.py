#!/usr/bin/env python3
"""Draws MAINICON, a processor seen from above, and writes it as MAINICON.ico (one 32 x 32
image, 32 bits per pixel) and mainicon.png (for the Linux icon theme). Run it after changing the
picture; both files are committed."""
import os
import struct
import zlib

SIZE = 32
CLEAR, BLUE, YELLOW, WHITE, NAVY = (0, 0, 0, 0), (0, 0, 255, 255), (255, 255, 0, 255), \
    (255, 255, 255, 255), (0, 0, 128, 255)


def draw():
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                px[y][x] = colour

    for p in (8, 13, 18, 23):  # the pins, on all four sides
        fill(p, 1, p + 2, 6, YELLOW)
        fill(p, 26, p + 2, 31, YELLOW)
        fill(1, p, 6, p + 2, YELLOW)
        fill(26, p, 31, p + 2, YELLOW)
    fill(5, 5, 27, 27, NAVY)  # the package, with a blue face
    fill(6, 6, 26, 26, BLUE)
    fill(11, 11, 21, 21, WHITE)  # the die
    fill(12, 12, 20, 20, BLUE)
    fill(14, 14, 18, 18, YELLOW)
    fill(7, 7, 9, 9, WHITE)  # pin 1 mark
    return px


def ico(px):
    header = struct.pack('<HHH', 0, 1, 1)
    xor = b''.join(bytes((b, g, r, a)) for row in reversed(px) for (r, g, b, a) in row)
    mask = bytes(SIZE * SIZE // 8)  # transparency comes from the alpha channel
    info = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


def png(px):
    raw = b''.join(b'\0' + bytes(c for pixel in row for c in pixel) for row in px)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    picture = draw()
    with open(os.path.join(here, 'MAINICON.ico'), 'wb') as f:
        f.write(ico(picture))
    with open(os.path.join(here, 'mainicon.png'), 'wb') as f:
        f.write(png(picture))
