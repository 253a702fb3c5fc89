# Sourced by run.sh once Wine is up: Project1.exe's window under openbox, the behaviours every
# platform shares (tests/lib/window_behaviours.sh), through the Wine launcher below. The copy
# keys' clipboard is read by a small Windows program, as a Windows program reads it. Each run
# that should end is bounded (wine_bounded in env.sh).
. "$root/tests/lib/window_behaviours.sh"

wb_project1=$project1 wb_throwing=$build/tests/wine/Project1_throwing.exe wb_wait=120
clip_reader=$build/tests/wine/clipboard_reader.exe
# The window is Wine's, not the started process's: windows are found by name alone.
wb_start() {
  local exe=$1
  if [ "${2:-}" = maximised ]; then
    $pin wine start /max /unix "$exe" >/dev/null 2>&1 &
  else
    $pin wine "$exe" >/dev/null 2>"${wb_stderr:-/dev/null}" &
  fi
  pid=$!
  xt_pids+=("$pid")
}
wb_window() { xt_wait_window "$1" --name "$2"; }
wb_render() { wine_bounded 120 $pin wine "$build/tests/wine/render_report.exe" "$1" "Z:$2" 2>/dev/null; }
wb_set_dpi() { set_dpi "$1"; }
wb_seen_ppi() { wine_bounded 120 $pin wine "$build/tests/wine/render_report.exe" screen "Z:$xt_tmp/seen.ppm" 2>/dev/null | tr -d '\r'; }
wb_gone() {
  for _ in $(seq 300); do
    xt_visible --name "^$window_title\$" >/dev/null || return 0
    sleep 0.1
  done
  return 1
}
wb_close() {
  wmctrl -i -c "$win"
  if wb_gone; then xt_wait_exit "$pid" 30; else xt_status=timeout; fi
}
wb_stop() {
  wmctrl -i -c "$win" 2>/dev/null
  wb_gone || kill "$pid" 2>/dev/null
  xt_wait_exit "$pid" 30
}
wb_report() { wine_bounded 120 $pin wine "$cpureport" 2>/dev/null | sed 's/$/\r/'; }
wb_copy() {
  wine_bounded 120 wine "$clip_reader" --empty 2>/dev/null
  local key
  for key in "$@"; do xdotool windowactivate --sync "$win" key "$key" 2>/dev/null; done
  sleep 0.5
  wine_bounded 120 wine "$clip_reader" >"$xt_tmp/copied.txt" 2>"$xt_tmp/copied.err"
}
wb_copied_nothing() { grep -q "no text" "$xt_tmp/copied.err"; }
# Wine's own button face: whatever the far corner shows.
wb_face() { xt_ppm pixel "$1" $(($2 - 1)) $(($3 - 1)); }

openbox >/dev/null 2>&1 &
xt_pids+=($!)
sleep 1
window_behaviours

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
  for _ in $(seq 600); do grep -q held "$xt_tmp/held" && break; sleep 0.1; done
  xdotool windowactivate --sync "$win" key ctrl+c 2>/dev/null
  : >"$xt_tmp/go"
  wait "$holder_pid"
}
# wait_for_copy: what the clipboard holds in copied.txt, once it holds text (at most 10 tries).
wait_for_copy() {
  for _ in $(seq 10); do
    wine_bounded 120 wine "$clip_reader" >"$xt_tmp/copied.txt" 2>"$xt_tmp/copied.err" && return 0
    sleep 0.5
  done
  return 1
}
busy_clipboard() {
  local attempt
  for attempt in 1 2 3; do
    [ "$attempt" = 1 ] || wb_stop
    wb_start_and_wait || return
    wb_report >"$xt_tmp/report.txt"
    xt_shot "$win" "$xt_tmp/before_busy.ppm"
    clip_busy 500 && wait_for_copy
    cmp -s "$xt_tmp/copied.txt" "$xt_tmp/report.txt" && break  # else line 12 changed under it
  done
  check "clipboard held for 0.5 s: the copy arrives" cmp "$xt_tmp/copied.txt" "$xt_tmp/report.txt"
  clip_busy 5000 && sleep 2
  wine_bounded 120 wine "$clip_reader" >"$xt_tmp/copied.txt" 2>"$xt_tmp/copied.err"
  check "clipboard held for 5 s: no copy" wb_copied_nothing
  xt_shot "$win" "$xt_tmp/after_busy.ppm"
  check "clipboard held for 5 s: the picture unchanged" \
    xt_ppm same "$xt_tmp/after_busy.ppm" "$xt_tmp/before_busy.ppm"
  wb_copy ctrl+c
  check "clipboard free again: the copy arrives" cmp "$xt_tmp/copied.txt" "$xt_tmp/report.txt"
  wb_close_with_zero "closing after a busy clipboard"
}
busy_clipboard
