#!/usr/bin/env bash
# Project1 where fontconfig knows no font at all: one line naming the font that failed, not the
# form definition, and status 1.
#   no_fonts.sh PROJECT1
set -u
project1=$1
for tool in Xvfb xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
. "$(dirname "$0")/../lib/xtest.sh"

mkdir "$xt_tmp/cache"
cat >"$xt_tmp/fonts.conf" <<XML
<?xml version="1.0"?>
<fontconfig><dir>/nonexistent</dir><cachedir>$xt_tmp/cache</cachedir></fontconfig>
XML

xt_start_x || exit 1
FONTCONFIG_FILE="$xt_tmp/fonts.conf" timeout 10 "$project1" >"$xt_tmp/out" 2>"$xt_tmp/err"
status=$?
check "status 1" test "$status" = 1
check "nothing on stdout" test ! -s "$xt_tmp/out"
check "one line naming the font" test "$(cat "$xt_tmp/err")" = "Project1: fontconfig finds no font for Tahoma"
summary
