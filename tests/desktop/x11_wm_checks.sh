#!/usr/bin/env bash
# The window under the X11 window managers people run, each in a fresh Xvfb of its own: one row a
# manager. The window is the test build on a recorded processor, so its picture and its copied
# text are known before it starts (render_report, cpureport --replay).
#   x11_wm_checks.sh PROJECT1_REPLAYED RENDER_REPORT CPUREPORT DUMP X11_CLIENT [MANAGER...]
# With MANAGER names, only those rows run. A manager that is not installed is a visible SKIP line
# and the table goes on; with none installed the test is skipped (77).
# shellcheck disable=SC2154  # window.env's facts, which tests/lib/xtest.sh sources
set -u
project1=$1 render=$2 cpureport=$3 dump=$4 x11_client=$5
shift 5
only=" $* "
. "$(dirname "$0")/../lib/check.sh"
require_tool Xvfb xdotool wmctrl xprop xwininfo xclip import dbus-run-session dbus-daemon python3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/xtest.sh
. "$here/../lib/xtest.sh"
# The interpreter itself, asked once: a version manager's shim before it costs its start-up on
# every pixel check.
python=$(python3 -c 'import sys; print(sys.executable)')
xt_ppm() { "$python" "$xt_lib/ppm.py" "$@"; }
unset WAYLAND_DISPLAY  # the reference GTK window is an X11 window too
export GDK_BACKEND=x11 PROJECT1_TEST_DUMP=$dump

# The managers: name, Debian package, how it lays out a new window (float: where and as large as
# it asks; tile: a tile of the screen), and its command line. i3 gets a configuration of its own
# that adds nothing: without one it would start its first-run wizard and a bar. Openbox says when
# it handles windows by running its --startup command (@started@): a window mapped between its
# naming itself on the root and that may never be managed (see xt_start_openbox).
managers=$(cat <<'TABLE'
openbox      openbox      float  openbox --startup @started@
xfwm4        xfwm4        float  xfwm4 --replace
fluxbox      fluxbox      float  fluxbox
icewm        icewm        float  icewm
i3           i3-wm        tile   i3 -c @i3conf@
kwin_x11     kwin-x11     float  kwin_x11 --replace
mutter       mutter       float  mutter --x11 --replace
gnome-shell  gnome-shell  float  gnome-shell --x11 --replace
TABLE
)

# What the window must show and copy, and the class its desktop entry names for it.
"$render" 96 "$xt_tmp/expected.ppm" "$dump" || { echo "render_report failed"; exit 1; }
"$cpureport" --replay "$dump" >"$xt_tmp/expected.txt" || { echo "cpureport failed"; exit 1; }
# The build's desktop entry is beside the program, named by the build's ID.
entry=$(dirname "$project1")/packaging/${MBT_APP_ID:?names the app id of this build; CTest sets it}.desktop
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry" 2>/dev/null)
[ -n "$wm_class" ] || { echo "no StartupWMClass in $entry"; exit 1; }
designed="$window_width $window_height"

# The reference window: GTK 3's, of the same title and size, through python3-gi. Where a manager
# puts it is where that manager puts a new window.
gtk_python=""
for py in "$python" /usr/bin/python3; do
  if "$py" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' \
    2>/dev/null; then gtk_python=$py; break; fi
done
gtk_window='
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title=sys.argv[1])
w.set_default_size(int(sys.argv[2]), int(sys.argv[3]))
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()'

