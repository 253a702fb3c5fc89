#!/usr/bin/env python3
"""The test's side of a headless GNOME Shell, over its D-Bus interfaces with gdbus (no modules
beyond Python's own, so that any python3 will do).

  gnome_shell.py eval CODE              runs CODE in the shell (org.gnome.Shell.Eval) and prints
                                        its value: a string as it is, anything else as JSON
  gnome_shell.py shot X Y W H OUT.ppm   that part of the stage (org.gnome.Shell.Screenshot), as PPM
  gnome_shell.py scales                 the scales the monitor's current mode offers, one a line
  gnome_shell.py scale S                the one monitor at scale S (org.gnome.Mutter.DisplayConfig)
  gnome_shell.py layout                 the layout mode: 1 logical, 2 physical
Each call is bounded; a failure prints what the shell said and exits 1. With GNOME_SHELL_LOG
naming the shell's standard error, a call the shell's JavaScript dropped unrun is asked again."""
import ast
import json
import os
import re
import subprocess
import sys
import tempfile

TIMEOUT = 5
# GJS (1.74, GNOME 43) drops a D-Bus method call that reaches the shell while its garbage
# collector sweeps: the call never runs and is never answered, and the shell logs this line.
DROPPED = 'The offending signal was handle-method-call'


def dropped_calls():
    """How many method calls the shell has logged as dropped so far (0 with no log named)."""
    try:
        with open(os.environ['GNOME_SHELL_LOG'], errors='replace') as log:
            return log.read().count(DROPPED)
    except (KeyError, OSError):
        return 0


def call(dest, path, method, *args):
    """gdbus call's output, the reply in GVariant text. A call dropped unrun is asked again (at
    most twice more), as it has had no effect; any other call that goes unanswered fails."""
    cmd = ['gdbus', 'call', '--session', '--timeout', str(TIMEOUT), '--dest', dest,
           '--object-path', path, '--method', method, *args]
    drops = 0
    for _ in range(3):
        dropped = dropped_calls()
        try:
            out = subprocess.run(cmd, capture_output=True, text=True, timeout=TIMEOUT + 5)
        except subprocess.TimeoutExpired:
            sys.exit(f'{method}: no answer in {TIMEOUT} s')
        if out.returncode == 0 or dropped_calls() == dropped:
            break
        drops += 1
    if out.returncode != 0:
        why = f' (dropped unrun by the shell {drops} times)' if drops else ''
        sys.exit(f'{method}: {out.stderr.strip()}{why}')
    return out.stdout.strip()


def reply(text):
    """A reply (BOOLEAN, STRING) as Python values; GVariant's text of a string reads as Python's."""
    m = re.fullmatch(r'\((true|false), (.*)\)', text, re.S)
    if not m:
        sys.exit(f'unexpected reply: {text[:300]}')
    return m.group(1) == 'true', ast.literal_eval(m.group(2))


# Eval runs code in the scope of the shell's D-Bus module, which has only some of the libraries.
PRELUDE = 'const {Clutter, Gio, GLib, Meta, Shell, St} = imports.gi;\n'


def shell_eval(code):
    ok, value = reply(call('org.gnome.Shell', '/org/gnome/Shell', 'org.gnome.Shell.Eval',
                           PRELUDE + code))
    if not ok:
        sys.exit(f'Eval failed: {value[:500]}')
    return json.loads(value) if value else None


def png_to_ppm(png, out):
    """The PNG as a binary PPM, by ImageMagick. Not in the shell: a conversion there (GdkPixbuf
    and a loop over the pixels) left tens of megabytes for the shell's garbage collector, whose
    sweeps then dropped the calls that came next (see DROPPED)."""
    res = subprocess.run(['convert', png, '-alpha', 'off', '-depth', '8', 'ppm:' + out],
                         capture_output=True, text=True, timeout=60)
    if res.returncode != 0:
        sys.exit(f'convert {png}: {res.stderr.strip()[:300]}')


