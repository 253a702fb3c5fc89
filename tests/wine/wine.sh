#!/usr/bin/env bash
# Runs a Windows program under 32-bit Wine, set up as the tests set it up:
#   bash tests/wine/wine.sh build/windows/Project1.exe
#   bash tests/wine/wine.sh build/windows/cpureport/cpureport.exe --fields
# once `bash scripts/deps.sh build wine` has installed Wine and
# `cmake --preset windows && cmake --build --preset windows` has built the programs.
set -u
[ $# -gt 0 ] || { echo "usage: wine.sh PROGRAM.exe [ARGUMENTS]" >&2; exit 2; }
. "$(dirname "$0")/env.sh" || exit 1
wine_prefix || exit 1
exec wine "$@"
