#!/usr/bin/env bash
# The Windows programs: built with the windows preset, checked statically (what Wine cannot
# tell: the XP loader's needs, any-i686 code, the resources), then run under real 32-bit Wine in
# a real X server: cpureport.exe against the recorded processors and against the Linux
# cpureport, the picture drawn by GDI read pixel by pixel, and Project1.exe's window and its copy
# keys.
#   bash tests/wine/run.sh
# As root on a fresh Debian 12 it first installs what it needs. Where this machine cannot run
# 32-bit programs itself, Wine runs under qemu-user (see qemu_noreplace.c).
set -u
cd "$(dirname "$0")/../.."
root=$PWD
here=$root/tests/wine
build=$root/build/windows
host_build=$root/build/wine-host

packages=(cmake make gcc g++ g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386
          fonts-wine python3 python3-pefile xvfb xauth x11-utils xdotool imagemagick openbox wmctrl
          util-linux qemu-user-static)

install_missing() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || { echo "run.sh: missing ${missing[*]} (run as root to install)"; exit 1; }
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  echo "Installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# 32-bit ELF programs (Wine's own) run natively, or through qemu-user registered with binfmt_misc.
# qemu-user needs two things of Wine's: no reservation of the whole 4 GiB guest space, and
# MAP_FIXED_NOREPLACE honoured (the preloaded shim).
setup_32bit() {
  if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || { echo "run.sh: 32-bit programs do not run here (need root)"; exit 1; }
    mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      >/proc/sys/fs/binfmt_misc/register
  fi
  if grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null; then
    mkdir -p "$build"
    gcc -m32 -O2 -fPIC -fno-stack-protector -shared -nostdlib -Wall -Wextra \
      "$here/qemu_noreplace.c" -o "$build/qemu_noreplace.so" || exit 1
    export QEMU_RESERVED_VA=0 QEMU_SET_ENV="LD_PRELOAD=$build/qemu_noreplace.so"
    echo "32-bit Wine runs under qemu-user"
  fi
}

build_all() {
  cmake --preset windows >/dev/null && cmake --build --preset windows -j"$(nproc)" || exit 1
  # The Linux cpureport, to compare the live reports with.
  cmake -S . -B "$host_build" -DMBT_BACKEND=none -DMBT_TESTS=OFF >/dev/null &&
    cmake --build "$host_build" --target cpureport -j"$(nproc)" >/dev/null || exit 1
}

install_missing
setup_32bit
build_all
. "$root/tests/lib/xtest.sh"
python=/usr/bin/python3  # Debian's, with pefile

export WINEPREFIX=${MBT_WINEPREFIX:-/tmp/mbt-wine-$(id -u)} WINEDEBUG=-all
# No Mono or Gecko installer at start-up; no HID or USB drivers, which can spin under qemu-user.
export WINEDLLOVERRIDES="mscoree,mshtml=;winebus.sys,wineusb.sys,winehid.sys=d"
project1=$build/Project1.exe
cpureport=$build/cpureport/cpureport.exe
title="마더보드 테스트"
blue=0000ff
cpu=$(taskset -c -p $$ | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1)
pin="taskset -c $cpu"

n=$(xt_free_display)
xt_start_x "$n" || exit 1
export DISPLAY=":$n"
trap 'wineserver -k 2>/dev/null; xt_cleanup' EXIT

# --- Static checks of the real programs.
xt_check "Project1.exe headers, imports, resources" \
  "$python" "$here/pe_check.py" gui "$project1" "$here/xp_imports.txt" "$root/Unit1.dfm"
xt_check "cpureport.exe headers and imports" \
  "$python" "$here/pe_check.py" console "$cpureport" "$here/xp_imports.txt"
# Disassembled with its symbols, so that data between functions is not read as code.
for exe in "$project1" "$cpureport"; do
  xt_check "$(basename "$exe") has no SSE code" \
    bash -c "! i686-w64-mingw32-objdump -d '$(dirname "$exe")/symbols/$(basename "$exe")' | grep -m3 -E '%xmm|%ymm'"
done

# --- A Wine prefix of our own; Wine's fonts (Tahoma among them) where Windows keeps fonts.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX (slow the first time)"
  timeout 900 wineboot -i >"$xt_tmp/wineboot.log" 2>&1
  wineserver -w
