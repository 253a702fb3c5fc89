#!/usr/bin/env bash
# Launch time and peak memory of Project1 on Wayland, natively and through XWayland, beside X11:
#   bench/wayland_launch_bench.sh [ROUNDS]     (after a build of the default preset)
# One headless sway (1024 x 768, scale 1, XWayland started with it, so that no launch waits for
# it) and one Xvfb of the same size. Each program is timed from its launch to its picture on the
# screen: on sway by wl_launch_timer (the presentation of the last frame of the first burst of
# changes to the output), on Xvfb by launch_timer (the last drawing of the first burst, seen
# with the Damage extension). Every round runs each of the three once, in a shuffled order, so
# that the machine's changing load falls on all alike; each figure is the median over the rounds
# with the interquartile range, and each ratio is taken within a round.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-41}
build=build/default
for tool in $build/bench/wl_launch_timer $build/bench/launch_timer; do
  [ -x "$tool" ] || { echo "needs $tool: build the default preset"; exit 1; }
done
for tool in sway swaymsg Xwayland Xvfb xhost setpriv python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (bash scripts/deps.sh test)"; exit 1; }
done
# The window's Wayland app id is the build's desktop entry's name.
app_id=$(basename "$(ls $build/packaging/*.desktop)" .desktop)
. tests/lib/wltest.sh
. scripts/xvfb.sh
start_xvfb -screen 0 1024x768x24
wl_pids+=("$xvfb_pid")
xvfb_display=$DISPLAY
unset DISPLAY
# "xwayland force" starts XWayland with sway (it is off in the tests' sway otherwise).
wl_start_sway "xwayland force" "output HEADLESS-1 mode 1024x768 scale 1" \
  "default_border none" "default_floating_border none" \
  "for_window [app_id=\"$app_id\"] floating enable" 'for_window [class="Project1"] floating enable'
# XWayland lets in only its own user (sway's); xhost lets this one in too.
swaymsg exec "xhost +si:localuser:$(id -un) && echo \$DISPLAY >$XDG_RUNTIME_DIR/xwayland" >/dev/null
for i in $(seq 100); do [ -s "$XDG_RUNTIME_DIR/xwayland" ] && break; sleep 0.1; done
xwayland_display=$(cat "$XDG_RUNTIME_DIR/xwayland")
[ -n "$xwayland_display" ] || { echo "XWayland did not start: $(tail -3 "$wl_tmp"/sway*.log)"; exit 1; }

python3 - "$rounds" "$build" "$xvfb_display" "$xwayland_display" <<'PY'
import os, random, statistics, subprocess, sys, time

rounds, build, xvfb, xwayland = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
project1 = f'{build}/Project1'
wayland_timer, x11_timer = f'{build}/bench/wl_launch_timer', f'{build}/bench/launch_timer'
base = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'PROJECT1_DISPLAY')}
runs = {
    'Wayland': ([wayland_timer, project1], dict(base, PROJECT1_DISPLAY='wayland')),
    'XWayland': ([wayland_timer, project1], dict(base, PROJECT1_DISPLAY='x11', DISPLAY=xwayland)),
    'X11 Xvfb': ([x11_timer, project1], dict(base, PROJECT1_DISPLAY='x11', DISPLAY=xvfb)),
}

def run(name):
    command, env = runs[name]
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{name}: {done.stderr.strip()}")
    out = done.stdout
    time.sleep(0.3)  # the closed window's last frame is not the next one's
    ms, kb = out.split()
    return float(ms), int(kb)

times = {n: [] for n in runs}
peaks = {n: [] for n in runs}
for _ in range(rounds):
    order = list(runs)
    random.shuffle(order)
    for name in order:
        ms, kb = run(name)
        times[name].append(ms)
        peaks[name].append(kb)

def quartiles(values):
    q1, q2, q3 = statistics.quantiles(values, n=4, method='inclusive')
    return f'{q2:.2f} ({q1:.2f}-{q3:.2f})'

print(f'{rounds} rounds, each of the three once a round, in a shuffled order')
print(f'| {"path":10} | {"median ms (IQR)":22} | {"x Wayland (IQR)":18} | peak RSS |')
print(f'|{"-" * 12}|{"-" * 24}|{"-" * 20}|----------|')
for name in runs:
    ratio = quartiles([a / b for a, b in zip(times[name], times['Wayland'])])
    print(f'| {name:10} | {quartiles(times[name]):22} | {ratio:18} | '
          f'{statistics.median(peaks[name]) / 1024:5.1f} MB |')
PY