# --- Small facts of a window, as the tools print them.
# until_ok SECONDS COMMAND...: wait_until, COMMAND's output set aside. What must come is given
# 30 s (a window's first showing 60), room for two cores shared with the release matrix's other
# stages; a wait ends as soon as its condition holds. The 2 s waits ask whether something comes
# at all.
until_ok() {
  local seconds=$1
  shift
  wait_until "$seconds" quietly "$@"
}
quietly() { "$@" >/dev/null 2>&1; }
root_id=""
geometry() {  # "X Y W H" of the client area on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print x, y, w, h}'
}
parent_of() { xwininfo -id "$1" -tree | sed -n 's/^  Parent window id: \(0x[0-9a-f]*\).*/\1/p'; }
extents_of() { xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p'; }
wm_state() { xprop -id "$1" WM_STATE | sed -n 's/^[[:space:]]*window state: //p'; }
is_state() { [ "$(wm_state "$1")" = "$2" ]; }
is_size() { [ "$(xt_client_size "$1")" = "$2" ]; }
not_size() { [ "$(xt_client_size "$1")" != "$2" ]; }
viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }

# The manager owns the screen: WM_S0 is owned, or the EWMH check window names itself. GNOME Shell
# is ready once its top bar holds its strut: a window mapped before is placed as if there were
# none.
owner_is() { [ "$("$x11_client" owner "$1" 2>/dev/null)" = "$2" ]; }
owned() { ! owner_is "$1" None && ! owner_is "$1" ""; }
owns_screen() {
  local check
  owned WM_S0 && return 0
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK | sed -n 's/.*window id # //p')
  [ -n "$check" ] && xprop -id "$check" _NET_SUPPORTING_WM_CHECK | grep -q "# $check\$"
}
top_bar_in_place() {
  xprop -root _NET_WORKAREA | grep -q '= [0-9]*, [1-9]'
}
ready() {
  owns_screen || return 1
  [ -z "$announces_start" ] || [ -e "$WM_STARTED" ] || return 1
  [ "$wm" != gnome-shell ] || top_bar_in_place
}
# GNOME Shell opens its overview at start-up, as at login; there a minimised window is not
# brought back. It is closed through the shell's own OverviewActive property: Escape, as a user
# would close it, was lost now and then on GNOME 48 (the overview still open 5 s after it).
overview_active() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties."$1" org.gnome.Shell OverviewActive "${@:2}"
}
overview_open() { overview_active Get | grep -q true; }
overview_closed() { ! overview_open; }
leave_overview() {
  until_ok 2 overview_open || return 0
  overview_active Set '<false>' >/dev/null
  until_ok 30 overview_closed || fail "$wm: the overview still open 30 s after it was closed"
}

# The pixel checks are ppm.py's. Where a screenshot is right, ppm.py's pixel by pixel walk takes
# a second or more a check; the same verdict comes from comparing each row's bytes at once, so
# that is asked first and ppm.py, for the pixels it names, only when that finds a difference.
rows_match() {
  "$python" - "$xt_lib" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import ppm
cmd, shot = sys.argv[2], ppm.read(sys.argv[3])
if cmd == 'same':
    want = ppm.read(sys.argv[4])
    x0, y0, x1, y1 = 0, 0, want[0], want[1]
    row = lambda img, y: img[2][(y * img[0] + x0) * 3:(y * img[0] + x1) * 3]
    ok = shot[0] >= x1 and shot[1] >= y1 and all(row(shot, y) == row(want, y)
                                                  for y in range(y0, y1))
else:
    x0, y0, x1, y1 = map(int, sys.argv[4:8])
    x1, y1 = min(x1, shot[0]), min(y1, shot[1])
    line = bytes.fromhex(sys.argv[8]) * (x1 - x0)
    ok = all(shot[2][(y * shot[0] + x0) * 3:(y * shot[0] + x1) * 3] == line for y in range(y0, y1))
sys.exit(0 if ok else 1)
PY
}
pixels() {
  local name=$1
  shift
  if rows_match "$@" 2>/dev/null; then pass; else check "$name" xt_ppm "$@"; fi
}

