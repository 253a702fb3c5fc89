#!/usr/bin/env bash
# The copy keys as X11 has them: Ctrl+C and Ctrl+Insert, sent to the window or through XTEST (the
# pointer off the window, and over its picture), make it the owner of the CLIPBOARD selection,
# offering the report as UTF8_STRING and STRING, with TARGETS, TIMESTAMP and MULTIPLE, and no
# other target, for as long as the program runs; the copy keys on every keyboard layout and
# keypad Insert with Num Lock on and off; TIMESTAMP and MULTIPLE answered as ICCCM has them. What
# the keys copy on every platform (other keys nothing, after an exception the lines before it) is
# in tests/lib/window_behaviours.sh. X11_CLIENT is another client (tests/x11/x11_client.cpp).
# The window runs on a recorded processor (Project1_replayed), whose report is known before it
# starts.
#   clipboard_checks.sh PROJECT1_REPLAYED CPUREPORT X11_CLIENT
set -u
project1=$1 cpureport=$2 client=$3
. "$(dirname "$0")/../lib/check.sh"
require_tool Xvfb xdotool xclip xdpyinfo import setxkbmap python3
. "$(dirname "$0")/../lib/xtest.sh"
export PROJECT1_TEST_DUMP=$window_data/$window_dump.txt
"$cpureport" --replay "$PROJECT1_TEST_DUMP" >"$xt_tmp/report.txt" || { echo "cpureport failed"; exit 1; }

xt_start_x || exit 1

# start PROGRAM: sets $pid and $win, its visible main window.
start() { xt_launch "$1" || { fail "no window"; return 1; }; }
stop() { xt_stop; }

# other_owner: xclip holds the clipboard until someone takes it, as the window should; returns
# once it does.
other_owner() {
  printf 'not ours' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
  xt_pids+=($!)
  wait_until 10 xt_clipboard_is "not ours"
}
# copied: waits until the clipboard is no longer the other owner's (10 s at most).
copied() { wait_until 10 eval '! xt_clipboard_is "not ours"'; }
# clipboard [xclip options]: what the owner of CLIPBOARD answers; bounded, as an owner may hang.
clipboard() { timeout 10 xclip -o -selection clipboard "$@"; }

# The keys, each as xdotool sends it: to the window as a synthetic event (no server time), and
# through XTEST to the focused window (with the server's time).
key_to_window() { xdotool key --window "$win" "$1" 2>/dev/null; }
key_focused() { xdotool windowfocus --sync "$win" 2>/dev/null && xdotool key "$1" 2>/dev/null; }
# ... and through XTEST with the pointer over the picture, where the key first reaches the window
# under it; the pointer then goes back, out of the way of the checks after.
key_over_picture() {
  xdotool windowfocus --sync "$win" mousemove --window "$win" 200 200 key "$1" mousemove restore \
    2>/dev/null
}

# copies_report KEYS...: each key puts the whole report on the clipboard, byte for byte, and the
# window shows the same pixels after it as before.
copies_report() {
  local key
  start "$project1" || return 1
  xt_shot "$win" "$xt_tmp/before.ppm"
  for key in "$@"; do
    other_owner
    $key_send "$key"
    copied
    clipboard >"$xt_tmp/copied.txt"
    check "$key_send $key: the report" cmp "$xt_tmp/copied.txt" "$xt_tmp/report.txt"
  done
  check_eq "$key_send: targets" "$(clipboard -t TARGETS | sort | tr '\n' ' ')" \
    "MULTIPLE STRING TARGETS TIMESTAMP UTF8_STRING "
  check "$key_send: STRING" cmp <(clipboard -t STRING) "$xt_tmp/report.txt"
  check "$key_send: UTF8_STRING" cmp <(clipboard -t UTF8_STRING) "$xt_tmp/report.txt"
  check_not "$key_send: other targets refused" clipboard -t image/png
  xt_shot "$win" "$xt_tmp/after.ppm"
  check "$key_send: the picture unchanged" xt_ppm same "$xt_tmp/after.ppm" "$xt_tmp/before.ppm"
  check "$key_send: still running" kill -0 "$pid"
  stop
}
key_send=key_to_window copies_report ctrl+c ctrl+Insert
key_send=key_focused copies_report ctrl+Insert ctrl+c
key_send=key_over_picture copies_report ctrl+c ctrl+Insert
# The selection lasts while the program runs.
check_not "no owner after the program ends" clipboard

