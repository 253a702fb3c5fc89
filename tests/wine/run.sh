#!/usr/bin/env bash
# The Windows programs: built with the windows preset, checked statically (what Wine cannot
# tell: the XP loader's needs, any-i686 code, the resources), then run under real 32-bit Wine in
# a real X server: cpureport.exe against the recorded processors and against the Linux
# cpureport, the picture drawn by GDI read pixel by pixel, and Project1.exe's window and its copy
# keys.
#   bash tests/wine/run.sh
# It first installs what it needs (scripts/deps.sh); env.sh sets Wine up.
set -u
cd "$(dirname "$0")/../.."
root=$PWD
here=$root/tests/wine
build=$root/build/windows
host_build=$root/build/wine-host

bash scripts/deps.sh build headless wine || exit 1
cmake --preset windows >/dev/null && cmake --build --preset windows -j"$(nproc)" || exit 1
# The Linux cpureport, to compare the live reports with.
cmake -S . -B "$host_build" -DMBT_BACKEND=none -DMBT_TESTS=OFF >/dev/null &&
  cmake --build "$host_build" --target cpureport -j"$(nproc)" >/dev/null || exit 1

. "$here/env.sh" || exit 1
. "$root/tests/lib/xtest.sh"
. "$root/tests/lib/pin.sh"
python=/usr/bin/python3  # Debian's, with pefile
project1=$build/Project1.exe
cpureport=$build/cpureport/cpureport.exe
title="마더보드 테스트"
blue=0000ff

xt_start_x || exit 1
trap 'wineserver -k 2>/dev/null; xt_cleanup' EXIT

# --- Static checks of the real programs.
# isa_catches_fixture: each instruction of the fixture's above_i586 found, none of its pentium.
isa_catches_fixture() {
  local found
  found=$("$python" "$here/isa_check.py" "$build/tests/wine/isa_fixture.exe" "$build/tests/wine/isa_fixture.map")
  [ $? = 1 ] && [ "$(grep -c ' in _above_i586 ' <<<"$found")" = 17 ] && [ "$(wc -l <<<"$found")" = 17 ] &&
    [ "$(sed -E 's/^[^ ]+ 0x[0-9a-f]+ ([^:]+): .*/\1/' <<<"$found" | sort -u | tr '\n' ,)" = \
      "3DNow!,CMOVcc,FCMOVcc,FCOMI,MMX,SSE,SYSENTER/SYSCALL,hint NOP,later," ]
}
check "Project1.exe headers, imports, resources" \
  "$python" "$here/pe_check.py" gui "$project1" "$here/xp_imports.txt" "$root/Unit1.dfm"
check "cpureport.exe headers and imports" \
  "$python" "$here/pe_check.py" console "$cpureport" "$here/xp_imports.txt"
# Every instruction of each program, read with its symbols and link map.
for exe in "$project1" "$cpureport"; do
  check "$(basename "$exe"): nothing above i586" "$python" "$here/isa_check.py" \
    "$(dirname "$exe")/symbols/$(basename "$exe")" "${exe%.exe}.map"
done
check "the instruction-set check finds each kind above i586" isa_catches_fixture
check "the runtime rebuilt for the toolchain's default is the prebuilt one" \
  bash "$root/cmake/i586-runtime.sh" --faithful "$build/i586-runtime"

# --- Wine, at 96 pixels per inch.
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
boot_wine || { fail "Wine does not boot"; summary; exit 1; }
set_dpi 96

