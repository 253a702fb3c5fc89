#!/usr/bin/env bash
# Project1 in a real X server: what only X11 shows (the window's properties and icon, repainting,
# the server going away, no display), then the window behaviours every platform shares
# (tests/lib/window_behaviours.sh) under openbox, through the native launcher below.
#   window_checks.sh PROJECT1 PROJECT1_THROWING RENDER_REPORT CPUREPORT
set -u
project1=$1 throwing=$2 render=$3 cpureport=$4
. "$(dirname "$0")/../lib/check.sh"
require_tool Xvfb xdotool xprop xwininfo xclip import openbox wmctrl xrdb xlogo taskset python3
. "$(dirname "$0")/../lib/xtest.sh"
. "$xt_lib/window_behaviours.sh"

# --- The native launcher. $pin (tests/lib/pin.sh) runs the window and its reference alike.
wb_project1=$project1 wb_throwing=$throwing wb_wait=10
maximising=0
wb_start() {
  local want=0
  [ "${2:-}" = maximised ] && want=1
  if [ "$want" != "$maximising" ]; then
    # Openbox maximises on map, after the show handler drew at the designed size.
    if [ "$want" = 1 ]; then sed -i 's/ title="maximised"//' "$xt_tmp/rc.xml"
    else sed -i 's/class="Project1"/class="Project1" title="maximised"/' "$xt_tmp/rc.xml"; fi
    openbox --reconfigure
    sleep 0.5
    maximising=$want
  fi
  $pin "$1" >"$xt_tmp/p1.out" 2>"$xt_tmp/p1.err" &
  pid=$!
  xt_pids+=("$pid")
}
wb_window() { xt_wait_window "$1" --pid "$pid" --name "$2"; }
wb_render() { $pin "$render" "$1" "$2"; }
wb_set_dpi() { if [ "$1" = 96 ]; then xrdb -remove; else echo "Xft.dpi: $1" | xrdb -merge; fi; }
wb_seen_ppi() { $pin "$render" screen "$xt_tmp/seen.ppm"; }
wb_close() {
  wmctrl -i -c "$win"
  xt_wait_exit "$pid" 10
}
wb_stop() { xt_stop; }
wb_report() { $pin "$cpureport"; }
# xclip holds the clipboard until someone takes it, as the window should.
wb_copy() {
  printf 'not ours' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
  xt_pids+=($!)
  sleep 0.3
  local key
  for key in "$@"; do xdotool key --window "$win" "$key" 2>/dev/null; done
  sleep 0.3
  timeout 10 xclip -o -selection clipboard >"$xt_tmp/copied.txt"
}
wb_copied_nothing() { test "$(cat "$xt_tmp/copied.txt")" = "not ours"; }
wb_face() { echo "$window_btnface"; }

# --- A bare server: the window's properties, its icon, and its picture repainted.
xt_start_x || exit 1
if wb_launch 96; then
  check_grep "WM_NAME" "$(LC_ALL=C.UTF-8 xprop -id "$win" WM_NAME)" -F "\"$window_title\""
  check_grep "WM_CLASS" "$(xprop -id "$win" WM_CLASS)" -F 'WM_CLASS(STRING) = "Project1", "Project1"'
  check_grep "_NET_WM_PID" "$(xprop -id "$win" _NET_WM_PID)" -x "_NET_WM_PID(CARDINAL) = $pid"
  check_grep "WM_DELETE_WINDOW" "$(xprop -id "$win" WM_PROTOCOLS)" "WM_DELETE_WINDOW"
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
  xt_shot "$win" "$xt_tmp/again.ppm"
  wb_same_picture "repainted from the picture" "$xt_tmp/again.ppm" 96
  # Another client's window over some of the picture, then gone: what it covered comes back.
  xlogo -geometry 200x150+150+100 &
  cover=$!
  xt_pids+=("$cover")
  if xt_wait_window 10 --name '^xlogo$' >/dev/null; then
    xt_shot "$win" "$xt_tmp/covered.ppm"
    check_not "covered by another window" xt_ppm same "$xt_tmp/covered.ppm" "$xt_tmp/expected96.ppm"
    kill "$cover"
    xt_wait_exit "$cover" 10
    xt_shot "$win" "$xt_tmp/uncovered.ppm"
    wb_same_picture "uncovered: the picture again" "$xt_tmp/uncovered.ppm" 96
  else
    fail "no window to cover the picture"
  fi
  wb_stop
fi

# --- The server goes away under the running program: it ends, with a failure status.
shown=$DISPLAY
xt_start_x && {
  "$project1" 2>"$xt_tmp/lost.err" &
  lost=$!
  xt_pids+=("$lost")
  xt_wait_window 10 --pid "$lost" --classname Project1 >/dev/null
  kill "$xvfb_pid"  # the server this program is on
  xt_wait_exit "$lost" 10
  [ "$xt_status" != timeout ] && [ "$xt_status" != 0 ] && pass ||
    fail "lost server: status $xt_status"
  check_grep "lost server message" "$(cat "$xt_tmp/lost.err")" "lost the connection to the X server"
}
export DISPLAY=$shown

# --- The server goes away while the program starts, right after the connection is set up
# (tests/x11/setup_only_server.py stands in for it): the same line, not Xlib's own.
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

# --- No display at all, and a display that is not there.
env -u DISPLAY "$project1" >"$xt_tmp/out" 2>"$xt_tmp/err"
status=$?
[ $status = 1 ] && [ "$(wc -l <"$xt_tmp/err")" = 1 ] && [ ! -s "$xt_tmp/out" ] && pass ||
  fail "no DISPLAY: status $status, '$(cat "$xt_tmp/err")'"
check_grep "no DISPLAY says so" "$(cat "$xt_tmp/err")" "^Project1: no display"
DISPLAY=$(xt_absent_display) timeout 10 "$project1" 2>"$xt_tmp/err"
status=$?
[ $status = 1 ] && grep -q "cannot open display" "$xt_tmp/err" && pass ||
  fail "absent display: status $status, '$(cat "$xt_tmp/err")'"

# --- The message box is ours on X11: it draws its text itself.
$pin "$throwing" >/dev/null 2>&1 &
pid=$!
xt_pids+=("$pid")
if box=$(xt_wait_window 10 --pid "$pid" --name '^Project1$'); then
  xt_shot "$box" "$xt_tmp/box.ppm"
  check_not "message box has text" xt_ppm fill "$xt_tmp/box.ppm" 0 0 200 30 "$window_btnface"
  # A click on OK, centred 12 + 23 / 2 pixels above the box's bottom, answers it.
  read -r bw bh < <(xt_client_size "$box")
  xdotool mousemove --window "$box" $((bw / 2)) $((bh - 24)) click 1 2>/dev/null
  check "OK clicked: the window opens" xt_wait_window 10 --pid "$pid" --name "^$window_title\$"
else
  fail "no message box"
fi
wb_stop

# --- Under a window manager: framed by it, then every shared behaviour.
cat >"$xt_tmp/rc.xml" <<'XML'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="Project1" title="maximised"><maximized>yes</maximized></application>
  </applications>
</openbox_config>
XML
openbox --config-file "$xt_tmp/rc.xml" >/dev/null 2>&1 &
xt_pids+=($!)
sleep 1
wb_start "$project1"
if wb_main_window; then
  check_eq "framed by the window manager" "$(xwininfo -id "$win" -tree | grep -c 'Parent window id: 0x[0-9a-f]* (the root window)')" 0
fi
wb_stop
window_behaviours

summary
