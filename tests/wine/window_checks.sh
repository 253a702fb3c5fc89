# Sourced by run.sh once Wine is up, under openbox: the Wine launcher below of the behaviours every
# platform shares (tests/lib/window_behaviours.sh), on the recorded processor
# (Project1_replayed.exe) but for the live one's own; window_checks runs those run.sh is asked
# for, and what only Windows has (busy_clipboard). The copy keys' clipboard is read by a small
# Windows program, as a Windows program reads it. Each run that should end is bounded
# (wine_bounded in env.sh).
. "$root/tests/lib/window_behaviours.sh"
. "$root/tests/lib/wb_x11.sh"

wb_project1=$build/tests/wine/Project1_replayed.exe wb_throwing=$build/tests/wine/Project1_throwing.exe
wb_live=$project1 wb_wait=120 wb_tmp=$xt_tmp wb_dump=$window_data/$window_dump.txt
clip_reader=$build/tests/wine/clipboard_reader.exe
render_exe=$build/tests/wine/render_report.exe
# The window is Wine's, not the started process's: windows are found by name alone. Wine hands
# the environment to the program, the dump's name among it.
wb_start() {
  local exe=$1
  if [ "${2:-}" = maximised ]; then
    PROJECT1_TEST_DUMP=Z:$wb_dump wine start /max /unix "$exe" >/dev/null 2>&1 &
  else
    PROJECT1_TEST_DUMP=Z:$wb_dump wine "$exe" >/dev/null 2>"${wb_stderr:-/dev/null}" &
  fi
  pid=$!
  xt_pids+=("$pid")
}
wb_window() { xt_wait_window "$1" --name "^$2\$"; }
wb_render() { wine_bounded 120 wine "$render_exe" "$1" "Z:$2" "Z:$wb_dump" 2>/dev/null; }
wb_set_dpi() { set_dpi "$1"; }
wb_seen_ppi() { wine_bounded 120 wine "$render_exe" screen "Z:$xt_tmp/seen.ppm" 2>/dev/null | tr -d '\r'; }
wb_answer() {
  xdotool windowactivate --sync "$1" key Return 2>/dev/null || xdotool key --window "$1" Return 2>/dev/null
}
wb_gone() { wait_until 30 eval '! xt_visible --name "^$window_title\$" >/dev/null'; }
wb_close() {
  wmctrl -i -c "$win"
  if wb_gone; then xt_wait_exit "$pid" 30; else xt_status=timeout; fi
  wb_status=$xt_status
}
wb_stop() {
  wmctrl -i -c "$win" 2>/dev/null
  wb_gone || kill "$pid" 2>/dev/null
  xt_wait_exit "$pid" 30
  wb_status=$xt_status
}
wb_report() { wine_bounded 120 wine "$cpureport" --replay "Z:$wb_dump" 2>/dev/null | sed 's/$/\r/'; }
wb_live_report() { wine_bounded 120 wine "$cpureport" 2>/dev/null | sed 's/$/\r/'; }
# clip_read: what the clipboard holds, in copied.txt (and copied.err); status 1 for no text.
clip_read() { wine_bounded 120 wine "$clip_reader" >"$xt_tmp/copied.txt" 2>"$xt_tmp/copied.err"; }
wb_copy() {
  local none="" key
  [ "$1" = -n ] && { none=1; shift; }
  wine_bounded 120 wine "$clip_reader" --empty 2>/dev/null
  for key in "$@"; do xdotool windowactivate --sync "$win" key "$key" 2>/dev/null; done
  if [ -n "$none" ]; then
    sleep 0.5  # a copy that is not to come gives no sign that it will not: the time one takes
    clip_read
  else
    # A key that comes before the window takes input is lost (seen under Wine 10 on a busy
    # machine): the keys are sent again, and the copy must still come from them.
    local attempt
    for attempt in 1 2; do
      wait_until 20 clip_read && return 0
      for key in "$@"; do xdotool windowactivate --sync "$win" key "$key" 2>/dev/null; done
    done
    wait_until 20 clip_read
  fi
}
wb_copied_nothing() { grep -q "no text" "$xt_tmp/copied.err"; }
# Wine's own button face: whatever the far corner shows.
wb_face() { xt_ppm pixel "$1" $(($2 - 1)) $(($3 - 1)); }

# Windows alone: another program holds the clipboard open while Ctrl+C comes. For half a second,
# and the copy waits and arrives; for five, far past the window's second of patience, and nothing
# is copied (a beep), the window answering and unchanged; then a copy works again.
# clip_busy MS: empties the clipboard, has clipboard_holder hold it open, sends Ctrl+C to $win
# meanwhile and lets the holder close it MS milliseconds later; returns when the holder has ended.
clip_busy() {
  local holder_pid
  wine_bounded 120 wine "$clip_reader" --empty 2>/dev/null
  rm -f "$xt_tmp/go"
  wine "$build/tests/wine/clipboard_holder.exe" "$1" "Z:$xt_tmp/go" >"$xt_tmp/held" 2>&1 &
  holder_pid=$!
  wait_until 60 grep -q held "$xt_tmp/held"
  xdotool windowactivate --sync "$win" key ctrl+c 2>/dev/null
  : >"$xt_tmp/go"
  wait "$holder_pid"
}
# wait_for_copy: what the clipboard holds in copied.txt, once it holds text.
wait_for_copy() { wait_until 60 clip_read; }
busy_clipboard() {
  wb_launch || return
  wb_report >"$xt_tmp/report.txt"
  xt_shot "$win" "$xt_tmp/before_busy.ppm"
  clip_busy 500 && wait_for_copy
  check "clipboard held for 0.5 s: the copy arrives" cmp "$xt_tmp/copied.txt" "$xt_tmp/report.txt"
  # A copy that is not to come gives no sign that it will not: twice the window's patience.
  clip_busy 5000 && sleep 2
  clip_read
  check "clipboard held for 5 s: no copy" wb_copied_nothing
  xt_shot "$win" "$xt_tmp/after_busy.ppm"
  check "clipboard held for 5 s: the picture unchanged" \
    xt_ppm same "$xt_tmp/after_busy.ppm" "$xt_tmp/before_busy.ppm"
  wb_copy ctrl+c
  check "clipboard free again: the copy arrives" cmp "$xt_tmp/copied.txt" "$xt_tmp/report.txt"
  wb_close_with_zero "closing after a busy clipboard"
}

# window_checks: the behaviours run.sh is asked for (wants, in run.sh), then busy_clipboard.
window_checks() {
  local name
  for name in $wb_names; do wants window "$name" && "wb_$name"; done
  wants window busy_clipboard && busy_clipboard
  return 0
}