# The copy keys on every layout, as GTK and Qt match shortcuts: Ctrl with the key that gives "c"
# in any group of the layout, whichever group is active; Ctrl+Insert; Ctrl with keypad Insert,
# which is keypad 0 with Num Lock on. Each key is named as the active group reads it, and sent
# as a real key (XTEST) to the focused window; the layout changes under the running program.
copy_table() {
  local layout group numlock key want got numlock_now=off
  : >"$xt_tmp/table.txt"
  while read -r layout group numlock key want; do
    setxkbmap -layout "$layout" && "$client" group "$group" || echo "$layout: cannot set"
    [ "$numlock" = "$numlock_now" ] || { xdotool key Num_Lock; numlock_now=$numlock; }
    other_owner
    key_focused "$key"
    # A key that copies nothing gives no sign that it will not: the time a copy takes.
    if [ "$want" = copies ]; then copied; else sleep 0.3; fi
    got=other
    clipboard >"$xt_tmp/copied.txt" && cmp -s "$xt_tmp/copied.txt" "$xt_tmp/report.txt" && got=copies
    [ "$(cat "$xt_tmp/copied.txt")" = "not ours" ] && got=nothing
    echo "$layout group $group, Num Lock $numlock, $key: $want, got $got" >>"$xt_tmp/table.txt"
  done <"$xt_lib/copy_keys.txt"
  [ "$numlock_now" = off ] || xdotool key Num_Lock
  setxkbmap -layout us
  ! grep -q -v "$mismatch" "$xt_tmp/table.txt"
}
mismatch=': \(.*\), got \1$'
if start "$project1"; then
  copy_table
  check_not "copy keys on every layout" grep -v "$mismatch" "$xt_tmp/table.txt"
  stop
fi

# The conventions of ICCCM section 2.6.2: TIMESTAMP is the server time at which the window took
# the selection, for a key with its time and for one sent with none; MULTIPLE answers each pair,
# the target of a refused one set to None, and needs pairs to answer.
# stamped_since TIME: the owner of CLIPBOARD took it at TIME or later, by its TIMESTAMP.
stamped_since() {
  local stamp
  read -r _ _ stamp < <("$client" convert TIMESTAMP)
  [ "${stamp:-0}" -ge "$1" ] 2>/dev/null
}
# multiple_answers: sets $stamp, writes what MULTIPLE should answer and what it answered.
multiple_answers() {
  awk '{ gsub(/\\/, "\\\\"); printf "%s\\n", $0 }' "$xt_tmp/report.txt" >"$xt_tmp/escaped.txt"
  for key_send in key_focused key_to_window; do
    before=$("$client" time)
    $key_send ctrl+c
    wait_until 10 stamped_since "$before"
    after=$("$client" time)
    read -r target type stamp < <("$client" convert TIMESTAMP)
    check_eq "$key_send: TIMESTAMP, an INTEGER" "$target $type" "TIMESTAMP INTEGER"
    check_num "$key_send: TIMESTAMP not before the copy ($before)" "${stamp:-0}" -ge "$before"
    check_num "$key_send: TIMESTAMP not after it ($after)" "${stamp:-0}" -le "$after"
  done
  {
    echo "pairs ATOM_PAIR 10"
    echo "UTF8_STRING UTF8_STRING $(cat "$xt_tmp/escaped.txt")"
    echo "image/png refused"
    echo "TIMESTAMP INTEGER $stamp"
    echo "STRING STRING $(cat "$xt_tmp/escaped.txt")"
    echo "MULTIPLE refused"
  } >"$xt_tmp/multiple.txt"
  "$client" multiple UTF8_STRING image/png TIMESTAMP STRING MULTIPLE >"$xt_tmp/answered.txt"
}
if start "$project1"; then
  multiple_answers
  check "MULTIPLE: each pair" diff "$xt_tmp/answered.txt" "$xt_tmp/multiple.txt"
  check_eq "MULTIPLE with no pairs refused" "$("$client" convert MULTIPLE)" "MULTIPLE refused"
  stop
fi

summary
