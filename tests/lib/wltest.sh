# Helpers for tests of a real window in a real Wayland compositor, started headless by the test
# itself in a runtime folder of its own; sourced by the Wayland tests. Every wait is bounded.
wl_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$wl_lib/check.sh"
. "$wl_lib/window.env"
window_data=$(cd "$wl_lib/../data" && pwd)

wl_tmp=$(mktemp -d)
chmod 755 "$wl_tmp"  # the compositor's user reads its configuration here
wl_pids=()
wl_count=0

wl_cleanup() {
  local pid
  for pid in "${wl_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$wl_tmp"
}
trap wl_cleanup EXIT

# A compositor will not run as root, so as root it runs as nobody (the runtime folder is made
# that user's); other users run it as themselves. A prefix, not a function, so that a compositor
# started in the background leaves its own pid in $!.
wl_as_user=()
[ "$(id -u)" = 0 ] && wl_as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

# wl_runtime NAME: a fresh runtime folder, $XDG_RUNTIME_DIR from now on.
wl_runtime() {
  export XDG_RUNTIME_DIR=$wl_tmp/$1
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  [ "$(id -u)" = 0 ] && chown nobody:nogroup "$XDG_RUNTIME_DIR"
  return 0
}

# wl_wait_socket SECONDS PATTERN: waits for a socket matching PATTERN in the runtime folder and
# prints its name.
wl_wait_socket() { wait_until "$1" wl_socket "$2" && basename "$wl_socket"; }
wl_socket() {
  for wl_socket in "$XDG_RUNTIME_DIR"/$1; do [ -S "$wl_socket" ] && return 0; done
  return 1
}

# wl_start_sway CONFIG-LINES: sway on its headless backend, with the software renderer and no
# input devices; sets $sway_pid, $WAYLAND_DISPLAY and $SWAYSOCK.
wl_start_sway() {
  wl_runtime "sway$((++wl_count))"
  printf '%s\n' "xwayland disable" "$@" >"$wl_tmp/sway.conf"
  chmod 644 "$wl_tmp/sway.conf"
  "${wl_as_user[@]}" env -i PATH="$PATH" HOME="$wl_tmp" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$wl_tmp/sway.conf" >"$wl_tmp/sway$wl_count.log" 2>&1 &
  sway_pid=$!
  wl_pids+=("$sway_pid")
  WAYLAND_DISPLAY=$(wl_wait_socket 10 'wayland-[0-9]') &&
    SWAYSOCK=$XDG_RUNTIME_DIR/$(wl_wait_socket 10 'sway-ipc.*.sock') ||
    { echo "sway did not start: $(tail -3 "$wl_tmp/sway$wl_count.log")"; return 1; }
  export WAYLAND_DISPLAY SWAYSOCK
}

# wl_node [pid=PID] [name=TITLE] [id=CON_ID]: "ID X Y W H APP_ID" of the first visible window of
# a program that meets every condition, in the layout's units; status 1 for none.
wl_node() {
  swaymsg -t get_tree | python3 -c '
import json, sys
want = dict(a.split("=", 1) for a in sys.argv[1:])
def walk(n):
    if n.get("visible") and n.get("pid") and all(str(n.get(k)) == v for k, v in want.items()):
        r = n["rect"]
        print(n["id"], r["x"], r["y"], r["width"], r["height"], n.get("app_id"))
        sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))
sys.exit(1)' "$@"
}
# wl_rect TITLE: "X Y W H" of the visible window with that title.
wl_rect() {
  local node
  node=$(wl_node name="$1") && cut -d' ' -f2-5 <<<"$node"
}

# wl_wait_window SECONDS TITLE: waits for it and prints its rectangle.
wl_wait_window() { wait_until "$1" wl_rect "$2" 2>/dev/null; }

# wl_shot "X Y W H" SCALE FILE.ppm [EXPECTED.ppm [RECT]]: that part of the screen, at SCALE pixels
# a unit, once the compositor has drawn what was committed: once it shows EXPECTED (wl_ppm same),
# or with none named, once two screenshots in a row are the same. Bounded: after 5 s the last
# screenshot is kept, for the check to show.
wl_shot() {
  local x y w h
  read -r x y w h <<<"$1"
  wl_grab "$2" "$x,$y ${w}x$h" "$3"
  wait_until 5 wl_settled "$2" "$x,$y ${w}x$h" "${@:3}"
  rm -f "$3.last"
}
wl_grab() { grim -s "$1" -t ppm -g "$2" "$3"; }
wl_settled() {
  local scale=$1 geometry=$2 shot=$3
  shift 3
  if [ $# -gt 0 ]; then
    wl_ppm same "$shot" "$@" >/dev/null 2>&1 && return 0
  else
    mv -f "$shot" "$shot.last"
  fi
  wl_grab "$scale" "$geometry" "$shot" || return 1
  [ $# = 0 ] && cmp -s "$shot" "$shot.last"
}

# wl_wait_exit PID SECONDS: wait_exit's, the status (or "timeout") in $wl_status.
wl_wait_exit() {
  wait_exit "$@"
  wl_status=$exit_status
}
wl_ended() { process_ended "$@"; }

wl_ppm() { python3 "$wl_lib/ppm.py" "$@"; }