# --- cpureport.exe: every recorded processor, byte for byte.
for dump in "$root"/tests/data/*.txt; do
  name=$(basename "$dump" .txt)
  wine "$cpureport" --fields --replay "Z:$dump" >"$xt_tmp/$name.out" 2>/dev/null
  check "replay $name" cmp "$xt_tmp/$name.out" "${dump%.txt}.fields"
done
# File names outside the ANSI code page: Korean, and a character beyond the 16-bit range. The
# error names the file in UTF-8, escaped as report bytes are.
dump=$root/tests/data/intel-486dx4.txt
for name in 테스트 "Ωmega-😀"; do
  cp "$dump" "$xt_tmp/$name.txt"
  LC_ALL=C.UTF-8 wine "$cpureport" --fields --replay "Z:$xt_tmp/$name.txt" >"$xt_tmp/unicode.out" 2>/dev/null
  check "replay of $name.txt" cmp "$xt_tmp/unicode.out" "${dump%.txt}.fields"
done
LC_ALL=C.UTF-8 wine "$cpureport" --replay "Z:$xt_tmp/없음.txt" >/dev/null 2>"$xt_tmp/unicode.err"
# (Standard error is in text mode, as Windows programs write it: the line ends with CR LF.)
check "a missing Korean name: one line, escaped UTF-8" test "$(tr -d '\r' <"$xt_tmp/unicode.err")" = \
  'cpureport: Z:'"$xt_tmp"'/\xEC\x97\x86\xEC\x9D\x8C.txt: cannot open: No such file or directory'

# The options as mingw-w64's getopt_long reads them: the same answers as the Linux cpureport's.
wine "$cpureport" --fi "--rep=Z:$dump" >"$xt_tmp/abbrev.out" 2>/dev/null
check "--fi --rep=FILE" cmp "$xt_tmp/abbrev.out" "${dump%.txt}.fields"
same_answer() {
  wine "$cpureport" "$@" >"$xt_tmp/opt.out" 2>"$xt_tmp/opt.err"
  local status=$?
  "$host_build/cpureport/cpureport" "$@" >"$xt_tmp/opt.linux" 2>"$xt_tmp/opt.linuxerr"
  local linux_status=$?
  [ $status = $linux_status ] && cmp "$xt_tmp/opt.out" "$xt_tmp/opt.linux" &&
    cmp <(tr -d '\r' <"$xt_tmp/opt.err") "$xt_tmp/opt.linuxerr"
}
for line in --version -h --fields=x --=x --rep -hx "-- --fields"; do
  read -ra args <<<"$line"
  check "cpureport.exe $line as on Linux" same_answer "${args[@]}"
done

# This processor, as Wine shows it, reported by both programs: live on Windows, and replayed by
# the Linux one from cpureport.exe's own dump. Natively the two live reports are compared too;
# under qemu-user the emulated processor is not the Linux one.
$pin wine "$cpureport" --fields >"$xt_tmp/live.out" 2>/dev/null
$pin wine "$cpureport" --dump >"$xt_tmp/live.dump" 2>/dev/null
check "live report has 21 or 24 lines" grep -qxE '2[14]' <(wc -l <"$xt_tmp/live.out")
check "live equals Linux replay of its dump" \
  cmp "$xt_tmp/live.out" <("$host_build/cpureport/cpureport" --fields --replay "$xt_tmp/live.dump")
if [ "$wine_under_qemu" = 0 ]; then
  check "live equals Linux live" cmp "$xt_tmp/live.out" <($pin "$host_build/cpureport/cpureport" --fields)
fi

# --- The picture as GDI draws it, with no window.
wine "$build/tests/wine/picture_test.exe" "Z:$root/tests/data" >"$xt_tmp/picture.out" 2>/dev/null
status=$?
sed -n "/^ok/!s/^/picture_test: /p" "$xt_tmp/picture.out"
[ $status = 0 ] && pass || fail "picture_test: status $status"

# --- The Linux picture beside this one, line by line, in the same Tahoma.
check "the Linux picture is the Windows one" \
  bash "$here/compare_linux.sh" "$build/tests/wine/render_report.exe" "$root/tests/data"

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
  win=$(xt_wait_window 120 --name "^$title\$") || { win=""; fail "no window of $(basename "$exe")"; }
  [ -n "$win" ]
}
close_window() {
  wmctrl -i -c "$win"
  for _ in $(seq 300); do xdotool search --onlyvisible --name "^$title\$" >/dev/null || return 0; sleep 0.1; done
  return 1
}

render 96
if start "$project1"; then
  check "_NET_WM_NAME" grep -qF "_NET_WM_NAME(UTF8_STRING) = \"$title\"" <(xprop -id "$win" _NET_WM_NAME)
  check "icon" grep -q "_NET_WM_ICON(CARDINAL)" <(xprop -id "$win" _NET_WM_ICON)
  check "client size" test "$(xt_client_size "$win")" = "564 540"
  xt_shot "$win" "$xt_tmp/shot.ppm"
  # Pixel for pixel the picture drawn here with no window; what such a picture holds, line by
  # line and colour by colour, picture_test has read.
  check "screenshot is the report" xt_ppm same "$xt_tmp/shot.ppm" "$xt_tmp/expected96.ppm"
  close_window && pass || fail "the window did not close"
  xt_wait_exit "$pid" 30
  check "closing ends with status 0" test "$xt_status" = 0
fi

# Started maximised: the picture keeps the designed size, the window's colour around it.
if start "$project1" start /max /unix; then
  read -r mw mh < <(xt_client_size "$win")
  check "maximised" test "$mw" -gt 1000
  xt_shot "$win" "$xt_tmp/max.ppm"
  check "maximised: designed picture" xt_ppm same "$xt_tmp/max.ppm" "$xt_tmp/expected96.ppm"
  face=$(xt_ppm pixel "$xt_tmp/max.ppm" $((mw - 1)) $((mh - 1)))
  check "maximised: button face around" xt_ppm fill "$xt_tmp/max.ppm" 564 0 "$mw" "$mh" "$face"
  check "maximised: not blue around" test "$face" != "$blue"
  close_window && pass || fail "the maximised window did not close"
fi

# An exception in the show handler: a message box first, then the window with lines 1 and 2.
$pin wine "$build/tests/wine/Project1_throwing.exe" >/dev/null 2>&1 &
pid=$!
xt_pids+=($pid)
if box=$(xt_wait_window 120 --name '^Project1$'); then
  check "message box before the window" test -z "$(xdotool search --onlyvisible --name "^$title\$")"
  xdotool key --window "$box" Return
  if win=$(xt_wait_window 60 --name "^$title\$"); then
    xt_shot "$win" "$xt_tmp/partial.ppm"
    check "partial report" xt_ppm same "$xt_tmp/partial.ppm" "$xt_tmp/expected96.ppm" 0 0 564 31
    check "nothing after the failure" xt_ppm fill "$xt_tmp/partial.ppm" 0 31 564 540 "$blue"
    close_window && pass || fail "the partial window did not close"
  else
    fail "no window after the message box"
  fi
else
  fail "no message box"
fi

# At 120 pixels per inch the form is scaled at load, the report with it.
set_dpi 120
render 120
if start "$project1"; then
  read -r w120 h120 < <(xt_ppm size "$xt_tmp/expected120.ppm")
  check "scaled beyond the design" test "$w120" -gt 564
  check "scaled client size" test "$(xt_client_size "$win")" = "$w120 $h120"
  xt_shot "$win" "$xt_tmp/shot120.ppm"
  check "scaled screenshot" xt_ppm same "$xt_tmp/shot120.ppm" "$xt_tmp/expected120.ppm"
  close_window && pass || fail "the scaled window did not close"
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
  check "copy keys: the report with CR LF" cmp "$xt_tmp/copied.txt" "$xt_tmp/report.txt"
  xt_shot "$win" "$xt_tmp/after_copy.ppm"
  check "copy keys: the picture unchanged" xt_ppm same "$xt_tmp/after_copy.ppm" "$xt_tmp/before_copy.ppm"
  clip_key shift+c
  check "other keys copy nothing" grep -q "no text" "$xt_tmp/copied.err"
  close_window && pass || fail "the window did not close after copying"
fi
# clip_past_box: answers the message box until the window shows; a key that comes before the
# box takes input is lost, so it is sent again.
clip_past_box() {
  local box attempt
  box=$(xt_wait_window 120 --name '^Project1$') || { fail "copy after an exception: no message box"; return 1; }
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$box" key Return 2>/dev/null
    win=$(xt_wait_window 20 --name "^$title\$") && return 0
  done
  fail "copy after an exception: no window"
  return 1
}
$pin wine "$build/tests/wine/Project1_throwing.exe" >/dev/null 2>&1 &
xt_pids+=($!)
if clip_past_box; then
  wine "$cpureport" 2>/dev/null | head -n 2 | clip_crlf >"$xt_tmp/partial.txt"
  clip_key ctrl+c
  check "copy after an exception: lines 1 and 2" cmp "$xt_tmp/copied.txt" "$xt_tmp/partial.txt"
  close_window && pass || fail "the partial window did not close after copying"
fi

# --- What runs: under qemu-user, qemu's log of the code it translates (in_asm), one file per
# process, holds no CMOV-class instruction inside the program's own image, in a normal window
# run, on the exception path and in cpureport.exe --fields. (Wine and glibc are i686 themselves,
# so the programs cannot run under an emulated Pentium here.)
if [ "$wine_under_qemu" = 1 ]; then
  in_asm() { QEMU_LOG=in_asm QEMU_LOG_FILENAME="$xt_tmp/in_asm-$1.%d" "${@:2}"; }
  in_asm cpureport wine "$cpureport" --fields >/dev/null 2>&1
  check "cpureport.exe --fields ran nothing above i586" \
    "$python" "$here/isa_check.py" --executed "$cpureport" "$xt_tmp"/in_asm-cpureport.*
  if in_asm window start "$project1"; then
    close_window && xt_wait_exit "$pid" 60
    check "Project1.exe's window ran nothing above i586" \
      "$python" "$here/isa_check.py" --executed "$project1" "$xt_tmp"/in_asm-window.*
  fi
  in_asm throwing wine "$build/tests/wine/Project1_throwing.exe" >/dev/null 2>&1 &
  pid=$!
  xt_pids+=($pid)
  if box=$(xt_wait_window 120 --name '^Project1$'); then
    xdotool key --window "$box" Return
    win=$(xt_wait_window 60 --name "^$title\$") && close_window && xt_wait_exit "$pid" 60
    check "the exception path ran nothing above i586" "$python" "$here/isa_check.py" --executed \
      "$build/tests/wine/Project1_throwing.exe" "$xt_tmp"/in_asm-throwing.*
  else
    fail "in_asm: no message box"
  fi
  rm -f "$xt_tmp"/in_asm-*
fi

summary
