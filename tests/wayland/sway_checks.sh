#!/usr/bin/env bash
# Project1 on Wayland, natively, in a headless sway: what Wayland has of its own, beside the
# behaviours every platform shares (tests/wayland/window_checks.sh runs them): the picture read
# from screenshots pixel by pixel against the picture drawn with no window at 192 and 144 pixels
# per inch (output scales 2 and, where sway offers fractional scales, 1.5), the copy in every type
# it is offered in, the copy keys on every layout, readers of the selection that misbehave, the
# message box's own text, a session's end under it, the display system chosen, and the
# compositor going away. The window runs on a recorded processor (Project1_replayed), and its
# picture and report are drawn of the same one.
#   sway_checks.sh PROJECT1_REPLAYED PROJECT1_THROWING RENDER_REPORT CPUREPORT WL_CLIENT
set -u
: "${MBT_APP_ID:?names the app id of this build; CTest sets it}"
project1=$1 throwing=$2 render=$3 cpureport=$4 client=$5
. "$(dirname "$0")/../lib/check.sh"
require_tool sway swaymsg grim wtype wl-paste wl-copy setpriv python3
. "$(dirname "$0")/../lib/wltest.sh"
export PROJECT1_DISPLAY=wayland
unset DISPLAY

export PROJECT1_TEST_DUMP=$window_data/$window_dump.txt
"$cpureport" --replay "$PROJECT1_TEST_DUMP" >"$wl_tmp/report.txt" || { echo "cpureport failed"; exit 1; }
# The reference picture at PPI, drawn once.
reference() {
  [ -s "$wl_tmp/expected$1.ppm" ] || "$render" "$1" "$wl_tmp/expected$1.ppm" "$PROJECT1_TEST_DUMP" ||
    fail "render_report failed"
}
same_picture() {
  local name=$1 shot=$2 ppi=$3; shift 3
  reference "$ppi"
  check "$name" wl_ppm same "$shot" "$wl_tmp/expected$ppi.ppm" "$@"
}

# launch [VAR=VALUE...] PROGRAM: sets $pid, and $rect to its window's, or fails.
launch() {
  env "$@" >"$wl_tmp/p1.out" 2>"$wl_tmp/p1.err" &
  pid=$!
  wl_pids+=("$pid")
  rect=$(wl_wait_window 30 "$window_title") || { rect=""; fail "no window: $(cat "$wl_tmp/p1.err")"; }
  [ -n "$rect" ]
}
start_project1() { reference "$1" && launch "$project1"; }

# pasted_is_report: what wl-paste wrote is the report as cpureport printed it.
pasted_is_report() { cmp -s "$wl_tmp/report.txt" "$wl_tmp/pasted.txt"; }
# pasted_is TEXT: the selection is TEXT now.
pasted_is() { [ "$(timeout 5 wl-paste --no-newline 2>/dev/null)" = "$1" ]; }

# The copy keys on every layout, as GTK and Qt match shortcuts: Ctrl with the key that gives "c"
# in any group of the keymap, whichever group is active; Ctrl+Insert; Ctrl with keypad Insert,
# which is keypad 0 with Num Lock on. Each key is named as the active group reads it and sent
# with a keymap of the layout's every group (wl_client.cpp).
layout_table() {
  local layout group numlock key want got
  : >"$wl_tmp/table.txt"
  while read -r layout group numlock key want; do
    wl-copy "not ours"
    wait_until 10 pasted_is "not ours"
    "$client" key "$layout" "$group" "$numlock" "$key" || echo "$layout: cannot send $key"
    # A key that copies nothing gives no sign that it will not: the time a copy takes.
    if [ "$want" = copies ]; then wait_until 10 eval '! pasted_is "not ours"'; else sleep 0.3; fi
    timeout 5 wl-paste --no-newline >"$wl_tmp/pasted.txt" 2>/dev/null
    got=other
    pasted_is_report && got=copies
    [ "$(cat "$wl_tmp/pasted.txt")" = "not ours" ] && got=nothing
    echo "$layout group $group, Num Lock $numlock, $key: $want, got $got" >>"$wl_tmp/table.txt"
  done <"$wl_lib/copy_keys.txt"
  wl-copy --clear
  # Every row as it should be; else the rows that are not.
  [ "$(wc -l <"$wl_tmp/table.txt")" = "$(wc -l <"$wl_lib/copy_keys.txt")" ] && ! grep -v ': \(.*\), got \1$' "$wl_tmp/table.txt"
}

close_and_expect_zero() {
  swaymsg "[pid=$pid] kill" >/dev/null
  wl_wait_exit "$pid" 10
  [ "$wl_status" = 0 ] && pass || fail "$1: closing ended with status $wl_status"
}

