#!/usr/bin/env bash
# Project1 in a real X server: its window, its picture read from screenshots pixel by pixel
# against the picture drawn with no window, closing, errors and scaling.
#   window_checks.sh PROJECT1 PROJECT1_THROWING RENDER_REPORT
set -u
project1=$1 throwing=$2 render=$3
for tool in Xvfb xdotool xprop xwininfo import openbox wmctrl xrdb taskset python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
. "$(dirname "$0")/../lib/xtest.sh"
# $pin (tests/lib/pin.sh, through xtest.sh) runs the window and its reference picture alike.
btnface=f0f0f0
blue=0000ff
title=$xt_title

# This machine's virtual CPUs change APIC IDs now and then, so the reference picture is drawn
# both just before and just after the program starts, and a screenshot may match either.
render_around() {
  local ppi=$1; shift
  $pin "$render" "$ppi" "$xt_tmp/expected$ppi.ppm" || fail "render_report failed"
  "$@"
  $pin "$render" "$ppi" "$xt_tmp/expected$ppi.after.ppm"
}

# same_picture NAME SHOT PPI [RECT]: the screenshot shows the report drawn at PPI.
same_picture() {
  local name=$1 shot=$2 ppi=$3; shift 3
  if xt_ppm same "$shot" "$xt_tmp/expected$ppi.ppm" "$@" >/dev/null 2>&1; then
    pass
  else
    check "$name" xt_ppm same "$shot" "$xt_tmp/expected$ppi.after.ppm" "$@"
  fi
}

# start_project1 PPI [PROGRAM]: starts it on $DISPLAY, sets $pid and $win (the visible main window).
start_project1() { render_around "$1" launch "${2:-$project1}"; [ -n "$win" ]; }
launch() { xt_launch "$1" || fail "no window"; }

# stop_project1: ends the running one, so that no window of it lies over the next case's.
stop_project1() { xt_stop; }

close_and_expect_zero() {
  local name=$1
  wmctrl -i -c "$win"
  xt_wait_exit "$pid" 10
  [ "$xt_status" = 0 ] && pass || fail "$name: closing ended with status $xt_status"
}

