#!/usr/bin/env bash
# The copy keys as X11 has them: Ctrl+C and Ctrl+Insert, sent to the window or through XTEST, make
# it the owner of the CLIPBOARD selection, offering the report as UTF8_STRING and STRING and no
# other target, for as long as the program runs. What the keys copy on every platform (other keys
# nothing, after an exception the lines before it) is in tests/lib/window_behaviours.sh.
#   clipboard_checks.sh PROJECT1 CPUREPORT
set -u
project1=$1 cpureport=$2
for tool in Xvfb xdotool xclip xdpyinfo import taskset python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
. "$(dirname "$0")/../lib/xtest.sh"

# Line 12 shows the APIC ID of the CPU that ran leaf 1: the window and cpureport run on one CPU.
title=$xt_title

xt_start_x || exit 1

# start PROGRAM: sets $pid and $win, its visible main window.
start() { xt_launch "$1" || { fail "no window"; return 1; }; }
stop() { xt_stop; }

# other_owner: xclip holds the clipboard until someone takes it, as the window should.
other_owner() {
  printf 'not ours' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
  xt_pids+=($!)
}
# clipboard [xclip options]: what the owner of CLIPBOARD answers; bounded, as an owner may hang.
clipboard() { timeout 10 xclip -o -selection clipboard "$@"; }

# The keys, each as xdotool sends it: to the window as a synthetic event (no server time), and
# through XTEST to the focused window (with the server's time).
key_to_window() { xdotool key --window "$win" "$1" 2>/dev/null; }
key_focused() { xdotool windowfocus --sync "$win" 2>/dev/null && xdotool key "$1" 2>/dev/null; }

# copies_report KEYS...: each key puts the whole report on the clipboard, byte for byte, and the
# window shows the same pixels after it as before. This machine's CPUs change APIC IDs now and
# then: a mismatch is taken again with a fresh window.
copies_report() {
  local attempt
  for attempt in 1 2 3; do
    [ "$attempt" = 1 ] || stop
    start "$project1" || return 1
    $pin "$cpureport" >"$xt_tmp/report.txt"
    xt_shot "$win" "$xt_tmp/before.ppm"
    each_key_copies "$@" && break
  done
  check "$key_send $*: the report" cmp "$xt_tmp/copied.txt" "$xt_tmp/report.txt"
  check "$key_send: targets" test "$(clipboard -t TARGETS | sort | tr '\n' ' ')" = "STRING TARGETS UTF8_STRING "
  check "$key_send: STRING" cmp <(clipboard -t STRING) "$xt_tmp/report.txt"
  check "$key_send: UTF8_STRING" cmp <(clipboard -t UTF8_STRING) "$xt_tmp/report.txt"
  check_not "$key_send: other targets refused" clipboard -t image/png
  xt_shot "$win" "$xt_tmp/after.ppm"
  check "$key_send: the picture unchanged" xt_ppm same "$xt_tmp/after.ppm" "$xt_tmp/before.ppm"
  check "$key_send: still running" kill -0 "$pid"
  stop
}
# each_key_copies KEYS...: every key takes the clipboard from another owner, with the report.
each_key_copies() {
  local key
  for key in "$@"; do
    other_owner
    sleep 0.3
    $key_send "$key"
    sleep 0.3
    clipboard >"$xt_tmp/copied.txt" && cmp -s "$xt_tmp/copied.txt" "$xt_tmp/report.txt" || return 1
  done
}

key_send=key_to_window copies_report ctrl+c ctrl+Insert
key_send=key_focused copies_report ctrl+Insert ctrl+c
# The selection lasts while the program runs.
check_not "no owner after the program ends" clipboard

summary
