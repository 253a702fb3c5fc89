#!/usr/bin/env bash
# Builds the programs and opens the report window. Where there is no display, the window opens
# in a virtual X server instead: its screenshot is saved, and the report is printed as text.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target Project1 cpureport

if [ -n "${DISPLAY:-}" ] && { ! command -v xdpyinfo >/dev/null || xdpyinfo >/dev/null 2>&1; }; then
  exec build/default/Project1
fi

bash scripts/deps.sh headless
for n in $(seq 90 130); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $project1 $xvfb 2>/dev/null || true' EXIT
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
build/default/Project1 &
project1=$!
window=$(xdotool search --sync --onlyvisible --pid "$project1" --classname Project1 | head -1)
shot=$PWD/build/Project1-screenshot.png
sleep 0.3
import -window "$window" "$shot"
echo "No display here: Project1 ran in a virtual X server; its window is in $shot"
echo
build/default/cpureport/cpureport