# copies NAME KEYS...: the keys (wtype's arguments) copy the report, offered in every type.
copies() {
  local name=$1 type; shift
  wl-copy --clear
  # A pause first, so that the window has the keyboard before the first key comes.
  wtype -s 300 "$@"
  wait_until 10 wl-paste --list-types >/dev/null 2>&1
  for type in "text/plain;charset=utf-8" UTF8_STRING TEXT STRING text/plain; do
    timeout 5 wl-paste --no-newline --type "$type" >"$wl_tmp/pasted.txt"
    check "$name copies the report as $type" cmp "$wl_tmp/report.txt" "$wl_tmp/pasted.txt"
  done
}

# --- Scale 1: a floating window, as a desktop without tiling places it. Its size, picture, copy
# keys, tiling (as maximised), message box and closing are the shared behaviours'
# (tests/wayland/window_checks.sh); here what Wayland has of its own: the copy in every type it
# is offered in, the keys on every layout, and the message box's own text.
wl_start_sway "output HEADLESS-1 mode 1280x1024 scale 1" "default_border none" \
  "default_floating_border none" "for_window [app_id=\"$MBT_APP_ID\"] floating enable" || exit 1
if start_project1 96; then
  copies "Ctrl+C" -M ctrl c -m ctrl
  copies "Ctrl+Insert" -M ctrl -k Insert -m ctrl
  copies "Ctrl+KP_Insert" -M ctrl -k KP_Insert -m ctrl
  check "copy keys on every layout" layout_table
  close_and_expect_zero "close"
fi

# --- The show handler fails: the message box draws its text itself.
"$throwing" >/dev/null 2>&1 &
pid=$!
wl_pids+=("$pid")
if box=$(wl_wait_window 10 Project1); then
  wl_shot "$box" 1 "$wl_tmp/box.ppm"
  check_not "message box has text" wl_ppm fill "$wl_tmp/box.ppm" 0 0 200 30 "$window_btnface"
  wtype -s 300 -k Return
  if wl_wait_window 10 "$window_title" >/dev/null; then
    close_and_expect_zero "close after the message box"
  else
    fail "no window after the message box"
  fi
else
  fail "no message box"
fi

# --- A session's end (SIGTERM) while the message box is up: the box goes, then the program, as
# closing ends it, with status 0; the close is not forgotten once the box is answered.
"$throwing" >/dev/null 2>"$wl_tmp/p1.err" &
pid=$!
wl_pids+=("$pid")
if wl_wait_window 10 Project1 >/dev/null; then
  kill -TERM "$pid"
  wl_wait_exit "$pid" 10
  [ "$wl_status" = 0 ] && pass || fail "SIGTERM under the message box: got status $wl_status, wanted 0"
else
  fail "no message box: $(cat "$wl_tmp/p1.err")"
fi

# --- The selection against readers that misbehave, the window answering all along: one that never
# reads (its pipe full before it asks) is let go, one gone before the text comes costs no SIGPIPE,
# a type not offered gets nothing. The same text copied again, once or 500 times at once, makes no
# new selection: the requests are counted in libwayland's log of them.
is() {  # is NAME GOT WANT
  [ "$2" = "$3" ] && pass || fail "$1: got '$2', wanted '$3'"
}
# libwayland's log names an object wl_data_device@12, or wl_data_device#12 from 1.23 on.
selections() { grep -c 'wl_data_device[@#][0-9]*\.set_selection(' "$wl_tmp/p1.err"; }
if launch WAYLAND_DEBUG=client "$project1"; then
  copies "before the readers" -M ctrl c -m ctrl
  wtype -s 300 -M ctrl c -m ctrl
  sleep 0.3  # a selection that is not to be made gives no sign that it will not: the time one takes
  is "copied again: no new selection" "$(selections)" 1
  # A burst of copies, as a held key or a script sends them: each asks nothing new of the
  # compositor, so the connection stays.
  wtype -M ctrl "$(printf 'c%.0s' $(seq 500))" -m ctrl
  sleep 0.5  # as above: nothing is to come of the keys but the time they take
  check "500 copies at once: still running" kill -0 "$pid"
  is "500 copies at once: no new selection" "$(selections)" 1
  "$client" stall text/plain >"$wl_tmp/stall.out" 2>&1 &
  stall=$!
  wl_pids+=("$stall")
  sleep 0.5  # the reader says nothing until it is let go: the time it takes to ask
  copies "while a reader stalls" -M ctrl c -m ctrl
  is "copied after another's copy: a new selection" "$(selections)" 2
  "$client" paste-gone text/plain
  check "a reader gone: still running" kill -0 "$pid"
  for row in "image/png|" "text/uri-list|" "STRING|report" "text/plain;charset=utf-8|report"; do
    "$client" paste "${row%%|*}" >"$wl_tmp/pasted.txt"
    got=other
    [ -s "$wl_tmp/pasted.txt" ] || got=""
    pasted_is_report && got=report
    is "asked for ${row%%|*}" "$got" "${row#*|}"
  done
  # Let go after ten seconds of no progress; 120 s is only the bound of a hang.
  wl_wait_exit "$stall" 125
  is "the stalled reader let go" "$wl_status $(sed 's/after [0-9]* ms/after N ms/' "$wl_tmp/stall.out")" \
    "0 let go after N ms"
  echo "stalled reader let go: $(cat "$wl_tmp/stall.out")"
  copies "after the stalled reader" -M ctrl c -m ctrl
  close_and_expect_zero "close after the readers"
