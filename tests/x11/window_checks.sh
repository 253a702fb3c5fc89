#!/usr/bin/env bash
# Project1 in a real X server: what only X11 shows (the window's properties and icon, repainting,
# the server going away, no display, our own message box, the window manager's frame), and the
# window behaviours every platform shares (tests/lib/window_behaviours.sh) under openbox, through
# the native launcher below. Each case starts a server of its own; with no case named, every one
# runs, one after another.
#   window_checks.sh PROJECT1 PROJECT1_REPLAYED PROJECT1_THROWING RENDER_REPORT CPUREPORT [CASE]
set -u
project1=$1 replayed=$2 throwing=$3 render=$4 cpureport=$5 only=${6:-}
. "$(dirname "$0")/../lib/check.sh"
require_tool Xvfb xdotool xprop xwininfo xclip import openbox wmctrl xrdb xlogo python3
. "$(dirname "$0")/../lib/xtest.sh"
. "$xt_lib/window_behaviours.sh"
. "$xt_lib/wb_x11.sh"

# --- The native launcher.
wb_project1=$replayed wb_throwing=$throwing wb_live=$project1 wb_wait=30 wb_tmp=$xt_tmp
wb_dump=$window_data/$window_dump.txt
maximising=0
wb_start() {
  local want=0
  [ "${2:-}" = maximised ] && want=1
  if [ "$want" != "$maximising" ]; then
    # Openbox maximises on map, after the show handler drew at the designed size.
    if [ "$want" = 1 ]; then sed -i 's/ title="maximised"//' "$xt_tmp/rc.xml"
    else sed -i 's/class="Project1"/class="Project1" title="maximised"/' "$xt_tmp/rc.xml"; fi
    openbox --reconfigure
    sleep 0.5  # openbox reads its configuration again in its own time, and tells no one when done
    maximising=$want
  fi
  PROJECT1_TEST_DUMP=$wb_dump "$1" >"$xt_tmp/p1.out" 2>"$xt_tmp/p1.err" &
  pid=$!
  xt_pids+=("$pid")
}
wb_window() { xt_wait_window "$1" --pid "$pid" --name "^$2\$"; }
wb_render() { "$render" "$1" "$2" "$wb_dump"; }
wb_set_dpi() { if [ "$1" = 96 ]; then xrdb -remove; else echo "Xft.dpi: $1" | xrdb -merge; fi; }
wb_seen_ppi() { "$render" screen "$xt_tmp/seen.ppm"; }
wb_answer() {
  xdotool windowactivate --sync "$1" key Return 2>/dev/null || xdotool key --window "$1" Return 2>/dev/null
}
wb_close() {
  wmctrl -i -c "$win"
  xt_wait_exit "$pid" 10
  wb_status=$xt_status
}
wb_stop() { xt_stop; wb_status=$xt_status; }
wb_report() { "$cpureport" --replay "$wb_dump"; }
wb_live_report() { "$cpureport"; }
# xclip holds the clipboard until someone takes it, as the window should.
wb_copy() {
  local none="" key
  [ "$1" = -n ] && { none=1; shift; }
  printf 'not ours' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
  xt_pids+=($!)
  wait_until 10 xt_clipboard_is "not ours"
  for key in "$@"; do xdotool key --window "$win" "$key" 2>/dev/null; done
  if [ -n "$none" ]; then
    sleep 0.3  # a copy that is not to come gives no sign that it will not: the time one takes
  else
    wait_until 10 eval '! xt_clipboard_is "not ours"'
  fi
  timeout 10 xclip -o -selection clipboard >"$xt_tmp/copied.txt"
}
wb_copied_nothing() { test "$(cat "$xt_tmp/copied.txt")" = "not ours"; }
wb_face() { echo "$window_btnface"; }

# with_wm: openbox on the case's server, maximising Project1's windows titled "maximised" (none).
with_wm() {
  cat >"$xt_tmp/rc.xml" <<'XML'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="Project1" title="maximised"><maximized>yes</maximized></application>
  </applications>
</openbox_config>
XML
  maximising=0
  xt_start_openbox "$xt_tmp/rc.xml" || fail "openbox did not start"
}