# shot_same NAME: the client area shows the picture, pixel for pixel.
shot_same() {
  xt_shot "$win" "$xt_tmp/shot.ppm"
  pixels "$wm: $1" same "$xt_tmp/shot.ppm" "$xt_tmp/expected.ppm"
}
# shot_enlarged NAME: the picture at the top-left, the button face beyond it.
shot_enlarged() {
  local w h
  read -r w h < <(xt_client_size "$win")
  xt_shot "$win" "$xt_tmp/shot.ppm"
  pixels "$wm: $1: the picture" same "$xt_tmp/shot.ppm" "$xt_tmp/expected.ppm"
  pixels "$wm: $1: button face right of it" \
    fill "$xt_tmp/shot.ppm" "$window_width" 0 "$w" "$h" "$window_btnface"
  pixels "$wm: $1: button face below it" \
    fill "$xt_tmp/shot.ppm" 0 "$window_height" "$window_width" "$h" "$window_btnface"
}

# --- One row: the manager in a fresh server with its own home, runtime folder and buses.
row_pids=()
# kill_tree PID: the process and all its descendants, the deepest first: a session bus's daemon
# and what it started (the accessibility bus) outlive a dbus-run-session that is killed.
kill_tree() {
  local child
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  kill "$1" 2>/dev/null
}
end_row() {
  local p
  for p in "${row_pids[@]}"; do kill_tree "$p"; done
  for p in "${row_pids[@]}"; do xt_wait_exit "$p" 5; done
  row_pids=()
}

start_manager() {
  local dir=$1
  shift
  mkdir -p "$dir"
  export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run WM_STARTED=$dir/started
  mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
  # Fluxbox's style sets a wallpaper through fbsetbg, which without a program to set it (feh,
  # hsetroot...) says so in an xmessage window over the middle of the screen, over ours.
  if [ "$wm" = fluxbox ]; then
    mkdir -p "$HOME/.fluxbox" && echo "background: none" >"$HOME/.fluxbox/overlay"
  fi
  # shellcheck disable=SC2119  # the server's default options
  xt_start_x || return 1
  row_pids+=("$xvfb_pid")
  # A system bus of its own on a private socket, for GNOME's calls to logind and the like: the
  # machine's own is not this test's.
  dbus-daemon --session --address="unix:path=$dir/system_bus" --nofork >/dev/null 2>&1 &
  row_pids+=($!)
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/system_bus
  # The manager as the one program of a session bus of its own; the other clients join that bus.
  # shellcheck disable=SC2016  # expanded by that sh, in the session
  dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$0/bus"; exec "$@"' "$dir" "$@" \
    >"$dir/wm.log" 2>&1 &
  wm_pid=$!
  row_pids+=("$wm_pid")
  until_ok 30 test -s "$dir/bus" && DBUS_SESSION_BUS_ADDRESS=$(cat "$dir/bus") &&
    export DBUS_SESSION_BUS_ADDRESS
  if ! until_ok 30 ready; then
    fail "$wm did not take the screen within 30 s: $(tail -3 "$dir/wm.log" | tr -s '\n' ' ' | head -c 300)"
    return 1
  fi
  [ "$wm" != gnome-shell ] || leave_overview
}

# gtk_open: GTK's window, $gtk_win of $gtk_pid, once the manager has it.
gtk_open() {
  gtk_win=""
  "$gtk_python" -c "$gtk_window" "$window_title" "$window_width" "$window_height" \
    >/dev/null 2>"$row_dir/gtk.err" &
  gtk_pid=$!
  row_pids+=("$gtk_pid")
  if gtk_win=$(xt_wait_window 60 --pid "$gtk_pid" --name "^$window_title\$"); then
    until_ok 30 is_state "$gtk_win" Normal
  else
    fail "$wm: no GTK window within 60 s: $(head -c 300 "$row_dir/gtk.err")"
    return 1
  fi
}
# gtk_reference MANAGER-COMMAND...: the GTK window's client "X Y W H", its frame's extents and
# its maximised size, in $gtk_geometry, $gtk_extents, $gtk_maximised. It is the first window of a
# manager started as the window's is, in a server of its own: where a manager puts a window can
# hang on what came before it (Mutter 48 places every other window after its start and leaves
# the others at the top-left, GTK's and ours alike).
gtk_reference() {
  gtk_geometry="" gtk_extents="" gtk_maximised=""
  if start_manager "$row_dir/gtk" "$@" && gtk_open; then
    gtk_geometry=$(geometry "$gtk_win")
    gtk_extents=$(extents_of "$gtk_win")
    if [ "$layout" = float ]; then
      wmctrl -i -r "$gtk_win" -b add,maximized_vert,maximized_horz
      until_ok 30 not_size "$gtk_win" "$designed" && gtk_maximised=$(xt_client_size "$gtk_win")
    fi
  fi
  end_row
}

