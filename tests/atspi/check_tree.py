#!/usr/bin/python3
"""Checks a tree that read_tree.py dumped against the report as cpureport printed it.

  check_tree.py TREE.json REPORT.txt ORIGIN_X ORIGIN_Y [ACTIVE]
ORIGIN is where the window's client area is on the screen (X11), or "window" where the screen
coordinates are the window's own (Wayland). ACTIVE is "active" (default) or "inactive": what the
frame's and the report's states say of the window. Prints one line for each thing that differs,
what the tree had and what was wanted, and exits 1 if any does."""
import json
import sys

TITLE = "마더보드 테스트"
# The states of a GTK 3 label (a GtkLabel that is not selectable), as zenity's show on the bus.
LABEL_STATES = ["enabled", "multi line", "sensitive", "showing", "visible"]
# At 96 pixels per inch: each line's cell starts at x 15, y 5, and a line is 13 pixels.
LEFT, TOP, LINE = 15, 5, 13
WIDTH, HEIGHT = 564, 540

failures = []


def want(what, saw, wanted):
    if saw != wanted:
        failures.append("%s: saw %r, wanted %r" % (what, saw, wanted))


def want_states(what, saw, present=(), absent=()):
    missing = [s for s in present if s not in saw]
    extra = [s for s in absent if s in saw]
    if missing or extra:
        failures.append("%s: saw states %s; missing %s, not wanted %s" % (what, saw, missing, extra))


def main():
    tree = json.load(open(sys.argv[1], encoding="utf-8"))
    report = open(sys.argv[2], encoding="utf-8").read()
    on_screen = sys.argv[3] != "window"
    origin = (int(sys.argv[3]), int(sys.argv[4])) if on_screen else (0, 0)
    active = (sys.argv[5] if len(sys.argv) > 5 else "active") == "active"

    want("application role", tree["role"], "application")
    want("application name", tree["name"], "Project1")
    want("application toolkit", tree["toolkit"], "Project1")

    frame = tree["frame"]
    want("frame role", frame["role"], "frame")
    want("frame name", frame["name"], TITLE)
    on = ["enabled", "sensitive", "showing", "visible"]
    want_states("frame", frame["states"], on + (["active"] if active else []),
                [] if active else ["active"])
    want("frame window extents", frame["window"], [0, 0, WIDTH, HEIGHT])
    want("frame screen extents", frame["screen"], [origin[0], origin[1], WIDTH, HEIGHT])
    want("objects in the frame", len(frame["children"]), 1)
    if not frame["children"]:
        return finish()

    picture = frame["children"][0]
    want("report interfaces", [i for i in ["Component", "Text"] if i in picture["interfaces"]],
         ["Component", "Text"])
    want_states("report", picture["states"], on + ["focusable"] + (["focused"] if active else []),
                [] if active else ["focused"])
    want("report text", picture.get("text"), report)
    px, py, pw, ph = picture["window"]
    if px < 0 or py < 0 or px + pw > WIDTH or py + ph > HEIGHT or pw <= 0 or ph <= 0:
        failures.append("report window extents %s: not inside the window's %dx%d"
                        % (picture["window"], WIDTH, HEIGHT))
    want("report screen extents", picture["screen"], [px + origin[0], py + origin[1], pw, ph])

    lines = report.split("\n")[:-1]  # each ends in '\n'
    expected = [(k, text) for k, text in enumerate(lines) if text != ""]
    want("line names, in order", [line["name"] for line in picture["lines"]],
         [text for _, text in expected])
    for (k, text), line in zip(expected, picture["lines"]):
        what = "line %d (%r)" % (k, text)
        want(what + " role", line["role"], "label")
        want(what + " states", line["states"], LABEL_STATES)
        x, y, w, h = line["window"]
        want(what + " window x, y, height", [x, y, h], [LEFT, TOP + LINE * k, LINE])
        if w <= 0 or x + w > px + pw:
            failures.append("%s window width %d: not inside the report (%s)"
                            % (what, w, picture["window"]))
        want(what + " screen extents", line["screen"], [x + origin[0], y + origin[1], w, h])
    return finish()


def finish():
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
