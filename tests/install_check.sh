#!/usr/bin/env bash
# What `cmake --install` lays down, and the .deb that CPack builds from it.
#   install_check.sh BUILD_DIR
set -u
build=$1
. "$(dirname "$0")/lib/check.sh"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
desktop=$tmp/usr/share/applications/project1.desktop
check "Project1 in bin" test -x "$tmp/usr/bin/Project1"
check "cpureport in bin" test -x "$tmp/usr/bin/cpureport"
check "desktop entry valid" desktop-file-validate "$desktop"
check "StartupWMClass is the WM_CLASS" grep -qx "StartupWMClass=Project1" "$desktop"
check "desktop entry runs Project1" grep -qx "Exec=Project1" "$desktop"
check "icon in the hicolor theme" grep -q "PNG image data, 32 x 32" <(file "$tmp/usr/share/icons/hicolor/32x32/apps/project1.png")
check "installed cpureport runs" "$tmp/usr/bin/cpureport" --help

(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/deb" >/dev/null 2>&1)
deb=$(ls "$tmp"/deb/*.deb 2>/dev/null | head -1)
check "cpack builds a .deb" test -n "$deb"
if [ -n "$deb" ]; then
  contents=$(dpkg-deb -c "$deb")
  for path in ./usr/bin/Project1 ./usr/bin/cpureport ./usr/share/applications/project1.desktop \
      ./usr/share/icons/hicolor/32x32/apps/project1.png; do
    check "deb holds $path" grep -q " $path\$" <<<"$contents"
  done
  dpkg-deb -x "$deb" "$tmp/unpacked"
  for program in Project1 cpureport; do
    check "deb's $program is stripped" grep -q ", stripped" <(file "$tmp/unpacked/usr/bin/$program")
  done
  check "deb depends on libX11" grep -q "libx11" <(dpkg-deb -f "$deb" Depends)
  check "deb depends on Wine's fonts (Tahoma)" grep -q "fonts-wine" <(dpkg-deb -f "$deb" Depends)
fi
summary
