#!/usr/bin/env bash
# Every setting checked when the build is configured: a bad value is one line that names it and
# what it takes, and the configure fails; a good one configures.
#   configure_checks.sh SOURCE_DIR
set -u
src=$1
. "$src/tests/lib/check.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# configure NAME -DSETTING=VALUE...: prints the configure's status and its error's message,
# the lines CMake wraps it in joined again.
configure() {
  local out status
  out=$(cmake -S "$src" -B "$tmp/$1" -DMBT_TESTS=OFF "${@:2}" 2>&1 >/dev/null)
  status=$?
  echo "status $status: $(awk '/^CMake Error/ { on = 1; next } on && (/^Call Stack/ || /^$/ && text != "") { exit }
                               on && NF { sub(/^ +/, ""); text = text (text == "" ? "" : " ") $0 }
                               END { gsub(/  +/, " ", text); print text }' <<<"$out")"
}

while IFS='|' read -r name setting want; do
  check_is "$name" "$(configure "$name" "$setting")" "$want"
done <<'ROWS'
backend wayland|-DMBT_BACKEND=wayland|status 1: MBT_BACKEND is 'wayland': it takes x11 (X11, with Wayland beside it unless MBT_WAYLAND=OFF), win32, or none
backend win32 without the toolchain|-DMBT_BACKEND=win32|status 1: MBT_BACKEND=win32 builds for Windows: configure with the toolchain file cmake/mingw-w64-i686.cmake (the windows preset)
app id with capitals|-DMBT_APP_ID=org.Example.App|status 1: MBT_APP_ID is 'org.Example.App': it takes a reverse-DNS ID in lower case (letters, digits, _), e.g. org.example.motherboard_test
app id of one part|-DMBT_APP_ID=motherboard|status 1: MBT_APP_ID is 'motherboard': it takes a reverse-DNS ID in lower case (letters, digits, _), e.g. org.example.motherboard_test
app id with a dash|-DMBT_APP_ID=org.example.motherboard-test|status 1: MBT_APP_ID is 'org.example.motherboard-test': it takes a reverse-DNS ID in lower case (letters, digits, _), e.g. org.example.motherboard_test
maintainer with no address|-DMBT_MAINTAINER=Someone|status 1: MBT_MAINTAINER is 'Someone': it takes "Name <address>"
home page not a URL|-DMBT_HOMEPAGE=example.org|status 1: MBT_HOMEPAGE is 'example.org': it takes an http(s) URL ending in /, or nothing
home page not ending in /|-DMBT_HOMEPAGE=https://example.org|status 1: MBT_HOMEPAGE is 'https://example.org': it takes an http(s) URL ending in /, or nothing
a packager's settings|-DMBT_APP_ID=org.example.motherboard_test|status 0: 
ROWS
summary
