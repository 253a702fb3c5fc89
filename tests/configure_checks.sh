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
check_is "time stamp not a number" "$(SOURCE_DATE_EPOCH=yesterday configure stamp)" \
  "status 1: No time stamp for the build: SOURCE_DATE_EPOCH is 'yesterday'; set it to the seconds since 1970"

# The time stamp is taken by each build, never kept from the configure: in a repository of this
# tree's files, a new commit is the new stamp at the next build with no configure in between,
# and SOURCE_DATE_EPOCH in the build's environment wins.
# stamp_after_build [VAR=VALUE...]: builds the stamp in the copy's build tree and prints it, and
# "configured again" if the build ran the configure.
stamp_after_build() {
  local log
  log=$(env "$@" cmake --build "$tmp/copy-build" --target mbt_epoch 2>&1)
  cat "$tmp/copy-build/source_date_epoch"
  if grep -q "Configuring done" <<<"$log"; then echo "configured again"; fi
}
commit_at() {
  GIT_COMMITTER_DATE=@$1 git -C "$tmp/copy" -c user.name=test -c user.email=test@invalid \
    commit -q --allow-empty -m "at $1"
}
if ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  echo "SKIP: the time stamp at build time: $src is not a git checkout"
else
  unset SOURCE_DATE_EPOCH
  mkdir "$tmp/copy"
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    tar -C "$src" --null -T - -cf - | tar -C "$tmp/copy" -xf -
  git -C "$tmp/copy" init -q && git -C "$tmp/copy" add -A && commit_at 1690000000
  cmake -S "$tmp/copy" -B "$tmp/copy-build" -DMBT_BACKEND=none -DMBT_TESTS=OFF >/dev/null ||
    fail "the time stamp at build time: the copy does not configure"
  check_is "the commit's stamp" "$(stamp_after_build)" 1690000000
  commit_at 1700000000
  check_is "a new commit: its stamp at the next build, no configure" "$(stamp_after_build)" \
    1700000000
  check_is "SOURCE_DATE_EPOCH at build time" "$(stamp_after_build SOURCE_DATE_EPOCH=1600000000)" \
    1600000000
fi
summary