# check_placed "X Y" "GTK-X GTK-Y": the window is where the manager put GTK's. Mutter 48 on X11
# (its frames drawn by a client of their own, mutter-x11-frames) puts a new window with no
# position of its own either in the middle of the work area or at its top-left corner, at random
# (xlogo, mapped 0 to 3 s after the start: 4 of 9 in the middle), GTK's and ours
# alike: there either place is the manager's, and the corner is the work area's origin inside
# the frame.
check_placed() {
  local corner="" also="" ax ay left top
  if [ "$wm" = mutter ] || [ "$wm" = gnome-shell ]; then
    read -r ax ay _ < <(xprop -root _NET_WORKAREA | sed -n 's/.* = //p' | tr -d ,)
    IFS=', ' read -r left _ top _ <<<"$extents"
    corner="$((ax + left)) $((ay + top))"
    also=" (or the work area's corner, $corner)"
  fi
  if [ -n "$corner" ] && [ "$1" = "$corner" ]; then
    pass
  else
    check_is "$wm: placed where it places GTK's window$also" "$1" "$2"
  fi
}

# no_window_seen PID ERR: what there was instead of the window, in $seen_instead: the program
# running (each thread's state and kernel wait) or its status; its windows (by its process ID,
# shown or not) with their map state and parent; the manager's processes likewise; the names of
# the server's windows; the start of its standard error. (Not printed: a command substitution
# could not wait for the child.)
threads_of() {
  local task out=""
  for task in /proc/"$1"/task/*; do
    out+="$(cut -d' ' -f3 "$task/stat" 2>/dev/null)/$(cat "$task/wchan" 2>/dev/null) "
  done
  echo "${out% }"
}
no_window_seen() {
  local state ids id windows="" manager="" p
  if kill -0 "$1" 2>/dev/null; then
    state="running, threads $(threads_of "$1")"
  else
    wait "$1"
    state="ended with status $?"
  fi
  ids=$(xdotool search --pid "$1" 2>/dev/null)
  for id in $ids; do
    windows+="$id $(xwininfo -id "$id" 2>/dev/null | sed -n 's/^ *Map State: //p')"
    windows+=" (parent $(parent_of "$id")), "
  done
  for p in $(pgrep -P "$wm_pid" 2>/dev/null); do
    manager+="$(cat /proc/"$p"/comm 2>/dev/null): $(threads_of "$p"); "
  done
  windows=${windows%, } manager=${manager%; }
  seen_instead="$state; its windows: ${windows:-none}; the manager: ${manager:-none}; names: $(
    xwininfo -root -tree 2>/dev/null | sed -n 's/^ *0x[0-9a-f]* "\([^"]*\)".*/\1/p' | sort -u |
      head -8 | tr '\n' ' '); standard error: $(head -c 300 "$2")"
}

