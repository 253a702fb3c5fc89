#!/usr/bin/env bash
# Builds everything and runs every test: the native build, the same tests under ASan and UBSan,
# a bounded fuzzing run, and the Windows programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build headless test
jobs=$(nproc)
# No workflow presets: they need presets version 6 (CMake 3.25), above the build's floor of 3.21.

echo "== native build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs"

echo "== fuzzing for ${FUZZ_SECONDS:=60} s"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
corpus=$(mktemp -d); trap 'rm -rf "$corpus"' EXIT
build/fuzz/fuzz/report_fuzz -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
  "$corpus" build/fuzz/fuzz/corpus 2>&1 | tail -n 12
echo "fuzzing: no crash and no sanitizer report in $FUZZ_SECONDS s"

echo "== the Windows programs, cross-built, under Wine"
bash tests/wine/run.sh
