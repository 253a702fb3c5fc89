#!/usr/bin/env bash
# Project1's window with the fonts a user may have, in a real X server: Wine's Tahoma at 96, 120,
# 144 and 192 pixels per inch (the sizes the Windows program has under Wine), other faces that
# fontconfig offers or is told to substitute, and no font at all. Each setup is a fontconfig
# configuration of the test's own; PROJECT1_FONT_DIR says where a Tahoma is, or that there is none.
# The window runs on a recorded processor (Project1_replayed), its pictures drawn of the same one.
#   font_checks.sh PROJECT1_REPLAYED RENDER_REPORT DATA_DIR
set -u
project1=$1 render=$2 data=$3
. "$(dirname "$0")/../lib/check.sh"
require_tool Xvfb xdotool xwininfo xrdb import openbox wmctrl python3
[ -r /usr/share/wine/fonts/tahoma.ttf ] || { echo "SKIP: needs fonts-wine"; exit 77; }
here=$(dirname "$0")
. "$here/../lib/xtest.sh"
tmp=$xt_tmp
mine=()  # what this script started, ended at the end of each case
dump=$data/intel-pentium4-northwood.txt
export PROJECT1_TEST_DUMP=$dump
title=$xt_title

# fonts_conf NAME [DIR...] [-- ALIAS-FAMILY FACE]: a configuration with those font folders only.
fonts_conf() {
  local name=$1; shift
  local conf=$tmp/$name.conf
  {
    echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd"><fontconfig>'
    echo "<cachedir>$tmp/cache</cachedir>"
    while [ $# -gt 0 ] && [ "$1" != -- ]; do echo "<dir>$1</dir>"; shift; done
    [ "${1:-}" = -- ] && echo "<alias binding=\"same\"><family>$2</family><prefer><family>$3</family></prefer></alias>"
    echo '</fontconfig>'
  } >"$conf"
  echo "$conf"
}
# only FACE-FILE: a folder holding that one font.
only() {
  local dir
  dir=$tmp/only-$(basename "$1")
  mkdir -p "$dir" && ln -sf "$1" "$dir/" && echo "$dir"
}
mkdir -p "$tmp/none"
wine_fonts=/usr/share/wine/fonts
liberation=$(only /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf)
dejavu=$(only /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)

# start FONTCONFIG_FILE FONT_DIR: Project1 in that setup; sets $pid and $win.
start() {
  xt_launch FONTCONFIG_FILE="$1" PROJECT1_FONT_DIR="$2" "$project1"
  local started=$?
  mine+=("$pid")
  [ $started = 0 ] || fail "no window"
  return $started
}
stop() { kill "${mine[@]}" 2>/dev/null; wait "${mine[@]}" 2>/dev/null; mine=(); }
# render NAME PPI FONTCONFIG_FILE FONT_DIR: the picture Project1 draws in that setup.
render() {
  FONTCONFIG_FILE=$3 PROJECT1_FONT_DIR=$4 "$render" "$2" "$tmp/$1.ppm" "$dump" ||
    fail "render_report $1 failed"
}

xt_start_x -screen 0 1600x1280x24 || exit 1  # room for the window at 192 ppi
tahoma=$(fonts_conf tahoma)  # no fonts of fontconfig's: Tahoma comes from Wine's folder

# --- Wine's Tahoma: the window as large as the Windows program's under Wine, its picture the
# one drawn with no window.
while read -r ppi size; do
  echo "Xft.dpi: $ppi" | xrdb -merge
  render "tahoma$ppi" "$ppi" "$tahoma" "$wine_fonts"
  if start "$tahoma" "$wine_fonts"; then
    check_eq "$ppi ppi: client size" "$(xt_client_size "$win")" "$size"
    xt_shot "$win" "$tmp/shot$ppi.ppm"
    check "$ppi ppi: screenshot is the picture" xt_ppm same "$tmp/shot$ppi.ppm" "$tmp/tahoma$ppi.ppm"
  fi
  stop
done <<SIZES
96 $window_width $window_height
120 738 706
144 911 872
192 1171 1122
SIZES
xrdb -remove

# --- Other faces at 96 pixels per inch: the designed window whatever the face measures, and the
# picture drawn in the face the setup gives.
render tahoma 96 "$tahoma" "$wine_fonts"
liberation_only=$(fonts_conf liberation "$liberation")
render liberation 96 "$liberation_only" "$tmp/none"
check_not "Liberation Sans draws another picture than Tahoma" \
  cmp -s "$tmp/liberation.ppm" "$tmp/tahoma.ppm"
while read -r name conf fontdir; do
  render "$name" 96 "$conf" "$fontdir"
  if start "$conf" "$fontdir"; then
    check_eq "$name: client size" "$(xt_client_size "$win")" "$window_width $window_height"
    check_file "$name: nothing on stderr" ! -s "$tmp/p1.err"
    xt_shot "$win" "$tmp/$name.shot.ppm"
    check "$name: screenshot is the picture" xt_ppm same "$tmp/$name.shot.ppm" "$tmp/$name.ppm"
  fi
  stop
done <<SETUPS
liberation-only $liberation_only $tmp/none
math-font-only $(fonts_conf stix "$(only /usr/share/fonts/opentype/stix/STIXGeneral-Regular.otf)") $tmp/none
SETUPS
# A substitute the configuration names wins over Wine's Tahoma, for either name.
for family in "MS Shell Dlg 2" Tahoma; do
  conf=$(fonts_conf "${family// /}" "$dejavu" "$liberation" -- "$family" "Liberation Sans")
  render substitute 96 "$conf" "$wine_fonts"
  check "a substitute for $family wins" cmp "$tmp/substitute.ppm" "$tmp/liberation.ppm"
done

# --- No font at all: the window opens with its blue picture; the text that could not be drawn
# is the show handler's failure, which the message box cannot show either: one line on stderr.
xt_start_openbox || fail "openbox did not start"
mine+=("$xt_wm_pid")
if start "$(fonts_conf none)" "$tmp/none"; then
  check_eq "no font: client size" "$(xt_client_size "$win")" "$window_width $window_height"
  xt_shot "$win" "$tmp/none.ppm"
  check "no font: blue picture" xt_ppm fill "$tmp/none.ppm" 0 0 "$window_width" "$window_height" "$window_blue"
  check_eq "no font: no message box" "$(xt_visible --name '^Project1$')" ""
  check_eq "no font: one line on stderr" "$(wc -l <"$tmp/p1.err")" 1
  check_grep "no font: says so" "$(cat "$tmp/p1.err")" "^Project1: no font for the text"
  wmctrl -i -c "$win"
  xt_wait_exit "$pid" 10
  check_eq "no font: closing ends with status 0" "$xt_status" 0
fi
stop

summary