# --- A bare server: the window's properties, its icon, and its picture repainted.
x11_properties() {
  wb_launch || return
  check_grep "WM_NAME" "$(LC_ALL=C.UTF-8 xprop -id "$win" WM_NAME)" -F "\"$window_title\""
  check_grep "WM_CLASS" "$(xprop -id "$win" WM_CLASS)" -F 'WM_CLASS(STRING) = "Project1", "Project1"'
  check_grep "_NET_WM_PID" "$(xprop -id "$win" _NET_WM_PID)" -x "_NET_WM_PID(CARDINAL) = $pid"
  check_grep "WM_DELETE_WINDOW" "$(xprop -id "$win" WM_PROTOCOLS)" "WM_DELETE_WINDOW"
  local hints icon cover
  hints=$(xprop -id "$win" WM_NORMAL_HINTS)
  check_grep "designed size hint" "$hints" "program specified size: $window_width by $window_height"
  check_not "no position asked" grep location <<<"$hints"
  # The icon: 32 x 32 ARGB; pixel (14, 14) is the yellow centre of the die.
  icon=$(xprop -id "$win" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n')
  check_eq "icon size" "$(sed -n 1,2p <<<"$icon" | tr '\n' ' ')" "32 32 "
  check_eq "icon length" "$(wc -l <<<"$icon")" $((2 + 32 * 32))
  check_eq "icon pixel" "$(sed -n "$((3 + 14 * 32 + 14))p" <<<"$icon")" "$((0xffffff00))"
  # Covered and uncovered again: the same picture comes back, nothing is drawn anew.
  xdotool windowunmap --sync "$win"; xdotool windowmap --sync "$win"
  wb_same_picture "repainted from the picture" "$xt_tmp/again.ppm" 96
  # Another client's window over some of the picture, then gone: what it covered comes back.
  xlogo -geometry 200x150+150+100 &
  cover=$!
  xt_pids+=("$cover")
  if xt_wait_window 10 --name '^xlogo$' >/dev/null; then
    xt_shot "$win" "$xt_tmp/covered.ppm"
    check_not "covered by another window" xt_ppm same "$xt_tmp/covered.ppm" "$(wb_expected 96)"
    kill "$cover"
    xt_wait_exit "$cover" 10
    wb_same_picture "uncovered: the picture again" "$xt_tmp/uncovered.ppm" 96
  else
    fail "no window to cover the picture"
  fi
  wb_stop
}

# --- The server goes away under the running program: it ends, with a failure status.
x11_lost_server() {
  PROJECT1_TEST_DUMP=$wb_dump "$replayed" 2>"$xt_tmp/lost.err" &
  local lost=$!
  xt_pids+=("$lost")
  xt_wait_window 10 --pid "$lost" --classname Project1 >/dev/null
  kill "$xvfb_pid"  # the server this program is on
  xt_wait_exit "$lost" 10
  [ "$xt_status" != timeout ] && [ "$xt_status" != 0 ] && pass ||
    fail "lost server: status $xt_status"
  check_grep "lost server message" "$(cat "$xt_tmp/lost.err")" "lost the connection to the X server"
}

# --- The server goes away while the program starts, right after the connection is set up
# (tests/x11/setup_only_server.py stands in for it): the same line, not Xlib's own.
x11_cut_server() {
  local cut_display status
  coproc cut { python3 "$(dirname "$0")/setup_only_server.py"; }
  xt_pids+=("$cut_PID")
  if read -r -t 10 cut_display <&"${cut[0]}"; then
    DISPLAY=$cut_display timeout 10 "$project1" >"$xt_tmp/out" 2>"$xt_tmp/err"
    status=$?
    [ $status = 1 ] && [ "$(cat "$xt_tmp/err")" = "Project1: lost the connection to the X server" ] &&
      pass || fail "server gone at start-up: status $status, '$(cat "$xt_tmp/err")'"
  else
    fail "no stand-in server"
  fi
}

# --- No display at all, and a display that is not there.
x11_no_display() {
  local status
  env -u DISPLAY "$project1" >"$xt_tmp/out" 2>"$xt_tmp/err"
  status=$?
  [ $status = 1 ] && [ "$(wc -l <"$xt_tmp/err")" = 1 ] && [ ! -s "$xt_tmp/out" ] && pass ||
    fail "no DISPLAY: status $status, '$(cat "$xt_tmp/err")'"
  check_grep "no DISPLAY says so" "$(cat "$xt_tmp/err")" "^Project1: no display"
  # A display number that no server here takes (each picks the lowest free one), so that a
  # server of a test running beside this one is never found there.
  DISPLAY=:98765 timeout 10 "$project1" 2>"$xt_tmp/err"
  status=$?
  [ $status = 1 ] && grep -q "cannot open display" "$xt_tmp/err" && pass ||
    fail "absent display: status $status, '$(cat "$xt_tmp/err")'"
}

# --- The message box is ours on X11: it draws its text itself.
x11_message_box() {
  local box bw bh
  wb_start "$throwing"
  if box=$(wb_window 10 Project1); then
    xt_shot "$box" "$xt_tmp/box.ppm"
    check_not "message box has text" xt_ppm fill "$xt_tmp/box.ppm" 0 0 200 30 "$window_btnface"
    # A click on OK, centred 12 + 23 / 2 pixels above the box's bottom, answers it.
    read -r bw bh < <(xt_client_size "$box")
    xdotool mousemove --window "$box" $((bw / 2)) $((bh - 24)) click 1 2>/dev/null
    check "OK clicked: the window opens" wb_window 10 "$window_title"
  else
    fail "no message box"
  fi
  wb_stop
}

# --- Under a window manager: framed by it.
x11_framed() {
  with_wm
  wb_launch || return
  check_eq "framed by the window manager" "$(xwininfo -id "$win" -tree | grep -c 'Parent window id: 0x[0-9a-f]* (the root window)')" 0
  wb_stop
}

# One case on a server of its own: X11's own on a bare server (but framed), the shared
# behaviours under openbox.
x11_names="properties lost_server cut_server no_display message_box framed"
run_case() {
  xt_start_x || { fail "$1: no X server"; return; }
  case " $x11_names " in
    *" $1 "*) "x11_$1" ;;
    *) with_wm; "wb_$1" ;;
  esac
  local status=$?
  kill "$xvfb_pid" 2>/dev/null
  return $status
}

case_status=0
for name in ${only:-$x11_names $wb_names}; do
  case " $x11_names $wb_names " in
    *" $name "*) run_case "$name" || case_status=$? ;;
    *) echo "window_checks.sh: no case '$name'" >&2; exit 2 ;;
  esac
done
summary || exit 1
[ -n "$only" ] && [ "$case_status" = 77 ] && exit 77
exit 0
