#!/usr/bin/env bash
# Builds everything and runs every test: the native build, the same tests under ASan and UBSan,
# a bounded fuzzing run, and the Windows programs under Wine. At the end it prints how long each
# step took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# step NAME: starts the next step, noting how long the one before took.
times=()
step_name=""
step_t0=$SECONDS
step() {
  [ -z "$step_name" ] || times+=("$step_name: $((SECONDS - step_t0)) s")
  step_name=$1
  step_t0=$SECONDS
  [ -z "$1" ] || echo "== $1"
}
corpus=""
finish() {
  [ -z "$corpus" ] || rm -rf "$corpus"
  step ""
  printf '%s\n' "== the steps took, on $jobs cores:" "${times[@]}"
}
trap finish EXIT

step "the packages the tests need"
bash scripts/deps.sh build headless test
# No workflow presets: they need presets version 6 (CMake 3.25), above the build's floor of 3.21.

step "native build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"

# MBT_SANITIZE_LABELS, a CTest label expression, runs only those tests under the sanitizers (the
# release matrix's other releases run the in-process ones there); unset, every test.
step "tests under AddressSanitizer and UndefinedBehaviorSanitizer${MBT_SANITIZE_LABELS:+ (labels $MBT_SANITIZE_LABELS)}"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs" ${MBT_SANITIZE_LABELS:+-L "$MBT_SANITIZE_LABELS"}

step "fuzzing for ${FUZZ_SECONDS:=60} s"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
corpus=$(mktemp -d)
build/fuzz/fuzz/report_fuzz -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
  "$corpus" build/fuzz/fuzz/corpus 2>&1 | tail -n 12
echo "fuzzing: no crash and no sanitizer report in $FUZZ_SECONDS s"

step "the Windows programs, cross-built, under Wine"
bash tests/wine/run.sh