# --- A bare server: the window's properties and its picture.
xt_start_x || exit 1
if start_project1 96; then
  check "_NET_WM_NAME" grep -qF "_NET_WM_NAME(UTF8_STRING) = \"$title\"" <(xprop -id "$win" _NET_WM_NAME)
  check "WM_NAME" grep -qF "\"$title\"" <(LC_ALL=C.UTF-8 xprop -id "$win" WM_NAME)
  check "WM_CLASS" grep -qF 'WM_CLASS(STRING) = "Project1", "Project1"' <(xprop -id "$win" WM_CLASS)
  check "_NET_WM_PID" grep -qx "_NET_WM_PID(CARDINAL) = $pid" <(xprop -id "$win" _NET_WM_PID)
  check "WM_DELETE_WINDOW" grep -q "WM_DELETE_WINDOW" <(xprop -id "$win" WM_PROTOCOLS)
  hints=$(xprop -id "$win" WM_NORMAL_HINTS)
  check "designed size hint" grep -q "program specified size: 564 by 540" <<<"$hints"
  check_not "no position asked" grep location <<<"$hints"
  # The icon: 32 x 32 ARGB; pixel (14, 14) is the yellow centre of the die.
  icon=$(xprop -id "$win" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n')
  check "icon size" test "$(sed -n 1,2p <<<"$icon" | tr '\n' ' ')" = "32 32 "
  check "icon length" test "$(wc -l <<<"$icon")" = $((2 + 32 * 32))
  check "icon pixel" test "$(sed -n "$((3 + 14 * 32 + 14))p" <<<"$icon")" = "$((0xffffff00))"
  check "client size" test "$(xt_client_size "$win")" = "564 540"
  xt_shot "$win" "$xt_tmp/shot.ppm"
  same_picture "screenshot is the report" "$xt_tmp/shot.ppm" 96
  # Covered and uncovered again: the same picture comes back, nothing is drawn anew.
  xdotool windowunmap --sync "$win"; xdotool windowmap --sync "$win"
  xt_shot "$win" "$xt_tmp/again.ppm"
  same_picture "repainted from the picture" "$xt_tmp/again.ppm" 96
  stop_project1
fi

# --- The server goes away under the running program: it ends, with a failure status.
shown=$DISPLAY
xt_start_x && {
  "$project1" 2>"$xt_tmp/lost.err" &
  lost=$!
  xt_pids+=($lost)
  xt_wait_window 10 --pid "$lost" --classname Project1 >/dev/null
  kill "$xvfb_pid"  # the server this program is on
  xt_wait_exit "$lost" 10
  [ "$xt_status" != timeout ] && [ "$xt_status" != 0 ] && pass ||
    fail "lost server: status $xt_status"
  check "lost server message" grep -q "lost the connection to the X server" "$xt_tmp/lost.err"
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
check "no DISPLAY says so" grep -q "^Project1: no display" "$xt_tmp/err"
DISPLAY=$(xt_absent_display) timeout 10 "$project1" 2>"$xt_tmp/err"
status=$?
[ $status = 1 ] && grep -q "cannot open display" "$xt_tmp/err" && pass ||
  fail "absent display: status $status, '$(cat "$xt_tmp/err")'"

# --- An exception in the show handler: a message box first, then the window with what was drawn.
$pin "$throwing" >/dev/null 2>&1 &
pid=$!
xt_pids+=($pid)
box=$(xt_wait_window 10 --pid "$pid" --name '^Project1$') && {
  pass
  check "message box comes first" test -z "$(xdotool search --onlyvisible --name "$title")"
  xt_shot "$box" "$xt_tmp/box.ppm"
  check_not "message box has text" xt_ppm fill "$xt_tmp/box.ppm" 0 0 200 30 "$btnface"
  xdotool key --window "$box" Return 2>/dev/null  # the box is gone before the key's release
  win=$(xt_wait_window 10 --pid "$pid" --name "$title") && {
    xt_shot "$win" "$xt_tmp/partial.ppm"
    # Lines 1 and 2 (leaf 0) were drawn; from line 3's top on the picture is blue.
    same_picture "partial report" "$xt_tmp/partial.ppm" 96 0 0 564 31
    check "nothing after the failure" xt_ppm fill "$xt_tmp/partial.ppm" 0 31 564 540 "$blue"
  } || fail "no window after the message box"
} || fail "no message box"
stop_project1

# --- At 120 pixels per inch the form is scaled at load, the report with it.
echo "Xft.dpi: 120" | xrdb -merge
if start_project1 120; then
  read -r w120 h120 < <(xt_ppm size "$xt_tmp/expected120.ppm")
  check "scaled client size" test "$(xt_client_size "$win")" = "$w120 $h120"
  check "scaled beyond the design" test "$w120" -gt 564
  xt_shot "$win" "$xt_tmp/shot120.ppm"
  same_picture "scaled screenshot" "$xt_tmp/shot120.ppm" 120
  stop_project1
fi
xrdb -remove

# --- Under a window manager: closing, enlarging, and starting maximised.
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
if start_project1 96; then
  check "framed by the window manager" test "$(xwininfo -id "$win" -tree | grep -c 'Parent window id: 0x[0-9a-f]* (the root window)')" = 0
  xdotool windowsize --sync "$win" 800 700
  sleep 0.5
  xt_shot "$win" "$xt_tmp/big.ppm"
  same_picture "enlarged: picture unchanged" "$xt_tmp/big.ppm" 96
  check "enlarged: button face right" xt_ppm fill "$xt_tmp/big.ppm" 564 0 800 700 "$btnface"
  check "enlarged: button face below" xt_ppm fill "$xt_tmp/big.ppm" 0 540 800 700 "$btnface"
  close_and_expect_zero "close"
fi
# Openbox maximises on map, after the show handler drew at the designed size.
sed -i 's/title="maximised"//' "$xt_tmp/rc.xml"
openbox --reconfigure; sleep 0.5
if start_project1 96; then
  read -r mw mh < <(xt_client_size "$win")
  check "maximised" test "$mw" -gt 1000
  xt_shot "$win" "$xt_tmp/max.ppm"
  same_picture "maximised: designed picture" "$xt_tmp/max.ppm" 96
  check "maximised: button face around" xt_ppm fill "$xt_tmp/max.ppm" 564 0 "$mw" "$mh" "$btnface"
  close_and_expect_zero "close maximised"
fi

summary
