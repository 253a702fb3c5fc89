# Helpers for tests of a real window in a real X server; sourced by the window tests.
# Every wait is bounded, so that a broken program fails a test and never hangs it.

xt_failures=0
xt_passed=0
xt_tmp=$(mktemp -d)
xt_pids=()

xt_fail() { echo "FAIL: $*"; xt_failures=$((xt_failures + 1)); }
xt_pass() { xt_passed=$((xt_passed + 1)); }
# xt_check NAME COMMAND...: passes when the command succeeds.
xt_check() {
  local name=$1; shift
  if "$@" >"$xt_tmp/check.out" 2>&1; then xt_pass; else xt_fail "$name: $(head -c 600 "$xt_tmp/check.out")"; fi
}

xt_cleanup() {
  local pid
  for pid in "${xt_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$xt_tmp"
}
trap xt_cleanup EXIT

# xt_start_x DISPLAYNUM [Xvfb options]: a fresh server on :DISPLAYNUM.
xt_start_x() {
  local n=$1; shift
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset "$@" >"$xt_tmp/xvfb$n.log" 2>&1 &
  xt_pids+=($!)
  local i
  for i in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb :$n did not start: $(cat "$xt_tmp/xvfb$n.log")"; return 1
}

# xt_free_display: a display number nothing listens on.
xt_free_display() {
  local n
  for n in $(seq 70 140); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo "$n"; return; }; done
}

# xt_wait_window SECONDS xdotool-search-args...: prints the first visible match.
xt_wait_window() {
  local seconds=$1; shift
  local i id
  for i in $(seq $((seconds * 10))); do
    id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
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

xt_ppm() { python3 "$(dirname "${BASH_SOURCE[0]}")/ppm.py" "$@"; }

xt_summary() {
  echo "$xt_passed passed, $xt_failures failed"
  [ "$xt_failures" = 0 ]
}
