#!/usr/bin/env bash
# Project1 on displays other than the common 24-bit one, and under what other clients and the
# resource database do to it: its picture read level by level from xwd dumps at depths 8 to 30,
# the window destroyed by another client, messages that are no close request, and Xft.dpi values
# good and bad. X11_CLIENT is the other client (tests/x11/x11_client.cpp). The window runs on a
# recorded processor (Project1_replayed), and its picture is drawn of the same one.
#   display_checks.sh PROJECT1_REPLAYED PROJECT1_THROWING RENDER_REPORT X11_CLIENT
set -u
project1=$1 throwing=$2 render=$3 client=$4
. "$(dirname "$0")/../lib/check.sh"
require_tool Xvfb xdotool xwd xwininfo xdpyinfo xrdb python3
. "$(dirname "$0")/../lib/xtest.sh"
levels() { python3 "$(dirname "$0")/xwd_levels.py" "$@"; }

export PROJECT1_TEST_DUMP=$window_data/$window_dump.txt
"$render" 96 "$xt_tmp/expected.ppm" "$PROJECT1_TEST_DUMP" || { echo "render_report failed"; exit 1; }
title=$xt_title
btnface=$window_btnface

# start PROGRAM: starts it on $DISPLAY, sets $pid and $win (empty when no window came).
start() { xt_launch "$1"; }
stop() { xt_stop; }
# dump ID FILE.xwd: the window's contents, once two dumps in a row are the same (what was drawn
# is on the screen); bounded, the last one kept.
dump() {
  xwd -silent -id "$1" -out "$2"
  wait_until 5 dump_settled "$@"
  rm -f "$2.last"
}
dump_settled() { mv -f "$2" "$2.last" && xwd -silent -id "$1" -out "$2" && cmp -s "$2" "$2.last"; }

# --- Every kind of TrueColor visual: the default one at 15, 16 and 30 bits, and a TrueColor
# visual beside a default that is not (DirectColor at 24 bits, PseudoColor at 8 with Xvfb's
# 3-3-2 TrueColor). Each pixel must be the visual's nearest level to the picture's colour, which
# keeps blue, yellow and white exact; so must the button face around an enlarged picture.
while read -r depth options; do
  # shellcheck disable=SC2086  # the options are words
  xt_start_x -screen 0 "1280x1024x$depth" $options || { fail "depth $depth: no server"; continue; }
  server=$xvfb_pid
  start "$project1"
  case_name="depth $depth $options"
  if [ -z "$win" ]; then
    fail "$case_name: no window: $(head -c 300 "$xt_tmp/p1.err")"
  else
    dump "$win" "$xt_tmp/shot.xwd"
    check "$case_name: picture at the visual's precision" levels same "$xt_tmp/shot.xwd" \
      "$xt_tmp/expected.ppm"
    xdotool windowsize --sync "$win" 700 650
    dump "$win" "$xt_tmp/big.xwd"
    check "$case_name: button face right" levels fill "$xt_tmp/big.xwd" "$window_width" 0 700 650 "$btnface"
    check "$case_name: button face below" levels fill "$xt_tmp/big.xwd" 0 "$window_height" 700 650 "$btnface"
    stop
    check_eq "$case_name: ended by SIGTERM, not by an X error" "$xt_status" 143
  fi
  kill "$server"
done <<'CASES'
16
15
30
24 -cc 5
8
CASES

# --- A bare 24-bit server for the rest.
xt_start_x || exit 1

# Another client destroys the window: the program ends at once, as closing ends it.
start "$project1"
if [ -n "$win" ]; then
  xdotool windowclose "$win"
  xt_wait_exit "$pid" 5
  check_eq "destroyed window: status 0" "$xt_status" 0
else
  fail "no window to destroy"
fi
# ... also with events for it still queued, which the program answers with requests on a window
# that is gone: status 0 and nothing on standard error, every time of ten. Ctrl+C sent with no
# time ("copied") has the program ask the server's time of the window.
destroy() {
  case $1 in
    remapped) xdotool windowunmap --sync "$win" windowmap "$win" windowclose "$win" ;;
    exposed) "$client" exposes "$win" 200 ;;
    copied) "$client" copies "$win" 20 ;;
    typed) xdotool windowfocus --sync "$win" key ctrl+c ctrl+Insert ctrl+c windowclose "$win" ;;
  esac 2>/dev/null
}
for way in remapped exposed copied typed; do
  clean=0
  for run in $(seq 10); do
    start "$project1" || { fail "$way, run $run: no window"; continue; }
    destroy "$way"
    xt_wait_exit "$pid" 10
    if [ "$xt_status" = 0 ] && [ ! -s "$xt_tmp/p1.err" ]; then clean=$((clean + 1)); else
      echo "$way, run $run: status $xt_status, $(head -c 300 "$xt_tmp/p1.err")"
      stop
    fi
  done
  check_eq "destroyed with events queued ($way): 10 of 10 clean" "$clean" 10
done

# Messages that are no close request, though their first word is WM_DELETE_WINDOW: the window
# stays, and copies after them (so it has read them); the window manager's own request, in a
# WM_PROTOCOLS message of format 32, then closes it.
start "$project1"
if [ -n "$win" ]; then
  for message in "_XEMBED 32" "XdndEnter 32" "WM_PROTOCOLS 8"; do
    "$client" message "$win" $message
  done
  xdotool key --window "$win" ctrl+c 2>/dev/null
  check_grep "no close request: still open" "$("$client" convert TARGETS)" "^TARGETS ATOM"
  "$client" message "$win" WM_PROTOCOLS 32
  xt_wait_exit "$pid" 10
  check_eq "WM_DELETE_WINDOW: closed, status 0" "$xt_status" 0
else
  fail "no window for the messages"
fi
# The message box of a failing show handler destroyed: the box is done, the window opens.
start "$throwing"
box=$(xt_wait_window 10 --pid "$pid" --name '^Project1$') && {
  xdotool windowclose "$box"
  win=$(xt_wait_window 10 --pid "$pid" --name "$title") && pass || fail "no window after the box"
  [ -n "$win" ] && xdotool windowclose "$win"
  xt_wait_exit "$pid" 5
  check_eq "destroyed box, then window: status 0" "$xt_status" 0
} || { fail "no message box"; stop; }

# Xft.dpi: a plain decimal number is the screen's pixels per inch, rounded; anything else is
# unset, i.e. 96, where the window has its designed size.
designed="$window_width $window_height"
while IFS='|' read -r value ppi; do
  printf 'Xft.dpi: %s\n' "$value" | xrdb -nocpp -load
  if [ "$ppi" = 96 ]; then want=$designed; else
    "$render" "$ppi" "$xt_tmp/dpi.ppm"
    want=$(xt_ppm size "$xt_tmp/dpi.ppm")
    check_ne "$ppi ppi is not the designed size" "$want" "$designed"
  fi
  start "$project1"
  if [ -n "$win" ]; then
    check_eq "Xft.dpi '$value': client size $want" "$(xt_client_size "$win")" "$want"
  else
    fail "Xft.dpi '$value': no window: $(head -c 300 "$xt_tmp/p1.err")"
  fi
  stop
done <<'VALUES'
120|120
120.5|121
 144 |144
120junk|96
0x78|96
|96
0|96
-120|96
1e2|96
inf|96
120.5.5|96
100000|96
VALUES
xrdb -remove

summary
