#!/usr/bin/python3
"""Listens on the AT-SPI2 bus as a screen reader does for what it announces of Project1.

  listen_focus.py PID READY_FILE
Registers for window:activate and object:state-changed:focused, touches READY_FILE, and prints
each such event from process PID as "EVENT ROLE NAME DETAIL1" until the frame's activate and the
report's focus have both come (status 0), or 60 s have passed (status 1)."""
import sys

import pyatspi
from gi.repository import GLib

pid = int(sys.argv[1])
seen = set()
status = [1]


def on_event(event):
    try:
        source = event.source
        if source.get_process_id() != pid:
            return
        role, name = source.getRoleName(), source.name
    except Exception:  # gone as we ask
        return
    print(event.type, role, repr(name), event.detail1, flush=True)
    if event.type == "window:activate" and role == "frame":
        seen.add("activate")
    if event.type.startswith("object:state-changed:focused") and role == "document text" \
            and event.detail1 == 1:
        seen.add("focused")
    if seen == {"activate", "focused"}:
        status[0] = 0
        pyatspi.Registry.stop()


def ready():
    open(sys.argv[2], "w").close()
    return False


def give_up():
    pyatspi.Registry.stop()
    return False


pyatspi.Registry.registerEventListener(on_event, "window:activate",
                                       "object:state-changed:focused")
GLib.idle_add(ready)
GLib.timeout_add_seconds(60, give_up)
pyatspi.Registry.start()
sys.exit(status[0])