run_row() {
  local package=$1 command=$2 version size seen=()
  row_dir=$xt_tmp/$wm
  mkdir -p "$row_dir"
  version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null)
  announces_start=""
  [[ $command != *@started@* ]] || announces_start=1
  command=${command//@started@/$row_dir/started.sh}
  # shellcheck disable=SC2086  # the command line is words
  set -- ${command//@i3conf@/$row_dir/i3.conf}
  printf '# i3 config file (v4)\nfont pango:DejaVu Sans 8\n' >"$row_dir/i3.conf"
  printf '#!/bin/sh\nexec touch "$WM_STARTED"\n' >"$row_dir/started.sh"
  chmod +x "$row_dir/started.sh"
  if [ -n "$gtk_python" ]; then gtk_reference "$@"; fi
  start_manager "$row_dir/ours" "$@" || { end_row; return; }
  root_id=$(xwininfo -root | awk '/Window id:/ {print $4}')

  PROJECT1_DISPLAY=x11 "$project1" >"$row_dir/ours/p1.out" 2>"$row_dir/ours/p1.err" &
  pid=$!
  row_pids+=("$pid")
  if ! win=$(xt_wait_window 60 --pid "$pid" --name "^$window_title\$"); then
    no_window_seen "$pid" "$row_dir/ours/p1.err"
    fail "$wm: no window within 60 s: $seen_instead"
    end_row
    return
  fi
  until_ok 30 is_state "$win" Normal
  read -r x y w h < <(geometry "$win")
  parent=$(parent_of "$win")
  extents=$(extents_of "$win")
  seen+=("at $x,$y ${w}x$h" "frame ${extents:-unset} (parent $parent)")

  # --- What it is: title, class, icon, frame, size and place.
  check_is "$wm: _NET_WM_NAME" "$(xprop -id "$win" _NET_WM_NAME | sed -n 's/^[^=]*= //p')" \
    "\"$window_title\""
  check_is "$wm: WM_CLASS's class is the desktop entry's StartupWMClass" \
    "$(xprop -id "$win" WM_CLASS | sed -n 's/^[^=]*= "[^"]*", "\(.*\)"$/\1/p')" "$wm_class"
  check_grep "$wm: _NET_WM_ICON" "$(xprop -id "$win" -notype 32c _NET_WM_ICON)" '= [1-9]'
  check_not "$wm: framed (a parent that is not the root)" test "$parent" = "$root_id"
  if [ -n "$gtk_python" ]; then
    check_is "$wm: frame extents as the GTK window's" "$extents" "$gtk_extents"
    [ -z "$extents" ] || [ "$extents" != "0, 0, 0, 0" ] ||
      echo "SKIP: $wm: frame extents 0, 0, 0, 0 for GTK's window too: the manager draws no border here"
  elif [ -n "$extents" ]; then
    check_not "$wm: frame extents" test "$extents" = "0, 0, 0, 0"
  fi
  if [ "$layout" = float ]; then
    check_is "$wm: client size" "$w $h" "$designed"
  elif [ -n "$gtk_python" ]; then
    check_is "$wm: client size, a tile as GTK's window gets" "$w $h" "${gtk_geometry#* * }"
  fi
  if [ -n "$gtk_python" ]; then
    check_placed "$x $y" "$(cut -d' ' -f1,2 <<<"$gtk_geometry")"
    seen+=("GTK's at $(cut -d' ' -f1,2 --output-delimiter=, <<<"$gtk_geometry")")
  else
    echo "SKIP: $wm: placement: no GTK 3 for python3 here (python3-gi, gir1.2-gtk-3.0)"
  fi

  # --- The picture, as laid out; maximised and restored; minimised and mapped again.
  if [ "$layout" = float ]; then
    shot_same "the picture"
    wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
    if until_ok 30 not_size "$win" "$designed"; then
      size=$(xt_client_size "$win")
      seen+=("maximised ${size/ /x}")
      [ -z "$gtk_maximised" ] || check_is "$wm: maximised as GTK's window" "$size" "$gtk_maximised"
      shot_enlarged "maximised"
      wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
      until_ok 30 is_size "$win" "$designed"
      check_is "$wm: restored" "$(xt_client_size "$win")" "$designed"
    else
      fail "$wm: maximised: the client stayed $designed for 30 s"
    fi
    xdotool windowminimize "$win"
    if until_ok 30 is_state "$win" Iconic; then
      # The client maps its window again, as ICCCM has it. Mutter keeps a minimised window
      # mapped and so never hears of that map (GTK's window alike): there it comes back as a
      # taskbar brings it, activated.
      xdotool windowmap "$win"
      if until_ok 2 is_state "$win" Normal; then
        seen+=("minimised and mapped again")
      else
        seen+=("minimised; mapped again: still $(wm_state "$win"), so activated")
        xdotool windowactivate "$win" 2>/dev/null
        until_ok 30 is_state "$win" Normal
      fi
      check_is "$wm: back: WM_STATE" "$(wm_state "$win")" Normal
      until_ok 30 viewable "$win"
      check_is "$wm: back: size" "$(xt_client_size "$win")" "$designed"
      shot_same "back: the picture"
    else
      fail "$wm: minimised: WM_STATE got '$(wm_state "$win")' for 30 s, wanted Iconic"
    fi
  else
    shot_enlarged "tiled"
    # Floated (Mod+Shift+Space), the window gets the size it asked for.
    i3-msg "[id=$win] floating enable" >/dev/null
    if until_ok 30 is_size "$win" "$designed"; then
      shot_same "floating: the picture"
      seen+=("floating $(xt_client_size "$win" | tr ' ' x)")
    else
      fail "$wm: floating: client size got '$(xt_client_size "$win")', wanted '$designed'"
    fi
    echo "SKIP: $wm tiles: no maximised state, and no minimising"
  fi

  # --- Ctrl+C: the report's text on the clipboard, exactly.
  printf 'not ours' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
  row_pids+=($!)
  until_ok 30 owned CLIPBOARD
  xdotool key --window "$win" ctrl+c
  until_ok 30 owner_is CLIPBOARD "$(printf '0x%x' "$win")"
  timeout 10 xclip -o -selection clipboard >"$row_dir/copied.txt" 2>&1
  if cmp -s "$row_dir/copied.txt" "$xt_tmp/expected.txt"; then
    pass
    seen+=("copied $(wc -l <"$row_dir/copied.txt") lines")
  else
    fail "$wm: Ctrl+C copied: got '$(head -c 200 "$row_dir/copied.txt")', wanted cpureport's '$(head -c 60 "$xt_tmp/expected.txt")'..."
  fi

  # --- Closed by the manager: status 0, nothing on standard error.
  wmctrl -i -c "$win"
  xt_wait_exit "$pid" 10
  check_is "$wm: closed: status" "$xt_status" 0
  check_is "$wm: closed: standard error" "$(head -c 300 "$row_dir/ours/p1.err")" ""
  seen+=("closed: $xt_status")
  echo "$wm $version: $(printf '%s; ' "${seen[@]}" | sed 's/; $//')"
  end_row
}

ran=0
while read -r -u 3 wm package layout command; do
  [ "$only" = "  " ] || [[ "$only" == *" $wm "* ]] || continue
  if ! command -v "$wm" >/dev/null; then
    echo "SKIP: $wm not installed"
    continue
  fi
  # GNOME 49 and later run on Wayland only.
  if [[ "$command" == *--x11* ]] && ! "$wm" --help 2>&1 | grep -q -- --x11; then
    echo "SKIP: $wm $(dpkg-query -W -f='${Version}' "$package" 2>/dev/null) has no --x11: it runs on Wayland only"
    continue
  fi
  # The overview GNOME Shell opens at start-up is asked about through gdbus.
  if [ "$wm" = gnome-shell ] && ! command -v gdbus >/dev/null; then
    echo "SKIP: $wm: needs gdbus (libglib2.0-bin)"
    continue
  fi
  ran=$((ran + 1))
  run_row "$package" "$command"
done 3<<<"$managers"
[ "$ran" -gt 0 ] || { echo "SKIP: none of the window managers is installed"; exit 77; }
summary
