#!/usr/bin/env bash
# Reproducible builds, as Debian checks them: the commit checked out in SOURCE, built twice in
# two fresh folders under different paths, gives the same bytes.
#   reproducible_check.sh SOURCE linux     Project1, cpureport and both .deb packages
#   reproducible_check.sh SOURCE windows   Project1.exe and cpureport.exe, stripped and not, and
#                                          the release's files (the target release): the zip,
#                                          the source tarball and SHA256SUMS
# Only the programs and the packages are built (no tests), with SOURCE_DATE_EPOCH unset, so
# that the build takes its time stamp from the commit itself.
set -u
source=$(cd "$1" && pwd) kind=$2
. "$source/tests/lib/check.sh"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
unset SOURCE_DATE_EPOCH
jobs=${MBT_JOBS:-2}

# copy DIR: the commit (a clone), or where there is no git the tree as it is, without builds.
copy() {
  mkdir -p "$(dirname "$1")"
  if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git clone --quiet --shared "$source" "$1"
  else
    mkdir -p "$1" && tar -C "$source" --exclude=./build -c . | tar -C "$1" -x
  fi
}

# build DIR: the programs (and on Linux the packages) in DIR/build, with the commit's own presets
# (linux-release, windows-release) and that folder instead of theirs.
build() {
  local dir=$1
  case $kind in
    linux)
      (cd "$dir" && cmake --preset linux-release -B "$dir/build" >/dev/null) &&
        cmake --build "$dir/build" -j"$jobs" >/dev/null &&
        (cd "$dir/build" && cpack >/dev/null) ;;
    windows)
      (cd "$dir" && cmake --preset windows-release -B "$dir/build" >/dev/null) &&
        cmake --build "$dir/build" -j"$jobs" --target release >/dev/null ;;
    *) echo "usage: reproducible_check.sh SOURCE linux|windows" >&2; exit 2 ;;
  esac
}

# The second folder is deeper and named otherwise, so that a build path anywhere would show.
first=$tmp/one/src second=$tmp/second-build/of/the-same-commit
copy "$first" && copy "$second" || { fail "cannot copy $source"; summary; exit 1; }
check "first build" build "$first"
check "second build" build "$second"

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
