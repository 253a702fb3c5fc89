#!/usr/bin/env bash
# Launch time and peak memory of Project1 beside xlogo's, in one Xvfb:
#   bench/launch_bench.sh [ROUNDS] [NAME=PROGRAM ...]     (after a build of the default preset)
# Each program is timed from its launch to its finished picture (launch_timer.cpp says how).
# Every round runs each program once, in a shuffled order, so that the machine's changing load
# falls on all alike; the figure of each program is the median over the rounds of its time over
# xlogo's in the same round, with the interquartile range. As root every round runs each program
# twice, once at real-time priority (the timer, the program and the X server; the shared
# machine's other work then waits instead) and once without. NAME=PROGRAM adds a program, such
# as an older build to compare with (before=/tmp/Project1.old).
# The server takes a free display, or $MBT_XVFB_DISPLAY (such as :5).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-41}
shift || true
timer=build/default/bench/launch_timer
[ -x "$timer" ] || { echo "needs $timer: build the default preset (with libxdamage-dev)"; exit 1; }
command -v xlogo >/dev/null || { echo "needs xlogo (x11-apps)"; exit 1; }
. scripts/xvfb.sh
start_xvfb ${MBT_XVFB_DISPLAY:+"$MBT_XVFB_DISPLAY"} -screen 0 1024x768x24
trap 'kill $xvfb_pid' EXIT

python3 - "$rounds" "$timer" "$xvfb_pid" Project1=build/default/Project1 xlogo=xlogo "$@" <<'PY'
import os, random, statistics, subprocess, sys

rounds, timer, server = int(sys.argv[1]), sys.argv[2], sys.argv[3]
programs = dict(arg.split('=', 1) for arg in sys.argv[4:])
modes = ['plain']
if os.geteuid() == 0 and subprocess.run(['chrt', '-f', '1', 'true']).returncode == 0:
    modes.insert(0, 'realtime')

def run(name, mode):
    realtime = mode == 'realtime'
    subprocess.run(['chrt', '-f', '-p', '11', server] if realtime else
                   ['chrt', '-o', '-p', '0', server], check=True, capture_output=True)
    out = subprocess.run([timer] + (['--realtime'] if realtime else []) + [programs[name]],
                         check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), int(out[1])

times = {(n, m): [] for n in programs for m in modes}
peaks = {n: [] for n in programs}
for _ in range(rounds):
    order = [(n, m) for n in programs for m in modes]
    random.shuffle(order)
    for name, mode in order:
        ms, kb = run(name, mode)
        times[name, mode].append(ms)
        peaks[name].append(kb)

def quartiles(values):
    q1, q2, q3 = statistics.quantiles(values, n=4, method='inclusive')
    return q2, q1, q3

print(f'{rounds} rounds, each program once a round in each mode, in a shuffled order')
print(f'{"mode":9} {"program":12} {"median ms":>9}  {"x xlogo (IQR)":17} {"peak RSS":>9}  x xlogo')
xlogo_kb = statistics.median(peaks['xlogo'])
for mode in modes:
    base = times['xlogo', mode]
    for name in programs:
        ratio = quartiles([a / b for a, b in zip(times[name, mode], base)])
        kb = statistics.median(peaks[name])
        print(f'{mode:9} {name:12} {statistics.median(times[name, mode]):9.2f}  '
              f'{ratio[0]:.2f} ({ratio[1]:.2f}-{ratio[2]:.2f})  {kb / 1024:7.1f} MB  {kb / xlogo_kb:.2f}')
PY
