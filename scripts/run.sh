#!/usr/bin/env bash
# Builds the programs and shows this processor's report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake --preset default -DMBT_TESTS=OFF -DMBT_BENCHMARKS=OFF >/dev/null
cmake --build --preset default -j"$(nproc)"
build/default/cpureport/cpureport