fi
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
# Every new Wine session starts with "wineboot --init" (services and the like), which every
# program waits for. Under qemu-user it now and then hangs; then the session starts again.
boot_wine() {
  local attempt i
  for attempt in 1 2 3; do
    wineserver -k 2>/dev/null
    wineserver -p 2>/dev/null  # one server for every run below: each start is quicker
    timeout 180 wine cmd /c exit >/dev/null 2>&1
    for i in $(seq 600); do
      pgrep -u "$(id -u)" -f 'wineboot.exe --init' >/dev/null || return 0
      sleep 0.1
    done
    echo "Wine did not boot (attempt $attempt)"
  done
  return 1
}
boot_wine || { xt_fail "Wine does not boot"; xt_summary; exit 1; }
set_dpi 96

# --- cpureport.exe: every recorded processor, byte for byte.
for dump in "$root"/tests/data/*.txt; do
  name=$(basename "$dump" .txt)
  wine "$cpureport" --fields --replay "Z:$dump" >"$xt_tmp/$name.out" 2>/dev/null
  xt_check "replay $name" cmp "$xt_tmp/$name.out" "${dump%.txt}.fields"
done
# File names outside the ANSI code page: Korean, and a character beyond the 16-bit range. The
# error names the file in UTF-8, escaped as report bytes are.
dump=$root/tests/data/intel-486dx4.txt
for name in 테스트 "Ωmega-😀"; do
  cp "$dump" "$xt_tmp/$name.txt"
  LC_ALL=C.UTF-8 wine "$cpureport" --fields --replay "Z:$xt_tmp/$name.txt" >"$xt_tmp/unicode.out" 2>/dev/null
  xt_check "replay of $name.txt" cmp "$xt_tmp/unicode.out" "${dump%.txt}.fields"
done
LC_ALL=C.UTF-8 wine "$cpureport" --replay "Z:$xt_tmp/없음.txt" >/dev/null 2>"$xt_tmp/unicode.err"
# (Standard error is in text mode, as Windows programs write it: the line ends with CR LF.)
xt_check "a missing Korean name: one line, escaped UTF-8" test "$(tr -d '\r' <"$xt_tmp/unicode.err")" = \
  'cpureport: Z:'"$xt_tmp"'/\xEC\x97\x86\xEC\x9D\x8C.txt: cannot open: No such file or directory'


# This processor, as Wine shows it, reported by both programs: live on Windows, and replayed by
# the Linux one from cpureport.exe's own dump. Natively the two live reports are compared too;
# under qemu-user the emulated processor is not the Linux one.
$pin wine "$cpureport" --fields >"$xt_tmp/live.out" 2>/dev/null
$pin wine "$cpureport" --dump >"$xt_tmp/live.dump" 2>/dev/null
xt_check "live report has 21 or 24 lines" grep -qxE '2[14]' <(wc -l <"$xt_tmp/live.out")
xt_check "live equals Linux replay of its dump" \
  cmp "$xt_tmp/live.out" <("$host_build/cpureport/cpureport" --fields --replay "$xt_tmp/live.dump")
if [ -z "${QEMU_SET_ENV:-}" ]; then
  xt_check "live equals Linux live" cmp "$xt_tmp/live.out" <($pin "$host_build/cpureport/cpureport" --fields)
fi

# --- The picture as GDI draws it, with no window.
wine "$build/tests/wine/picture_test.exe" "Z:$root/tests/data" >"$xt_tmp/picture.out" 2>/dev/null
status=$?
sed -n "/^ok/!s/^/picture_test: /p" "$xt_tmp/picture.out"
[ $status = 0 ] && xt_pass || xt_fail "picture_test: status $status"

# --- Project1.exe's window under a window manager.
openbox >/dev/null 2>&1 &
xt_pids+=($!)
sleep 1

# render PPI: the picture Project1 draws on this processor at PPI, for screenshots to match.
render() { $pin wine "$build/tests/wine/render_report.exe" "$1" "Z:$xt_tmp/expected$1.ppm" 2>/dev/null; }
# start EXE [wine start options]: sets $pid and $win, the visible main window.
start() {
  local exe=$1; shift
  $pin wine "$@" "$exe" >/dev/null 2>&1 &
  pid=$!
  xt_pids+=($pid)
  win=$(xt_wait_window 120 --name "^$title\$") || { win=""; xt_fail "no window of $(basename "$exe")"; }
  [ -n "$win" ]
}
close_window() {
  wmctrl -i -c "$win"
  for _ in $(seq 300); do xdotool search --onlyvisible --name "^$title\$" >/dev/null || return 0; sleep 0.1; done
  return 1
}
# ink SHOT X0 Y0 X1 Y1 RRGGBB: the leftmost column with that colour in the rectangle, or fails.
ink() {
  "$python" -c '
import sys
sys.path.insert(0, sys.argv[1])
import ppm
img = ppm.read(sys.argv[2])
x0, y0, x1, y1 = map(int, sys.argv[3:7])
xs = [x for y in range(y0, y1) for x in range(x0, x1) if ppm.pixel(img, x, y) == sys.argv[7]]
print(min(xs)) if xs else sys.exit(1)' "$root/tests/lib" "$@"
}

render 96
if start "$project1"; then
  xt_check "_NET_WM_NAME" grep -qF "_NET_WM_NAME(UTF8_STRING) = \"$title\"" <(xprop -id "$win" _NET_WM_NAME)
  xt_check "icon" grep -q "_NET_WM_ICON(CARDINAL)" <(xprop -id "$win" _NET_WM_ICON)
  xt_check "client size" test "$(xt_client_size "$win")" = "564 540"
  xt_shot "$win" "$xt_tmp/shot.ppm"
  xt_check "screenshot is the report" xt_ppm same "$xt_tmp/shot.ppm" "$xt_tmp/expected96.ppm"
  xt_check "blue above line 1" xt_ppm fill "$xt_tmp/shot.ppm" 0 0 564 5 "$blue"
  xt_check "blue left of the labels" xt_ppm fill "$xt_tmp/shot.ppm" 0 0 15 540 "$blue"
  xt_check "blue below line 24" xt_ppm fill "$xt_tmp/shot.ppm" 0 321 564 540 "$blue"
  left=$(ink "$xt_tmp/shot.ppm" 0 5 564 18 ffff00)
  xt_check "line 1 label yellow from x = 15" test "${left:-0}" -ge 15 -a "${left:-0}" -le 17
  xt_check "line 2 value white" ink "$xt_tmp/shot.ppm" 15 18 564 31 ffffff
  ink "$xt_tmp/shot.ppm" 0 5 564 18 ffffff >/dev/null && xt_fail "white in line 1" || xt_pass
  close_window && xt_pass || xt_fail "the window did not close"
  xt_wait_exit "$pid" 30
  xt_check "closing ends with status 0" test "$xt_status" = 0
fi

# Started maximised: the picture keeps the designed size, the window's colour around it.
if start "$project1" start /max /unix; then
  read -r mw mh < <(xt_client_size "$win")
  xt_check "maximised" test "$mw" -gt 1000
  xt_shot "$win" "$xt_tmp/max.ppm"
  xt_check "maximised: designed picture" xt_ppm same "$xt_tmp/max.ppm" "$xt_tmp/expected96.ppm"
  face=$("$python" -c "import sys; sys.path.insert(0, '$root/tests/lib'); import ppm; print(ppm.pixel(ppm.read('$xt_tmp/max.ppm'), $mw - 1, $mh - 1))")
  xt_check "maximised: button face around" xt_ppm fill "$xt_tmp/max.ppm" 564 0 "$mw" "$mh" "$face"
  xt_check "maximised: not blue around" test "$face" != "$blue"
  close_window && xt_pass || xt_fail "the maximised window did not close"
fi

# An exception in the show handler: a message box first, then the window with lines 1 and 2.
$pin wine "$build/tests/wine/Project1_throwing.exe" >/dev/null 2>&1 &
pid=$!
xt_pids+=($pid)
if box=$(xt_wait_window 120 --name '^Project1$'); then
  xt_check "message box before the window" test -z "$(xdotool search --onlyvisible --name "^$title\$")"
  xdotool key --window "$box" Return
  if win=$(xt_wait_window 60 --name "^$title\$"); then
    xt_shot "$win" "$xt_tmp/partial.ppm"
    xt_check "partial report" xt_ppm same "$xt_tmp/partial.ppm" "$xt_tmp/expected96.ppm" 0 0 564 31
    xt_check "nothing after the failure" xt_ppm fill "$xt_tmp/partial.ppm" 0 31 564 540 "$blue"
    close_window && xt_pass || xt_fail "the partial window did not close"
  else
    xt_fail "no window after the message box"
  fi
else
  xt_fail "no message box"
fi

# At 120 pixels per inch the form is scaled at load, the report with it.
set_dpi 120
render 120
if start "$project1"; then
  read -r w120 h120 < <(xt_ppm size "$xt_tmp/expected120.ppm")
  xt_check "scaled beyond the design" test "$w120" -gt 564
  xt_check "scaled client size" test "$(xt_client_size "$win")" = "$w120 $h120"
  xt_shot "$win" "$xt_tmp/shot120.ppm"
  xt_check "scaled screenshot" xt_ppm same "$xt_tmp/shot120.ppm" "$xt_tmp/expected120.ppm"
  close_window && xt_pass || xt_fail "the scaled window did not close"
fi
set_dpi 96

# --- The copy keys: Ctrl+C and Ctrl+Insert put on the clipboard the lines cpureport.exe prints
# on this processor, ending in CR LF, as a Windows program reads them, and leave the picture as it
# was; after an exception in the report, the lines written before it.
clip_reader=$build/tests/wine/clipboard_reader.exe
clip_crlf() { sed 's/$/\r/'; }
# clip_key KEY: empties the clipboard, sends KEY to $win, and leaves what it holds then in copied.txt.
clip_key() {
  wine "$clip_reader" --empty 2>/dev/null
  xdotool windowactivate --sync "$win" key "$1" 2>/dev/null
  sleep 0.5
  wine "$clip_reader" >"$xt_tmp/copied.txt" 2>"$xt_tmp/copied.err"
}
# clip_both_keys: each key copies the report of this CPU, as cpureport.exe prints it.
clip_both_keys() {
  $pin wine "$cpureport" 2>/dev/null | clip_crlf >"$xt_tmp/report.txt"
  local key
  for key in ctrl+c ctrl+Insert; do
    clip_key "$key" && cmp -s "$xt_tmp/copied.txt" "$xt_tmp/report.txt" || return 1
  done
}
# This machine's CPUs change APIC IDs (line 12) now and then: a mismatch is taken again.
for attempt in 1 2 3; do
  start "$project1" || break
  xt_shot "$win" "$xt_tmp/before_copy.ppm"
  clip_both_keys && break
  [ "$attempt" = 3 ] || close_window
done
if [ -n "$win" ]; then
  xt_check "copy keys: the report with CR LF" cmp "$xt_tmp/copied.txt" "$xt_tmp/report.txt"
  xt_shot "$win" "$xt_tmp/after_copy.ppm"
  xt_check "copy keys: the picture unchanged" xt_ppm same "$xt_tmp/after_copy.ppm" "$xt_tmp/before_copy.ppm"
  clip_key shift+c
  xt_check "other keys copy nothing" grep -q "no text" "$xt_tmp/copied.err"
  close_window && xt_pass || xt_fail "the window did not close after copying"
fi
# clip_past_box: answers the message box until the window shows; a key that comes before the
# box takes input is lost, so it is sent again.
clip_past_box() {
  local box attempt
  box=$(xt_wait_window 120 --name '^Project1$') || { xt_fail "copy after an exception: no message box"; return 1; }
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$box" key Return 2>/dev/null
    win=$(xt_wait_window 20 --name "^$title\$") && return 0
  done
  xt_fail "copy after an exception: no window"
  return 1
}
$pin wine "$build/tests/wine/Project1_throwing.exe" >/dev/null 2>&1 &
xt_pids+=($!)
if clip_past_box; then
  wine "$cpureport" 2>/dev/null | head -n 2 | clip_crlf >"$xt_tmp/partial.txt"
  clip_key ctrl+c
  xt_check "copy after an exception: lines 1 and 2" cmp "$xt_tmp/copied.txt" "$xt_tmp/partial.txt"
  close_window && xt_pass || xt_fail "the partial window did not close after copying"
fi

xt_summary
