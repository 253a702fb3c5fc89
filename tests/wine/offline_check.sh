#!/usr/bin/env bash
# The Windows build with the network cut off (a network namespace of its own, `unshare -n`, as
# root) and no copy of mingw-w64's sources given, or an empty folder: the build ends with one
# line saying what to do. (The builds given each kind of copy are the two builds of
# reproducible_check.sh, which compares them with each other and with the build with the
# network.)
#   offline_check.sh SOURCE
set -u
source=$(cd "$1" && pwd)
. "$source/tests/lib/check.sh"
if [ "$(id -u)" != 0 ] || ! unshare -n true 2>/dev/null; then
  echo "SKIP: cutting the network off (unshare -n) needs root"
  exit 77
fi
tmp=$(mktemp -d)
# MBT_KEEP=1 keeps the build folders and their logs, for a look at a failure.
if [ -n "${MBT_KEEP:-}" ]; then echo "kept: $tmp"; else trap 'rm -rf "$tmp"' EXIT; fi
jobs=${MBT_JOBS:-$(nproc)}

mkdir -p "$tmp/empty" "$tmp/no-cache"

# offline NAME SOURCE_DIR: configures (the windows-release preset) and builds both programs into
# $tmp/NAME with no network, MBT_MINGW_SOURCE_DIR=SOURCE_DIR (empty: the default, the fetch
# step's cache, which is empty here); the output in $tmp/NAME.log.
offline() {
  local name=$1 dir=$2
  XDG_CACHE_HOME=$tmp/no-cache unshare -n bash -c '
    cd "$1" && cmake --preset windows-release -B "$2" -DMBT_MINGW_SOURCE_DIR="$3" &&
      cmake --build "$2" -j"$4" --target Project1 cpureport' _ \
    "$source" "$tmp/$name" "$dir" "$jobs" >"$tmp/$name.log" 2>&1
}
# ours NAME: the lines of the build's own scripts in its output.
ours() { grep -E '^(i586-runtime|fetch-mingw-sources):' "$tmp/$1.log"; }

# No sources at all: the build fails, and one line says what to do.
# name           MBT_MINGW_SOURCE_DIR  what the one line must name
while read -r name dir want; do
  [ "$dir" = - ] && dir=""
  check_not "$name: the build with no network fails" offline "$name" "$dir"
  check_is "$name: lines of ours" "$(ours "$name" | wc -l)" 1
  check_grep "$name: the line says $want" "$(ours "$name")" -F -- "$want"
done <<EOF
no-source-dir  -            -DMBT_MINGW_SOURCE_DIR=DIR
empty-dir      $tmp/empty   holds no sources
EOF
summary
