#!/usr/bin/env bash
# Launch time and peak memory of Project1 beside xlogo's, in one Xvfb, runs interleaved:
#   bench/launch_bench.sh [RUNS]     (after a build of the default preset)
# The server takes a free display, or $MBT_XVFB_DISPLAY (such as :5).
# Project1 counts until its finished report is on screen, xlogo until its window is mapped.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
timer=build/default/bench/launch_timer
project1=build/default/Project1
command -v xlogo >/dev/null || { echo "needs xlogo (x11-apps)"; exit 1; }
. scripts/xvfb.sh
start_xvfb ${MBT_XVFB_DISPLAY:+"$MBT_XVFB_DISPLAY"} -screen 0 1024x768x24
trap 'kill $xvfb_pid' EXIT

out=$(mktemp)
for i in $(seq "$runs"); do
  echo "project1 $($timer blue "$project1")" >>"$out"
  echo "xlogo $($timer mapped xlogo)" >>"$out"
done
python3 - "$out" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
def median(name, col):
    return statistics.median(float(r[col]) for r in rows if r[0] == name)
p_ms, x_ms = median('project1', 1), median('xlogo', 1)
p_kb, x_kb = median('project1', 2), median('xlogo', 2)
n = sum(1 for r in rows if r[0] == 'xlogo')
print(f'{n} runs each, medians')
print(f'launch to screen: Project1 {p_ms:.1f} ms, xlogo {x_ms:.1f} ms, ratio {p_ms / x_ms:.2f}')
print(f'peak memory:      Project1 {p_kb:.0f} kB, xlogo {x_kb:.0f} kB, ratio {p_kb / x_kb:.2f}')
PY
rm -f "$out"
