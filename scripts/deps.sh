#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that the named jobs need, asking apt only for what is
# missing. Jobs: build (the programs), headless (showing the window with no display), test.
set -euo pipefail

packages=()
for job in "$@"; do
  case $job in
    build) packages+=(cmake g++ make pkg-config libx11-dev libfontconfig-dev libfreetype-dev
                      fonts-dejavu-core) ;;
    headless) packages+=(xvfb xauth x11-utils xdotool imagemagick) ;;
    test) packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang cpuid util-linux python3
                     x11-xserver-utils openbox wmctrl x11-apps desktop-file-utils dpkg-dev file checksec xclip) ;;
    *) echo "deps.sh: unknown job '$job'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
# libFuzzer's runtime: its package name differs between releases; the metapackage is enough.
if [[ " $* " == *" test "* ]] && ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  missing+=(libclang-rt-dev)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
