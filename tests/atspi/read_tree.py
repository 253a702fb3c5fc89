#!/usr/bin/python3
"""Reads Project1's tree from the AT-SPI2 bus with pyatspi, as a screen reader would.

  read_tree.py [PID [active|inactive]]
Waits (bounded) for an application named Project1 (of process PID) with a frame titled TITLE,
then prints the tree as JSON: the application, the frame, the report and its lines, each with role, name, states,
interfaces and extents (screen and window coordinates). Exit 1 where the tree never came."""
import json
import sys
import time

import pyatspi

TITLE = "마더보드 테스트"


def extents(obj, kind):
    try:
        e = obj.queryComponent().getExtents(kind)
        return [e.x, e.y, e.width, e.height]
    except NotImplementedError:
        return None


def node(obj):
    states = sorted(pyatspi.stateToString(s) for s in obj.getState().getStates())
    out = {"role": obj.getRoleName(), "name": obj.name, "states": states,
           "interfaces": sorted(obj.get_interfaces()),
           "screen": extents(obj, pyatspi.DESKTOP_COORDS),
           "window": extents(obj, pyatspi.WINDOW_COORDS)}
    if "Text" in out["interfaces"]:
        t = obj.queryText()
        out["text"] = t.getText(0, -1)
    return out


def find(pid, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is None or app.name != "Project1":
                    continue
                if pid and app.get_process_id() != pid:
                    continue
                for frame in app:
                    if frame.getRoleName() == "frame" and frame.name == TITLE:
                        return app, frame
            except Exception:  # an application leaving the bus as we ask
                continue
        time.sleep(0.1)
    return None, None


def main():
    pid = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    wait_for = sys.argv[2] if len(sys.argv) > 2 else ""
    app, frame = find(pid, 30)
    if frame is None:
        print("read_tree: no application Project1 with a frame titled %r on the bus" % TITLE,
              file=sys.stderr)
        return 1
    # "active" or "inactive": the frame's state waited for (bounded), as the window manager's
    # focus reaches the program after the window shows.
    if wait_for:
        end = time.monotonic() + 30
        while (time.monotonic() < end and
               frame.getState().contains(pyatspi.STATE_ACTIVE) != (wait_for == "active")):
            time.sleep(0.1)
    tree = node(app)
    # The Application interface's ToolkitName, asked of the application on the bus.
    try:
        tree["toolkit"] = app.get_toolkit_name()
    except Exception as e:  # GLib.Error where the interface is missing
        tree["toolkit"] = "no Application interface: %s" % e
    tree["frame"] = node(frame)
    tree["frame"]["children"] = []
    for report in frame:
        r = node(report)
        r["lines"] = [node(line) for line in report]
        tree["frame"]["children"].append(r)
    print(json.dumps(tree, ensure_ascii=False, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