fi

# --- The compositor goes away under the running program: one line, status 1.
if launch "$project1"; then
  kill "$sway_pid"
  wl_wait_exit "$pid" 10
  check_eq "lost compositor: status 1" "$wl_status" 1
  check_eq "lost compositor: one line" "$(cat "$wl_tmp/p1.err")" \
    "Project1: lost the connection to the Wayland compositor"
fi

# --- Scale 2: built at 192 pixels per inch, drawn crisp; 1171 is padded to 1172.
wl_start_sway "output HEADLESS-1 mode 2560x2048 scale 2" "default_border none" \
  "default_floating_border none" "for_window [app_id=\"$MBT_APP_ID\"] floating enable" || exit 1
if start_project1 192; then
  read -r w192 h192 < <(wl_ppm size "$wl_tmp/expected192.ppm")
  read -r x y w h <<<"$rect"
  check_eq "scale 2: built at 192 pixels per inch" "$w192 $h192" "1171 1122"
  check_eq "scale 2: size in units" "$w $h" "586 561"
  wl_shot "$rect" 2 "$wl_tmp/shot192.ppm" "$wl_tmp/expected192.ppm"
  check_eq "scale 2: a pixel per pixel" "$(wl_ppm size "$wl_tmp/shot192.ppm")" "1172 1122"
  same_picture "scale 2: screenshot is the report" "$wl_tmp/shot192.ppm" 192
  check "scale 2: padded" wl_ppm fill "$wl_tmp/shot192.ppm" 1171 0 1172 1122 "$window_btnface"
  copies "scale 2: Ctrl+C" -M ctrl c -m ctrl
  close_and_expect_zero "close at scale 2"
fi

# --- Which display system: Wayland when a compositor is there; a bad choice or none is one line.
if launch env -u PROJECT1_DISPLAY "$project1"; then
  pass
  close_and_expect_zero "close, chosen by itself"
fi
for case in "PROJECT1_DISPLAY=vulkan|PROJECT1_DISPLAY is 'vulkan': it takes x11 or wayland" \
  "WAYLAND_DISPLAY=absent|cannot connect to the Wayland compositor 'absent': No such file or directory"; do
  env "${case%%|*}" "$project1" >"$wl_tmp/out" 2>"$wl_tmp/err"
  status=$?
  check_eq "${case%%|*}: status 1" "$status" 1
  check_eq "${case%%|*}: one line" "$(cat "$wl_tmp/err")" "Project1: ${case#*|}"
done

# --- Scale 1.5, where the compositor lets clients draw at fractional scales: built at 144 pixels
# per inch and shown through a viewport, a pixel per pixel; 911 x 872 is padded to whole units.
# The output's size divides by 1.5, so that its layout's scale (and grim's) is 1.5 exactly.
kill "$sway_pid"
wl_start_sway "output HEADLESS-1 mode 1440x1080 scale 1.5" "default_border none" \
  "default_floating_border none" "for_window [app_id=\"$MBT_APP_ID\"] floating enable" || exit 1
if ! "$client" offers wp_fractional_scale_manager_v1; then
  echo "SKIP: scale 1.5: $(sway --version) offers no fractional scales"
elif start_project1 144; then
  swaymsg "[pid=$pid] move position 100 100" >/dev/null  # at whole pixels
  wait_until 10 eval '[[ "$(wl_rect "$window_title")" == "100 100 "* ]]'
  rect=$(wl_rect "$window_title")
  read -r w144 h144 < <(wl_ppm size "$wl_tmp/expected144.ppm")
  read -r x y w h <<<"$rect"
  check_eq "scale 1.5: built at 144 pixels per inch" "$w144 $h144" "911 872"
  check_eq "scale 1.5: size in units" "$w $h" "608 582"
  wl_shot "$rect" 1.5 "$wl_tmp/shot144.ppm" "$wl_tmp/expected144.ppm"
  check_eq "scale 1.5: a pixel per pixel" "$(wl_ppm size "$wl_tmp/shot144.ppm")" "912 873"
  same_picture "scale 1.5: screenshot is the report" "$wl_tmp/shot144.ppm" 144
  check "scale 1.5: padded right" wl_ppm fill "$wl_tmp/shot144.ppm" 911 0 912 873 "$window_btnface"
  check "scale 1.5: padded below" wl_ppm fill "$wl_tmp/shot144.ppm" 0 872 912 873 "$window_btnface"
  copies "scale 1.5: Ctrl+C" -M ctrl c -m ctrl
  close_and_expect_zero "close at scale 1.5"
fi

summary
