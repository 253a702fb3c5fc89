#!/usr/bin/env python3
"""The Linux picture of a recorded processor beside the Windows one drawn under Wine, line by line.

  compare_pictures.py LINUX.ppm LINUX.cells WINE.ppm WINE.cells

The cells (render_report's: top, label left and width, value left and width, height per line)
must be the same, so every text is as wide on both; outside the cells both pictures are blue;
inside each cell the glyphs are the same: the same columns of ink, in the same order, from the
same first column. The gaps between glyphs are allowed to differ, for Wine's own sake: its
TextOut advances the pen by a strike's own widths while GetTextExtentPoint, and so the cell,
reports the outline's (Tahoma's 8-point "n" is 6 pixels drawn, 7 measured), where Linux draws
at the widths it measures. Prints each fault; exits 1 on any."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'lib'))
import ppm  # noqa: E402

BLUE = ppm.window()['window_blue']


def cells(path):
    with open(path) as f:
        return [tuple(map(int, line.split())) for line in f if line.strip()]


def text_cells(table):
    """(line, 'label' or 'value', left, top, width, height) of every text with a width."""
    for k, (top, label_x, label_w, value_x, value_w, height) in enumerate(table, 1):
        for what, x, w in (('label', label_x, label_w), ('value', value_x, value_w)):
            if w > 0:
                yield k, what, x, top, w, height


def ink_columns(img, x, top, w, h):
    """The cell's columns that hold ink, as (x, column), blank ones left out."""
    out = []
    for cx in range(x, min(x + w, img[0])):
        column = tuple(ppm.pixel(img, cx, y) for y in range(top, min(top + h, img[1])))
        if any(p != BLUE for p in column):
            out.append((cx, column))
    return out


def main(argv):
    linux, wine = ppm.read(argv[1]), ppm.read(argv[3])
    linux_cells, wine_cells = cells(argv[2]), cells(argv[4])
    faults = []
    if linux[:2] != wine[:2]:
        faults.append(f'picture {linux[0]}x{linux[1]} on Linux, {wine[0]}x{wine[1]} under Wine')
    for k in range(max(len(linux_cells), len(wine_cells))):
        a = linux_cells[k] if k < len(linux_cells) else None
        b = wine_cells[k] if k < len(wine_cells) else None
        if a != b:
            faults.append(f'line {k + 1}: cells {a} on Linux, {b} under Wine')
    if faults:
        print('\n'.join(faults))
        return 1
    inside = set()
    for k, what, x, top, w, h in text_cells(linux_cells):
        inside.update((cx, cy) for cx in range(x, x + w) for cy in range(top, top + h))
        a, b = ink_columns(linux, x, top, w, h), ink_columns(wine, x, top, w, h)
        if not a or not b or a[0][0] != b[0][0]:
            faults.append(f'line {k} {what}: first ink at x = {a[0][0] if a else None} on Linux, '
                          f'{b[0][0] if b else None} under Wine')
        elif [c for _, c in a] != [c for _, c in b]:
            at = next(i for i, (p, q) in enumerate(zip(a + [(0, ())], b + [(0, ())])) if p[1] != q[1])
            faults.append(f'line {k} {what}: glyph columns differ from the {at + 1}th ink column '
                          f'(x = {a[at][0] if at < len(a) else "end"} on Linux, '
                          f'{b[at][0] if at < len(b) else "end"} under Wine)')
    w, h = linux[:2]
    outside = [(x, y) for y in range(h) for x in range(w) if (x, y) not in inside and
               (ppm.pixel(linux, x, y) != BLUE or ppm.pixel(wine, x, y) != BLUE)]
    if outside:
        faults.append(f'{len(outside)} pixels outside the cells are not blue, first {outside[:4]}')
    print('\n'.join(faults) if faults else f'{len(linux_cells)} lines alike')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
