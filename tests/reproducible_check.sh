#!/usr/bin/env bash
# Reproducible builds, as Debian checks them: the commit checked out in SOURCE, built twice in
# two fresh folders under different paths, gives the same bytes.
#   reproducible_check.sh SOURCE linux     Project1, cpureport and both .deb packages
#   reproducible_check.sh SOURCE windows [CACHE BUILT]
#                                          Project1.exe and cpureport.exe, stripped and not, and
#                                          the release's files (the target release): the zip,
#                                          the source tarball and SHA256SUMS
# Only the programs and the packages are built (no tests), with SOURCE_DATE_EPOCH unset, so
# that the build takes its time stamp from the commit itself. Given CACHE (the
# fetch-mingw-sources step's folder: the .dsc, the tarballs and the unpacked tree) and BUILT (a
# build tree of the same commit), the two Windows builds are also the builds with the network cut
# off (as root, `unshare -n`): the first given mingw-w64's sources as the unpacked tree, the
# second as the .dsc and its tarballs, as someone would carry them over; and their programs must
# be BUILT's, built with the network.
set -u
source=$(cd "$1" && pwd) kind=$2 cache=${3:-} built=${4:-}
. "$source/tests/lib/check.sh"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
unset SOURCE_DATE_EPOCH
jobs=${MBT_JOBS:-2}

# The sources each Windows build is given (none: the fetch step's cache, as a user builds), and
# the command prefix that cuts its network off.
first_sources="" second_sources="" offline=()
if [ "$kind" = windows ] && [ -n "$cache" ]; then
  if [ "$(id -u)" != 0 ] || ! unshare -n true 2>/dev/null; then
    echo "SKIP: the builds with no network: cutting the network off (unshare -n) needs root"
  elif [ ! -d "$cache" ]; then
    fail "no fetched sources in $cache"
  else
    mkdir -p "$tmp/dsc" "$tmp/no-cache"
    first_sources=$(dirname "$(ls -d "$cache"/mingw-w64*/mingw-w64-crt | head -n1)")
    second_sources=$first_sources
    # (Where the mirror served only the upstream tarball, the fetch step kept no .dsc.)
    if ls "$cache"/*.dsc >/dev/null 2>&1; then
      cp "$cache"/*.dsc "$cache"/*.tar.* "$tmp/dsc/" && second_sources=$tmp/dsc
    else
      echo "SKIP: the build from the .dsc and its tarballs: $cache holds no .dsc"
    fi
    offline=(env XDG_CACHE_HOME="$tmp/no-cache" unshare -n)
  fi
fi

# copy DIR: the commit (a clone), or where there is no git the tree as it is, without builds.
copy() {
  mkdir -p "$(dirname "$1")"
  if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git clone --quiet --shared "$source" "$1"
  else
    mkdir -p "$1" && tar -C "$source" --exclude=./build -c . | tar -C "$1" -x
  fi
}

# build DIR [MINGW_SOURCES]: the programs (and on Linux the packages) in DIR/build, with the
# commit's own presets (linux-release, windows-release) and that folder instead of theirs; on
# Windows given MINGW_SOURCES, with no network.
build() {
  local dir=$1 sources=${2:-}
  case $kind in
    linux)
      (cd "$dir" && cmake --preset linux-release -B "$dir/build" >/dev/null) &&
        cmake --build "$dir/build" -j"$jobs" >/dev/null &&
        (cd "$dir/build" && cpack >/dev/null) ;;
    windows)
      "${offline[@]}" bash -c 'cd "$1" && cmake --preset windows-release -B "$1/build" \
          ${2:+-DMBT_MINGW_SOURCE_DIR="$2"} >/dev/null && cmake --build "$1/build" -j"$3" \
          --target release >/dev/null' _ "$dir" "$sources" "$jobs" >"$dir.log" 2>&1 ||
        { tail -n 5 "$dir.log"; return 1; } ;;
    *) echo "usage: reproducible_check.sh SOURCE linux|windows" >&2; exit 2 ;;
  esac
}

# The second folder is deeper and named otherwise, so that a build path anywhere would show.
first=$tmp/one/src second=$tmp/second-build/of/the-same-commit
copy "$first" && copy "$second" || { fail "cannot copy $source"; summary; exit 1; }
if [ ${#offline[@]} -gt 0 ]; then
  check "first build, with no network, from mingw-w64's unpacked tree" build "$first" "$first_sources"
  check "second build, with no network, from its .dsc" build "$second" "$second_sources"
else
  check "first build" build "$first"
  check "second build" build "$second"
fi

case $kind in
  linux) files=(Project1 cpureport/cpureport)
    for deb in "$first"/build/*.deb; do files+=("$(basename "$deb")"); done
    check_eq "two packages" ${#files[@]} 4 ;;
  windows) files=(Project1.exe cpureport/cpureport.exe symbols/Project1.exe
                  cpureport/symbols/cpureport.exe release/SHA256SUMS)
    for archive in "$first"/build/release/*.zip "$first"/build/release/*.tar.xz; do
      files+=("release/$(basename "$archive")")
    done
    check_eq "the zip, the tarball and their sums" ${#files[@]} 7 ;;
esac
for file in "${files[@]}"; do
  check "$file is the same in both builds" cmp "$first/build/$file" "$second/build/$file"
  check_not "$file names no build folder" grep -c -a -e "$first" -e "$second" "$first/build/$file"
done

# Built with no network, the programs are those built with it, where BUILT is of the commit as
# it is (nothing changed since).
if [ ${#offline[@]} -gt 0 ] && [ -n "$built" ]; then
  if git -C "$source" diff --quiet HEAD 2>/dev/null; then
    for exe in Project1.exe cpureport/cpureport.exe; do
      check "$exe with no network is the one built with it" cmp "$first/build/$exe" "$built/$exe"
    done
  else
    echo "SKIP: the builds with no network against $built: the tree has changes not committed"
  fi
fi

# The one time stamp is the commit's: the PE header's, and every file's in the packages.
epoch=$(git -C "$first" log -1 --format=%ct 2>/dev/null)
pe_time() { python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(); pe = struct.unpack_from("<I", d, 0x3C)[0]
print(struct.unpack_from("<I", d, pe + 8)[0])' "$1"; }
deb_times() { dpkg-deb --fsys-tarfile "$1" | tar -t -v --full-time --utc | awk '{print $4 "T" $5}' | sort -u; }
if [ -n "$epoch" ]; then
  for file in "${files[@]}"; do
    case $file in
      *.exe) check_eq "$file: stamped with the commit's time" "$(pe_time "$first/build/$file")" "$epoch" ;;
      *.deb) check_eq "$file: every file of the commit's time" \
               "$(deb_times "$first/build/$file")" "$(date -u -d "@$epoch" +%FT%T)" ;;
    esac
  done
fi
summary
