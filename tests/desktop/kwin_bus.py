#!/usr/bin/python3
"""KWin over its D-Bus session, for the KDE test: scripts run in the compositor, and screenshots.

  kwin_bus.py script FILE.js LOG     loads the KWin script FILE.js, runs it and prints the lines it
                                     printed (found in LOG, KWin's standard error, as "js: " lines
                                     between the script's own markers), then unloads it
  kwin_bus.py shot HANDLE OUT.ppm [frame]
                                     the window whose internalId is HANDLE as KWin draws it, at the
                                     output's own pixels (native resolution), written as a binary
                                     PPM; its client area, or with "frame" its decoration too
  kwin_bus.py area X Y W H OUT.ppm   that part of the screen (in units), at the output's pixels
Every wait is bounded: a script whose end marker has not come in 10 s, or a screenshot whose pipe
has not closed in 10 s, fails with status 1 and what was seen."""
import os
import sys
import threading
import time

import dbus

KWIN = 'org.kde.KWin'


def bus():
    return dbus.SessionBus()


def run_script(path, log):
    """Loads, runs and unloads the script; prints what it printed between its markers."""
    scripting = dbus.Interface(bus().get_object(KWIN, '/Scripting', introspect=False), 'org.kde.kwin.Scripting')
    # A plugin name of its own for each run: KWin refuses a second script of a loaded name.
    name = f'kwintest{os.getpid()}_{time.monotonic_ns()}'
    start = os.path.getsize(log)
    number = int(scripting.loadScript(os.path.abspath(path), name, signature='ss'))
    if number < 0:
        sys.exit(f'kwin_bus.py: KWin did not load {path}')
    try:
        # KWin 5 puts a script at /NUMBER, KWin 6 at /Scripting/ScriptNUMBER.
        for where in (f'/Scripting/Script{number}', f'/{number}'):
            try:
                dbus.Interface(bus().get_object(KWIN, where, introspect=False), 'org.kde.kwin.Script').run()
                break
            except dbus.exceptions.DBusException as e:
                if 'UnknownObject' not in e.get_dbus_name() and 'UnknownMethod' not in e.get_dbus_name():
                    raise
        else:
            sys.exit(f'kwin_bus.py: no object for script {number}')
        lines = wait_for_end(log, start, 10)
    finally:
        scripting.unloadScript(name, signature='s')
    for line in lines:
        print(line)


def wait_for_end(log, start, seconds):
    """The lines the script printed between "KWINTEST BEGIN" and "KWINTEST END"."""
    deadline = time.monotonic() + seconds
    while True:
        with open(log, 'rb') as f:
            f.seek(start)
            text = f.read().decode('utf-8', 'replace')
        lines, inside, done = [], False, False
        for line in text.splitlines():
            _, js, said = line.partition('js: ')
            if not js:
                continue
            if said == 'KWINTEST BEGIN':
                inside, lines = True, []
            elif said == 'KWINTEST END':
                done = inside
            elif inside and not done:
                lines.append(said)
        if done:
            return lines
        if time.monotonic() > deadline:
            sys.exit('kwin_bus.py: the script printed no end in %d s; KWin said: %s' %
                     (seconds, text[-600:]))
        time.sleep(0.05)


# QImage formats KWin sends: 32 bits a pixel, B G R A in memory (RGB32, ARGB32, premultiplied),
# or R G B A (RGBX8888, RGBA8888, premultiplied).
BGRA = (4, 5, 6)
RGBA = (16, 17, 18)


def shot(out, method, *args, frame=False):
    """The screenshot that ScreenShot2's METHOD(*ARGS, options, pipe) sends, written to OUT."""
    read_end, write_end = os.pipe()
    data = bytearray()

    def drain():
        while True:
            chunk = os.read(read_end, 1 << 16)
            if not chunk:
                break
            data.extend(chunk)

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    screenshot = dbus.Interface(bus().get_object(KWIN, '/org/kde/KWin/ScreenShot2', introspect=False),
                                'org.kde.KWin.ScreenShot2')
    options = {'include-decoration': dbus.Boolean(frame), 'include-cursor': dbus.Boolean(False),
               'native-resolution': dbus.Boolean(True)}
    signature = {'CaptureWindow': 'sa{sv}h', 'CaptureArea': 'iiuua{sv}h'}[method]
    try:
        results = getattr(screenshot, method)(*args, options, dbus.types.UnixFd(write_end),
                                              signature=signature, timeout=10)
    finally:
        os.close(write_end)
    reader.join(10)
    if reader.is_alive():
        sys.exit('kwin_bus.py: the screenshot did not come in 10 s')
    os.close(read_end)
    width, height = int(results['width']), int(results['height'])
    stride, fmt = int(results['stride']), int(results['format'])
    if fmt not in BGRA + RGBA or len(data) < stride * height:
        sys.exit(f'kwin_bus.py: a screenshot {width}x{height} of format {fmt}, stride {stride}, '
                 f'{len(data)} bytes: not one this reads')
    order = (2, 1, 0) if fmt in BGRA else (0, 1, 2)
    pixels = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        for c in range(3):
            pixels[y * width * 3 + c:(y + 1) * width * 3:3] = row[order[c]::4]
    with open(out, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (width, height) + bytes(pixels))


def main(argv):
    if len(argv) == 4 and argv[1] == 'script':
        run_script(argv[2], argv[3])
    elif len(argv) in (4, 5) and argv[1] == 'shot':
        shot(argv[3], 'CaptureWindow', argv[2], frame=argv[4:] == ['frame'])
    elif len(argv) == 7 and argv[1] == 'area':
        x, y, w, h = map(int, argv[2:6])
        shot(argv[6], 'CaptureArea', x, y, dbus.UInt32(w), dbus.UInt32(h))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
