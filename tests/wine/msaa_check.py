#!/usr/bin/env python3
"""Checks what msaa_reader.exe read of Project1.exe's window against what the window must offer
a screen reader.

  msaa_check.py TREE REPORT STATIC [SHOT]
TREE is `msaa_reader tree`'s output; REPORT the report as cpureport.exe prints it on this
processor (lines ending in CR LF or LF); STATIC `msaa_reader static`'s output for the system's
own static text in a message box; SHOT a screenshot of the window's client area, whose ink must
lie in the lines' cells. The report is laid out at 96 pixels per inch: a line every 13 pixels
from y = 5, at x = 15, in a 564 x 540 client area. Prints one line per difference, what was seen
and what was wanted, and exits 1 on any."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'lib'))
import ppm  # noqa: E402

LEFT, TOP, PITCH = 15, 5, 13
failures = []


def expect(what, saw, wanted):
    if saw != wanted:
        failures.append(f'{what}: saw {saw!r}, wanted {wanted!r}')


def parse(path):
    """{key: {field: value}}, the key the words before the first field ("client", "line 3");
    a name is the last field and runs to the end of its line."""
    objects = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\r\n')
            head, sep, name = line.partition(' name=')
            words = head.split(' ')
            key = [w for w in words if '=' not in w]
            fields = dict(w.split('=', 1) for w in words if '=' in w)
            if sep:
                fields['name'] = name
            objects[' '.join(key)] = fields
    return objects


def location(text):
    return tuple(int(v) for v in text.split(','))


def report_lines(path):
    with open(path, 'rb') as f:
        text = f.read().decode('latin-1').replace('\r\n', '\n')
    return text, text.split('\n')[:-1]


def main(argv):
    tree, report, static = parse(argv[1]), report_lines(argv[2]), parse(argv[3])
    text, lines = report
    facts = ppm.window()
    title, width, height = facts['window_title'], int(facts['window_width']), int(facts['window_height'])
    with_text = [(row, line) for row, line in enumerate(lines) if line]
    count = len(with_text)

    # The window object is the system's: what it answers for a window of no system class with the
    # same title; so is every other question of WM_GETOBJECT.
    for key in ('window', 'probe'):
        expect(f'{key} object found', key in tree, True)
    window, probe = tree.get('window', {}), tree.get('probe', {})
    expect('the window object (the system\'s, as for any window)', window, probe)
    ids = tree.get('queryclassnameidx', {})
    expect('OBJID_QUERYCLASSNAMEIDX answered as the system answers', ids.get('ours'), ids.get('system'))

    client = tree.get('client', {})
    left, top, w, h = location(client.get('location', '0,0,0,0'))
    wanted_client = {
        'role': 'graphic', 'state': 'focused+read-only+focusable', 'children': str(count),
        'focus': 'self', 'value': f'{len(text) + len(lines)}-characters',  # each line's CR LF
        'child': 'E_INVALIDARG', 'action': 'DISP_E_MEMBERNOTFOUND', 'name': title,
    }
    for field, wanted in wanted_client.items():
        expect(f'report object {field}', client.get(field), wanted)
    expect('report object size', (w, h), (width, height))
    expect('report object\'s parent: the window object', tree.get('parent'),
           {k: v for k, v in window.items()})
    expect('navigation from the report object', tree.get('navigate'),
           {'first': '1' if count else 'none', 'last': str(count) if count else 'none',
            'next': 'none'})
    expect('hit test beside every line, and outside the client area', tree.get('hit'),
           {'inside': 'self', 'outside': 'none'})
    expect('a child id past the last line', tree.get('beyond'),
           {'role': '(E_INVALIDARG)', 'name': '(E_INVALIDARG)'})

    # Each line that has text, in order: a static text read-only as the system's own is (Wine's
    # client object for a static control says focusable instead, which a line is not: then
    # Windows' answer, read-only, is wanted).
    system_static = static.get('static', {})
    line_state = system_static.get('state') if system_static.get('role') == 'static-text' \
        else 'read-only'
    cells = []
    for number, (row, line) in enumerate(with_text, 1):
        seen = tree.get(f'line {number}', {})
        wanted = {'role': 'static-text', 'state': line_state, 'hit': str(number),
                  'next': str(number + 1) if number < count else 'none',
                  'previous': str(number - 1) if number > 1 else 'none', 'child': 'S_FALSE',
                  'value': 'DISP_E_MEMBERNOTFOUND', 'action': 'DISP_E_MEMBERNOTFOUND',
                  'name': line}
        for field, want in wanted.items():
            expect(f'line {number} (report line {row + 1}) {field}', seen.get(field), want)
        x, y, cw, ch = location(seen.get('location', '0,0,0,0'))
        expect(f'line {number} (report line {row + 1}) left and top', (x - left, y - top),
               (LEFT, TOP + PITCH * row))
        if not (0 < ch <= PITCH and 0 < cw <= width - LEFT):
            failures.append(f'line {number}: saw a {cw} x {ch} cell, wanted one within the line')
        cells.append((number, x - left, y - top, x - left + cw, y - top + ch))
    expect('no line after the last', f'line {count + 1}' in tree, False)

    if len(argv) > 4:
        check_ink(ppm.read(argv[4]), cells, facts['window_blue'], width, height)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


def check_ink(shot, cells, blue, width, height):
    """Every pixel of the picture that is not its blue lies in a line's cell; each cell has ink."""
    inked = set()
    stray = []
    for y in range(min(height, shot[1])):
        for x in range(min(width, shot[0])):
            if ppm.pixel(shot, x, y) == blue:
                continue
            inside = [c for c in cells if c[1] <= x < c[3] and c[2] <= y < c[4]]
            if not inside:
                stray.append((x, y))
            for number, *_ in inside:
                inked.add(number)
    if stray:
        failures.append(f'ink outside every line\'s cell at {len(stray)} pixels, first {stray[:4]}')
    for number, x0, y0, x1, y1 in cells:
        if number not in inked:
            failures.append(f'line {number}: no ink in its cell {(x0, y0, x1, y1)}')


if __name__ == '__main__':
    main(sys.argv)
