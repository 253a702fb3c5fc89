#!/usr/bin/env bash
# Builds the programs and opens the report window. Where there is no display, the window opens
# in a virtual X server instead (on a free display, or on $MBT_XVFB_DISPLAY such as :5): its
# screenshot is saved, and the report is printed as text.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target Project1 cpureport

if [ -n "${DISPLAY:-}" ] && { ! command -v xdpyinfo >/dev/null || xdpyinfo >/dev/null 2>&1; }; then
  exec build/default/Project1
fi

bash scripts/deps.sh headless
project1=
. scripts/xvfb.sh
start_xvfb ${MBT_XVFB_DISPLAY:+"$MBT_XVFB_DISPLAY"} -screen 0 800x600x24
trap 'kill $project1 $xvfb_pid 2>/dev/null || true' EXIT
build/default/Project1 &
project1=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$project1" --classname Project1 |
  head -1)
[ -n "$window" ] || { echo "run.sh: Project1 did not open its window" >&2; exit 1; }
shot=$PWD/build/Project1-screenshot.png
sleep 0.3
import -window "$window" "$shot"
echo "No display here: Project1 ran in a virtual X server; its window is in $shot"
echo
build/default/cpureport/cpureport