def shot(x, y, w, h, out):
    """The stage's pixels from (x, y), w x h. ScreenshotArea takes the shell's own units, the
    stage's pixels over its scale factor, so a rectangle of whole units around the one asked for
    is taken, and cut down to it."""
    x, y, w, h = int(x), int(y), int(w), int(h)
    factor = int(shell_eval('St.ThemeContext.get_for_stage(global.stage).scale_factor'))
    x0, y0 = x // factor, y // factor
    x1, y1 = -(-(x + w) // factor), -(-(y + h) // factor)
    fd, png = tempfile.mkstemp(suffix='.png', dir=os.path.dirname(os.path.abspath(out)))
    os.close(fd)
    try:
        ok, _ = reply(call('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot',
                           'org.gnome.Shell.Screenshot.ScreenshotArea', str(x0), str(y0),
                           str(x1 - x0), str(y1 - y0), 'false', png))
        if not ok:
            sys.exit('ScreenshotArea failed')
        png_to_ppm(png, out)
    finally:
        os.unlink(png)
    with open(out, 'rb') as f:
        data = f.read()
    head = data.split(b'\n', 3)
    sw, sh = map(int, head[1].split())
    # Pixels per stage pixel: 1 where the stage is in pixels; else the shot says.
    k = sw / ((x1 - x0) * factor)
    dx, dy, cw, ch = (round(v * k) for v in (x - x0 * factor, y - y0 * factor, w, h))
    px, row = head[3], sw * 3
    with open(out, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (cw, ch) + b''.join(
            px[(dy + r) * row + dx * 3:(dy + r) * row + (dx + cw) * 3] for r in range(ch)))


def state():
    """The serial, the monitor's connector, its current mode, that mode's scales, the layout mode."""
    text = call('org.gnome.Mutter.DisplayConfig', '/org/gnome/Mutter/DisplayConfig',
                'org.gnome.Mutter.DisplayConfig.GetCurrentState')
    serial = re.match(r"\(uint32 (\d+),", text).group(1)
    connector = re.search(r"\[\(\('([^']*)'", text).group(1)
    # A mode: ('ID', W, H, RATE, PREFERRED-SCALE, [SCALES], {..., 'is-current': <true>, ...})
    for mode in re.finditer(r"\('([^']*)', \d+, \d+, [\d.]+, [\d.]+, \[([^\]]*)\], \{([^}]*)\}", text):
        if "'is-current': <true>" in mode.group(3):
            scales = [float(s) for s in mode.group(2).split(',')]
            break
    else:
        sys.exit(f'no current mode in {text[:400]}')
    layout = re.search(r"'layout-mode': <uint32 (\d+)>", text)
    return serial, connector, mode.group(1), scales, layout.group(1) if layout else '2'


def main(argv):
    cmd = argv[1] if len(argv) > 1 else ''
    if cmd == 'eval':
        value = shell_eval(argv[2])
        print(value if isinstance(value, str) else json.dumps(value, ensure_ascii=False), end='')
    elif cmd == 'shot':
        shot(*argv[2:6], argv[6])
    elif cmd == 'scales':
        print('\n'.join(repr(s) for s in state()[3]))
    elif cmd == 'layout':
        print(state()[4])
    elif cmd == 'scale':
        serial, connector, mode, scales, _ = state()
        # The offered scale nearest to S (Mutter offers 1.5 as 1.5 exactly, others as computed).
        scale = min(scales, key=lambda s: abs(s - float(argv[2])))
        if abs(scale - float(argv[2])) > 0.01:
            sys.exit(f'scale {argv[2]} not offered, only {scales}')
        # Method 1: temporary, so no dialog asks to keep it.
        call('org.gnome.Mutter.DisplayConfig', '/org/gnome/Mutter/DisplayConfig',
             'org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig', serial, '1',
             f"[(0, 0, {scale!r}, uint32 0, true, [('{connector}', '{mode}', @a{{sv}} {{}})])]",
             '@a{sv} {}')
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
