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
  local seconds=$1
  shift
  wait_until "$seconds" xt_found "$@" && echo "$xt_found"
}
xt_found() { xt_found=$(xt_visible "$@" | head -1) && [ -n "$xt_found" ]; }

# xt_launch [VAR=VALUE...] PROGRAM: starts it on $DISPLAY, its output in $xt_tmp/p1.out and
# p1.err; sets $pid, and $win to its visible window titled $xt_title, or empty (and the status 1)
# when none comes within 30 s (a bound that a machine busy with tests beside this one stays well
# within).
xt_title=$window_title
xt_launch() {
  env "$@" >"$xt_tmp/p1.out" 2>"$xt_tmp/p1.err" &
  pid=$!
  xt_pids+=("$pid")
  win=$(xt_wait_window 30 --pid "$pid" --name "$xt_title") || win=""
  [ -n "$win" ]
}
# xt_stop: ends the program xt_launch started, and waits for it.
xt_stop() {
  kill "$pid" 2>/dev/null
  xt_wait_exit "$pid" 10
}

# xt_wait_exit PID SECONDS: wait_exit's, the status (or "timeout") in $xt_status.
xt_wait_exit() {
  wait_exit "$@"
  xt_status=$exit_status
}
xt_ended() { process_ended "$@"; }

# xt_start_openbox [CONFIG]: openbox on $DISPLAY (reading CONFIG, default its own), its pid
# $xt_wm_pid (in $xt_pids), and waits (10 s at most) until it handles windows. That is once it
# runs its --startup command, just before its event loop, and not once it names itself on the
# root (_NET_SUPPORTING_WM_CHECK): a window mapped in the moments after that may never be
# managed (its map request, read into openbox's own queue while it fetches a time stamp, waits
# for an event to wake it, and on a test server none comes: the window stays unmapped).
xt_start_openbox() {
  local started=$xt_tmp/openbox-started${DISPLAY//[^0-9]/}
  rm -f "$started"
  openbox ${1:+--config-file "$1"} --startup "touch '$started'" >/dev/null 2>&1 &
  xt_wm_pid=$!
  xt_pids+=("$xt_wm_pid")
  wait_until 10 test -e "$started"
}
# xt_openbox_defaults: a configuration that sets nothing (openbox's built-in defaults) and is
# valid: an empty file gives the same defaults and opens an "Openbox Syntax Error" dialog.
xt_openbox_defaults() {
  echo '<openbox_config xmlns="http://openbox.org/3.4/rc"/>' >"$xt_tmp/openbox-defaults.xml"
  echo "$xt_tmp/openbox-defaults.xml"
}

# xt_clipboard_is TEXT: the owner of CLIPBOARD answers TEXT (bounded, as an owner may hang).
xt_clipboard_is() { [ "$(timeout 10 xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }

# xt_client_size ID: "W H" of the window's client area.
xt_client_size() {
  xwininfo -id "$1" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w, h}'
}

# xt_shot ID FILE.ppm [EXPECTED.ppm [RECT]]: the window's contents once what was drawn is on the
# screen: once they show EXPECTED (xt_ppm same), or with none named, once two screenshots in a row
# are the same. Bounded: after 5 s the last screenshot is kept, for the check to show.
xt_shot() {
  import -depth 8 -window "$1" "$2" 2>/dev/null
  wait_until 5 xt_settled "$@"
  rm -f "$2.last"
}
xt_settled() {
  local id=$1 shot=$2
  shift 2
  if [ $# -gt 0 ]; then
    xt_ppm same "$shot" "$@" >/dev/null 2>&1 && return 0
  else
    mv -f "$shot" "$shot.last"
  fi
  import -depth 8 -window "$id" "$shot" 2>/dev/null || return 1
  [ $# = 0 ] && cmp -s "$shot" "$shot.last"
}

xt_ppm() { python3 "$xt_lib/ppm.py" "$@"; }
