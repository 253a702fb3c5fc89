# Helpers for tests of a real window in a real X server; sourced by the window tests.
# Every wait is bounded, so that a broken program fails a test and never hangs it.
xt_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$xt_lib/check.sh"
. "$xt_lib/../../scripts/xvfb.sh"
. "$xt_lib/window.env"
window_data=$(cd "$xt_lib/../data" && pwd)

# These tests are of the X11 window, even where the session around them is Wayland's.
export PROJECT1_DISPLAY=x11

xt_tmp=$(mktemp -d)
xt_pids=()

xt_cleanup() {
  local pid
  for pid in "${xt_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$xt_tmp"
}
trap xt_cleanup EXIT

# xt_start_x [Xvfb options]: a fresh server of our own on the display it picks, now $DISPLAY;
# its pid is $xvfb_pid.
xt_start_x() { start_xvfb -screen 0 1280x1024x24 "$@" && xt_pids+=("$xvfb_pid"); }

# xt_absent_display: prints a display that nothing listens on: one that a server picked, and
# that is free again since the server has ended.
xt_absent_display() (
  start_xvfb -screen 0 64x64x24 || exit 1
  kill "$xvfb_pid" && wait "$xvfb_pid"
  echo "$DISPLAY"
)

# xt_visible xdotool-search-args...: the visible windows that meet every condition (xdotool's own
# default takes any one: a program's other window, or another's), one a line; status 1 for none.
# A window that goes while xdotool walks the tree ends xdotool with an X error: then it asks again.
xt_visible() {
  local i found
  for i in 1 2 3 4 5; do
    found=$(xdotool search --onlyvisible --all "$@" 2>"$xt_tmp/search.err")
    grep -q "X Error" "$xt_tmp/search.err" || break
  done
  [ -n "$found" ] && echo "$found"
}

# xt_wait_window SECONDS xdotool-search-args...: prints the first (xt_visible).
xt_wait_window() {
  local seconds=$1; shift
  local i id
  for i in $(seq $((seconds * 10))); do
    id=$(xt_visible "$@" | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# xt_launch [VAR=VALUE...] PROGRAM: starts it on $DISPLAY, its output in $xt_tmp/p1.out and p1.err; sets $pid, and $win to its visible window titled
# $xt_title, or empty (and the status 1) when none comes within 10 s.
xt_title=$window_title
xt_launch() {
  env "$@" >"$xt_tmp/p1.out" 2>"$xt_tmp/p1.err" &
  pid=$!
  xt_pids+=("$pid")
  win=$(xt_wait_window 10 --pid "$pid" --name "$xt_title") || win=""
  [ -n "$win" ]
}
# xt_stop: ends the program xt_launch started, and waits for it.
xt_stop() {
  kill "$pid" 2>/dev/null
  xt_wait_exit "$pid" 10
}

# xt_wait_exit PID SECONDS: waits for a child; its status, or "timeout", is left in $xt_status.
# (Not printed: a command substitution's subshell could not wait for the child.)
xt_wait_exit() {
  local pid=$1 seconds=$2 i
  for i in $(seq $((seconds * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      xt_status=$?
      return
    fi
    sleep 0.1
  done
  xt_status=timeout
}

# xt_client_size ID: "W H" of the window's client area.
xt_client_size() {
  xwininfo -id "$1" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w, h}'
}

# xt_shot ID FILE.ppm: the window's contents; the server is synced first, so what was drawn is in.
xt_shot() { sleep 0.3; import -depth 8 -window "$1" "$2"; }

xt_ppm() { python3 "$xt_lib/ppm.py" "$@"; }
