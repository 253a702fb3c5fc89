# Sourced by run.sh once Wine is up: Project1.exe's window under openbox, the behaviours every
# platform shares (tests/lib/window_behaviours.sh), through the Wine launcher below. The copy
# keys' clipboard is read by a small Windows program, as a Windows program reads it.
. "$root/tests/lib/window_behaviours.sh"

wb_project1=$project1 wb_throwing=$build/tests/wine/Project1_throwing.exe wb_wait=120
clip_reader=$build/tests/wine/clipboard_reader.exe
# The window is Wine's, not the started process's: windows are found by name alone.
wb_start() {
  local exe=$1
  if [ "${2:-}" = maximised ]; then
    $pin wine start /max /unix "$exe" >/dev/null 2>&1 &
  else
    $pin wine "$exe" >/dev/null 2>&1 &
  fi
  pid=$!
  xt_pids+=($pid)
}
wb_window() { xt_wait_window "$1" --name "$2"; }
wb_render() { $pin wine "$build/tests/wine/render_report.exe" "$1" "Z:$2" 2>/dev/null; }
wb_set_dpi() { set_dpi "$1"; }
wb_gone() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "^$window_title\$" >/dev/null || return 0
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
wb_report() { $pin wine "$cpureport" 2>/dev/null | sed 's/$/\r/'; }
wb_copy() {
  wine "$clip_reader" --empty 2>/dev/null
  local key
  for key in "$@"; do xdotool windowactivate --sync "$win" key "$key" 2>/dev/null; done
  sleep 0.5
  wine "$clip_reader" >"$xt_tmp/copied.txt" 2>"$xt_tmp/copied.err"
}
wb_copied_nothing() { grep -q "no text" "$xt_tmp/copied.err"; }
# Wine's own button face: whatever the far corner shows.
wb_face() { xt_ppm pixel "$1" $(($2 - 1)) $(($3 - 1)); }

openbox >/dev/null 2>&1 &
xt_pids+=($!)
sleep 1
window_behaviours
