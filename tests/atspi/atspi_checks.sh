#!/usr/bin/env bash
# The report on the AT-SPI2 bus, read with pyatspi as a screen reader reads it, on a real stack:
# a session bus of its own (dbus-run-session), the accessibility bus (at-spi-bus-launcher), the
# registry, and a real display: Xvfb under openbox, or headless sway. The tree (read_tree.py)
# against cpureport (check_tree.py): the application, the frame titled with the window's title,
# the report with the whole report as its text, each line with text a label named with it at its
# cell; the window's activation and, on X11, its moves. Then where the module must not load (no
# bus, NO_AT_BRIDGE=1), and buses that never answer: the window still copies and closes. The
# window runs on a recorded processor (Project1_replayed), whose report is known before it starts.
#   atspi_checks.sh x11|sway PROJECT1_REPLAYED CPUREPORT
set -u
: "${MBT_APP_ID:?names the app id of this build; CTest sets it}"
mode=$1 project1=$2 cpureport=$3
here=$(cd "$(dirname "$0")" && pwd)
# Debian's Python, which has python3-pyatspi (a python3 first on PATH may not).
reader=/usr/bin/python3

launcher="" registryd=""
for dir in /usr/libexec /usr/lib/at-spi2-core /usr/lib/*/at-spi2-core; do
  [ -z "$launcher" ] && [ -x "$dir/at-spi-bus-launcher" ] && launcher=$dir/at-spi-bus-launcher
  [ -z "$registryd" ] && [ -x "$dir/at-spi2-registryd" ] && registryd=$dir/at-spi2-registryd
done
[ -n "$launcher" ] && [ -n "$registryd" ] || { echo "SKIP: needs at-spi2-core"; exit 77; }
"$reader" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: needs python3-pyatspi"; exit 77; }
command -v dbus-run-session >/dev/null && command -v dbus-send >/dev/null ||
  { echo "SKIP: needs dbus"; exit 77; }
case $mode in
  x11) tools="Xvfb openbox xdotool xwininfo xclip wmctrl xlogo" ;;
  sway) tools="sway swaymsg wtype wl-paste wl-copy setpriv" ;;
  *) echo "atspi_checks.sh: x11 or sway, not '$mode'" >&2; exit 2 ;;
esac
. "$(dirname "$0")/../lib/check.sh"
# shellcheck disable=SC2086  # $tools is a list of names, split on purpose
require_tool $tools

# A session bus of our own, gone with the test.
if [ -z "${ATSPI_CHECKS_SESSION:-}" ]; then
  exec dbus-run-session -- env ATSPI_CHECKS_SESSION=1 bash "$0" "$@" 2> >(grep -v 'fd limit' >&2)
fi

if [ "$mode" = x11 ]; then
  . "$here/../lib/xtest.sh"
  tmp=$xt_tmp
  pids() { xt_pids+=("$@"); }
  xt_start_x || exit 1
  # A window mapped before openbox manages is never given the focus: the frame would not be
  # active.
  xt_start_openbox "$(xt_openbox_defaults)" || fail "openbox did not start"
else
  . "$here/../lib/wltest.sh"
  tmp=$wl_tmp
  pids() { wl_pids+=("$@"); }
  export PROJECT1_DISPLAY=wayland
  unset DISPLAY
  # Floating, at its own size, as a desktop without tiling places it.
  wl_start_sway "output HEADLESS-1 mode 1280x1024 scale 1" "default_border none" \
    "default_floating_border none" "for_window [app_id=\"$MBT_APP_ID\"] floating enable" || exit 1
fi

# The accessibility bus (on X11 also named on the root window, AT_SPI_BUS), then the registry.
"$launcher" --launch-immediately >"$tmp/launcher.log" 2>&1 &
pids $!
address() {
  dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null
}
wait_until 10 eval '[ -n "$(address)" ]'
[ -n "$(address)" ] || { fail "no accessibility bus: $(head -c 300 "$tmp/launcher.log")"; summary; exit 1; }
"$registryd" >"$tmp/registryd.log" 2>&1 &
pids $!

export PROJECT1_TEST_DUMP=$window_data/$window_dump.txt
"$cpureport" --replay "$PROJECT1_TEST_DUMP" >"$tmp/report.txt" || { fail "cpureport failed"; summary; exit 1; }

# launch [VAR=VALUE...]: Project1 on the recorded processor; sets $pid, and on X11 $win.
launch() {
  if [ "$mode" = x11 ]; then
    xt_launch "$@" "$project1" || { fail "no window: $(head -c 300 "$xt_tmp/p1.err")"; return 1; }
  else
    env "$@" "$project1" >"$tmp/p1.out" 2>"$tmp/p1.err" &
    pid=$!
    pids $pid
    wl_wait_window 30 "$window_title" >/dev/null || { fail "no window: $(head -c 300 "$tmp/p1.err")"; return 1; }
  fi
}

# close: through the window manager, as a person closes it; the status (or "timeout") in $status.
close() {
  if [ "$mode" = x11 ]; then
    wmctrl -i -c "$win"
    xt_wait_exit "$pid" 10
    status=$xt_status
  else
    swaymsg "[pid=$pid] kill" >/dev/null
    wl_wait_exit "$pid" 10
    status=$wl_status
  fi
}

# origin: where the client area is on the screen (X11), or "window".
origin() {
  if [ "$mode" = x11 ]; then
    xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'
  else
    echo window window
  fi
}

# tree_is_report NAME [active|inactive]: the tree of $pid, read once that state holds (bounded),
# is the report as cpureport printed it; else the differences.
tree_is_report() {
  local name=$1 state=${2:-active}
  if ! "$reader" "$here/read_tree.py" "$pid" "$state" >"$tmp/tree.json" 2>"$tmp/read.err"; then
    fail "$name: $(head -c 300 "$tmp/read.err")"
    return 1
  fi
  # shellcheck disable=SC2046  # origin prints two words: the two arguments
  check "$name" "$reader" "$here/check_tree.py" "$tmp/tree.json" "$tmp/report.txt" $(origin) "$state"
}

# The tree of a window just shown.
if launch && kill -0 "$pid" 2>/dev/null; then
  tree_is_report "the tree of the window shown"
  cp "$tmp/tree.json" "${ATSPI_TREE_DUMP:-/dev/null}" 2>/dev/null
  check_grep "the module is loaded" "$(cat "/proc/$pid/maps")" project1-atspi
  check_is "nothing on standard error with the tree on the bus" "$(head -c 300 "$tmp/p1.err")" ""

  if [ "$mode" = x11 ]; then
    # Another window active, then ours again: the frame's active state and the report's focus
    # follow; moved, every extent follows the window.
    xlogo >/dev/null 2>&1 &
    pids $!
    logo=$(xt_wait_window 10 --class xlogo) || fail "no xlogo window"
    xdotool windowactivate --sync "$logo" >/dev/null 2>&1
    tree_is_report "another window active" inactive
    xdotool windowactivate --sync "$win" >/dev/null 2>&1
    tree_is_report "the window active again" active
    # What a reader announces: the frame's window:activate and the report's focus, as events.
    # The bridge sends only what someone listens for, and learns of a new listener from the
    # registry in its own time: the window is activated again until the events come (bounded).
    "$reader" "$here/listen_focus.py" "$pid" "$tmp/listening" >"$tmp/events.txt" 2>&1 &
    listener=$!
    pids $listener
    wait_until 10 test -e "$tmp/listening"
    reactivate() {
      xdotool windowactivate --sync "$logo" >/dev/null 2>&1
      xdotool windowactivate --sync "$win" >/dev/null 2>&1
      # The listener ends once it has heard both: given half a second for each activation.
      wait_until 1 xt_ended "$listener"
    }
    wait_until 20 reactivate
    xt_wait_exit "$listener" 60
    check "a reader hears the window activated and the report focused" \
      sh -c "[ '$xt_status' = 0 ] || { echo 'heard:'; cat '$tmp/events.txt'; exit 1; }"
    xdotool windowactivate --sync "$win" >/dev/null 2>&1
    xdotool windowmove --sync "$win" 40 60 >/dev/null 2>&1
    # The window manager's frame places the client area; read once the origin has moved.
    moved() {
      "$reader" "$here/read_tree.py" "$pid" >"$tmp/tree.json" 2>/dev/null
      # shellcheck disable=SC2046  # origin prints two words: the two arguments
      "$reader" -c 'import json,sys; t=json.load(open(sys.argv[1])); sys.exit(t["frame"]["screen"][:2] != [int(sys.argv[2]), int(sys.argv[3])])' \
        "$tmp/tree.json" $(origin) 2>/dev/null
    }
    wait_until 5 moved
    tree_is_report "the window moved to $(origin)"
    # Enlarged, the frame's extents follow; the lines stay in their cells.
    xdotool windowsize --sync "$win" 700 600 >/dev/null 2>&1
    sized() {
      "$reader" "$here/read_tree.py" "$pid" >"$tmp/tree.json" 2>/dev/null
      "$reader" -c 'import json,sys; t=json.load(open(sys.argv[1])); sys.exit(t["frame"]["window"] != [0, 0, 700, 600])' \
        "$tmp/tree.json" 2>/dev/null
    }
    size_is() {
      wait_until 5 sized && return 0
      echo "frame's window extents: $("$reader" -c 'import json,sys; print(json.load(open(sys.argv[1]))["frame"]["window"])' "$tmp/tree.json"), wanted [0, 0, 700, 600]"
      return 1
    }
    check "enlarged to 700x600: the frame's extents" size_is
  fi
  close
  check_is "closing with the tree on the bus: status" "$status" 0
  check_is "closing with the tree on the bus: standard error" "$(head -c 300 "$tmp/p1.err")" ""
else
  fail "the window is gone before its tree was read: $(head -c 300 "$tmp/p1.err")"
fi

pasted_is() { [ "$(timeout 5 wl-paste --no-newline 2>/dev/null)" = "$1" ]; }
# copied_is_report: Ctrl+C copies the report as cpureport printed it.
copied_is_report() {
  if [ "$mode" = x11 ]; then
    printf 'not ours' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
    pids $!
    wait_until 10 xt_clipboard_is "not ours"
    xdotool key --window "$win" ctrl+c 2>/dev/null
    wait_until 10 eval '! xt_clipboard_is "not ours"'
    timeout 10 xclip -o -selection clipboard >"$tmp/copied.txt"
  else
    wl-copy "not ours"
    wait_until 10 pasted_is "not ours"
    swaymsg "[pid=$pid] focus" >/dev/null
    # A pause first, so that the window has the keyboard before the first key comes.
    wtype -s 300 -M ctrl c -m ctrl
    wait_until 10 eval '! pasted_is "not ours"'
    timeout 5 wl-paste --no-newline >"$tmp/copied.txt" 2>/dev/null
  fi
  cmp -s "$tmp/copied.txt" "$tmp/report.txt" ||
    { echo "copied: $(head -c 300 "$tmp/copied.txt" | tr '\n' '|')"; return 1; }
}

# module_loaded: whether project1-atspi.so is in the program's maps (and so any of its libraries).
module_loaded() { grep -q project1-atspi "/proc/$pid/maps"; }

# --- Where the module loads and where it must not: looked at once the picture is on the screen
# (the copy key was answered, so the first expose or frame is behind it). No bus: no bus address,
# no $XDG_RUNTIME_DIR/bus, and on X11 a display of its own, without AT_SPI_BUS on its root. Then
# buses that never answer: a socket nobody accepts on, and a process that accepts and never
# replies; the window draws, copies and closes as ever, at most one line on standard error.
if [ "$mode" = x11 ]; then
  bus_display=$DISPLAY
  xt_start_x || exit 1
  plain_display=$DISPLAY
  xt_start_openbox "$(xt_openbox_defaults)" || fail "openbox did not start on the display with no bus"
  export DISPLAY=$bus_display
fi
# shellcheck disable=SC2174  # $tmp is there: no-bus is the one folder made
mkdir -p -m 700 "$tmp/no-bus"
# On X11 a runtime folder without a bus socket; sway's has none, and holds its own socket.
no_bus_runtime=""
[ "$mode" = x11 ] && no_bus_runtime="XDG_RUNTIME_DIR=$tmp/no-bus"
# A bounded server of the kind asked for on a socket in $tmp: "listen" never accepts, "accept"
# accepts and never says a word.
silent_bus() {
  "$reader" -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(1)
kept, end = [], time.monotonic() + 300
while time.monotonic() < end:
    if sys.argv[2] == "accept":
        s.settimeout(1)
        try:
            kept.append(s.accept()[0])
        except socket.timeout:
            pass
    else:
        time.sleep(1)' "$tmp/$1.sock" "$1" &
  pids $!
  wait_until 5 test -S "$tmp/$1.sock"
}
silent_bus listen
silent_bus accept

# name | display (x11: bus, or plain: no AT_SPI_BUS) | Project1's environment | module loaded
while IFS='|' read -r -u 3 name display env loaded; do
  [ -z "$name" ] && continue
  [ "$mode" = x11 ] && [ "$display" = plain ] && export DISPLAY=$plain_display
  eval "launch_env=($env)"
  if launch "${launch_env[@]}"; then
    check "$name: Ctrl+C copies the report" copied_is_report
    if [ "$loaded" = yes ]; then
      check "$name: the module is loaded" module_loaded
    else
      check_not "$name: the module is not loaded" module_loaded
    fi
    close
    check_is "$name: closing status" "$status" 0
    check "$name: at most one line on standard error" eval '[ "$(wc -l <"$tmp/p1.err")" -le 1 ] || { head -c 300 "$tmp/p1.err"; false; }'
  fi
  [ "$mode" = x11 ] && export DISPLAY=$bus_display
done 3<<TABLE
no bus at all|plain|-u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS $no_bus_runtime|no
NO_AT_BRIDGE=1 beside a bus|bus|NO_AT_BRIDGE=1|no
a bus that nobody accepts on|plain|-u DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS=unix:path=$tmp/listen.sock|yes
a bus that accepts and never replies|plain|-u DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS=unix:path=$tmp/accept.sock|yes
the session's bus|bus||yes
TABLE

# A module cut short, as a broken install or a full disk leaves it: one line naming it, and the
# window goes on without it.
# stderr_is_cut_module: standard error is that one line.
stderr_is_cut_module() {
  local got want="Project1: cannot load the screen reader support '$cut/project1-atspi.so': truncated: 3000 bytes, of N"
  got=$(sed 's/, of [0-9]*$/, of N/' "$tmp/p1.err")
  [ "$got" = "$want" ] || { echo "standard error '$got', wanted '$want'"; return 1; }
}
cut=$tmp/cut
mkdir -p "$cut"
cp "$project1" "$cut/Project1"
[ "$mode" = sway ] && cp "$(dirname "$project1")/project1-wayland.so" "$cut/"
head -c 3000 "$(dirname "$project1")/project1-atspi.so" >"$cut/project1-atspi.so"
whole=$project1 project1=$cut/Project1
if launch; then
  check "a module cut short: Ctrl+C copies the report" copied_is_report
  close
  check_is "a module cut short: closing status" "$status" 0
  check "a module cut short: one line names it" stderr_is_cut_module
fi
project1=$whole

summary
