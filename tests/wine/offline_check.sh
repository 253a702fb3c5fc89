#!/usr/bin/env bash
# The Windows build with the network cut off (a network namespace of its own, `unshare -n`, as
# root): configured and built from SOURCE into fresh folders, once for each way of giving it
# mingw-w64's sources; with none, the build ends with one line saying what to do.
#   offline_check.sh SOURCE CACHE BUILT
# CACHE is the fetch-mingw-sources step's folder (the .dsc, the tarballs and the unpacked tree),
# BUILT a build tree of the same sources, whose programs the offline ones must equal.
set -u
source=$(cd "$1" && pwd) cache=$2 built=$3
. "$source/tests/lib/check.sh"
if [ "$(id -u)" != 0 ] || ! unshare -n true 2>/dev/null; then
  echo "SKIP: cutting the network off (unshare -n) needs root"
  exit 77
fi
[ -d "$cache" ] || { fail "no fetched sources in $cache"; summary; exit 1; }
tmp=$(mktemp -d)
# MBT_KEEP=1 keeps the build folders and their logs, for a look at a failure.
if [ -n "${MBT_KEEP:-}" ]; then echo "kept: $tmp"; else trap 'rm -rf "$tmp"' EXIT; fi
jobs=${MBT_JOBS:-$(nproc)}

# The .dsc and its tarballs alone, as someone would carry them over.
mkdir -p "$tmp/dsc" "$tmp/empty" "$tmp/no-cache"
tree=$(dirname "$(ls -d "$cache"/mingw-w64*/mingw-w64-crt | head -n1)")
dsc_row="dsc-tarballs $tmp/dsc"
# (Where the mirror served only the upstream tarball, the fetch step kept no .dsc.)
if ls "$cache"/*.dsc >/dev/null 2>&1; then
  cp "$cache"/*.dsc "$cache"/*.tar.* "$tmp/dsc/"
else
  echo "SKIP: dsc-tarballs: $cache holds no .dsc"
  dsc_row=""
fi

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

# name           MBT_MINGW_SOURCE_DIR
while read -r name dir; do
  [ -n "$name" ] || continue
  start=$(date +%s)
  if offline "$name" "$dir"; then
    pass
    echo "$name: configured and built with no network in $(($(date +%s) - start)) s"
    for exe in Project1.exe cpureport/cpureport.exe; do
      check "$name: $exe is the online build's" cmp "$tmp/$name/$exe" "$built/$exe"
    done
  else
    fail "$name: the build with no network failed: $(tail -n 5 "$tmp/$name.log")"
  fi
done <<EOF
unpacked-tree  $tree
$dsc_row
EOF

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
