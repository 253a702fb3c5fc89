#!/usr/bin/env bash
# Project1 on Wayland in a headless weston, which draws no decorations: libdecor draws them
# around the picture. Weston's headless backend has no seat, so the window is closed as a
# session's end closes it, by SIGTERM, and must end with status 0. The window runs on a recorded
# processor (Project1_replayed), and its picture is drawn of the same one.
#   weston_checks.sh PROJECT1_REPLAYED RENDER_REPORT
set -u
project1=$1 render=$2
. "$(dirname "$0")/../lib/check.sh"
require_tool weston weston-screenshooter setpriv python3 convert
[ -n "$(find /usr/lib -path '*libdecor/plugins-1/*.so' 2>/dev/null | head -1)" ] ||
  { echo "SKIP: needs a libdecor plugin"; exit 77; }
. "$(dirname "$0")/../lib/wltest.sh"
export PROJECT1_DISPLAY=wayland
unset DISPLAY

wl_runtime weston
# The headless backend's name changed (weston 10: headless-backend.so, 14: headless).
backend=headless
weston --help 2>&1 | grep -q headless-backend.so && backend=headless-backend.so
"${wl_as_user[@]}" env -i PATH="$PATH" HOME="$wl_tmp" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
  weston --backend=$backend --use-pixman --width=1024 --height=768 --socket=wayland-weston \
  --idle-time=0 --debug --no-config >"$wl_tmp/weston.log" 2>&1 &
weston_pid=$!
wl_pids+=("$weston_pid")
WAYLAND_DISPLAY=$(wl_wait_socket 10 wayland-weston) || { echo "weston did not start"; exit 1; }
export WAYLAND_DISPLAY

export PROJECT1_TEST_DUMP=$window_data/$window_dump.txt
"$render" 96 "$wl_tmp/expected.ppm" "$PROJECT1_TEST_DUMP" || fail "render_report failed"
"$project1" >"$wl_tmp/p1.out" 2>"$wl_tmp/p1.err" &
pid=$!
wl_pids+=("$pid")
# weston-screenshooter writes wayland-screenshot-*.png where it runs.
# picture_at: the screen, and where the report's picture is on it ($at), once it is there.
picture_at() {
  (cd "$wl_tmp" && rm -f wayland-screenshot-*.png && weston-screenshooter >/dev/null 2>&1)
  convert "$wl_tmp"/wayland-screenshot-*.png -alpha off "$wl_tmp/screen.ppm" 2>/dev/null || return 1
  # The picture's top-left: the first pixel of the report's blue.
  at=$(python3 - "$wl_tmp/screen.ppm" "$window_blue" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read().split(b'\n', 3)
w, h = map(int, data[1].split())
px = data[3]
blue = bytes.fromhex(sys.argv[2])
for y in range(h):
    x = px.find(blue, y * w * 3, (y + 1) * w * 3)
    while x >= 0 and x % 3:
        x = px.find(blue, x + 1, (y + 1) * w * 3)
    if x >= 0:
        print((x - y * w * 3) // 3, y)
        break
PY
)
  [ -n "$at" ]
}
at=""
wait_until 10 picture_at
if [ -n "$at" ]; then
  read -r x y <<<"$at"
  convert "$wl_tmp/screen.ppm" -crop "${window_width}x$window_height+$x+$y" +repage "$wl_tmp/shot.ppm"
  check "screenshot is the report" wl_ppm same "$wl_tmp/shot.ppm" "$wl_tmp/expected.ppm"
  # libdecor's title bar above the picture: one colour over most of its width, unlike the
  # desktop's patterned background.
  check "decorated by libdecor" python3 - "$wl_tmp/screen.ppm" "$x" "$y" "$window_width" "$window_blue" "$window_btnface" <<'PY'
import collections, sys
data = open(sys.argv[1], 'rb').read().split(b'\n', 3)
w, h = map(int, data[1].split())
x0, y0, width = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
px = data[3]
if y0 < 20:
    sys.exit(f'no room above the picture at y {y0}')
strip = [px[(y * w + x) * 3:(y * w + x) * 3 + 3] for y in range(y0 - 18, y0 - 4)
         for x in range(x0, x0 + width)]
colour, n = collections.Counter(strip).most_common(1)[0]
if n < 0.8 * len(strip) or colour in (bytes.fromhex(sys.argv[5]), bytes.fromhex(sys.argv[6])):
    sys.exit(f'no title bar above the picture: {colour.hex()} in {n} of {len(strip)} pixels')
PY
else
  fail "no picture on the screen: $(cat "$wl_tmp/p1.err")"
fi
kill -TERM "$pid"
wl_wait_exit "$pid" 10
check_eq "closed with status 0" "$wl_status" 0

# The compositor gone under the window: its one line says so, whichever connection hears it
# first (libdecor's GTK plugin has GTK's own, and GDK would say it in words of its own).
"$project1" >"$wl_tmp/p1.out" 2>"$wl_tmp/p1.err" &
pid=$!
wl_pids+=("$pid")
wait_until 10 picture_at  # the window is up
kill -KILL "$weston_pid"
wl_wait_exit "$pid" 10
check_is "compositor gone: status" "$wl_status" 1
check_is "compositor gone: the last line" "$(tail -n 1 "$wl_tmp/p1.err")" \
  "Project1: lost the connection to the Wayland compositor"
check_not "compositor gone: no line of GDK's own" grep -F "Error reading events" "$wl_tmp/p1.err"
summary
