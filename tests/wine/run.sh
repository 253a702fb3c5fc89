#!/usr/bin/env bash
# The Windows programs: built with the windows preset, checked statically (static_checks.sh),
# then run under real 32-bit Wine in a real X server: cpureport.exe (cpureport_checks.sh), the
# picture drawn by GDI read pixel by pixel (picture_checks.sh), Project1.exe's window
# (window_checks.sh), the window read as a screen reader reads it (msaa_checks.sh), and the
# release's files, the programs run from the unzipped archive (release_checks.sh). The parts
# share one Wine session, so each is sourced here. Last, the build with no network and no
# sources (offline_check.sh), and two builds with no network, given the sources, compared byte
# for byte with each other and with the build with the network (reproducible_check.sh). Each
# part's time is printed as it ends.
#   bash tests/wine/run.sh [PART[:CASE]...]
# With no PART, every part. A PART runs one part: static, cpureport, picture, table (the window's
# behaviour table in-process), window, msaa,
# release, isa (what runs under qemu-user), offline, reproducible; PART:CASE one case of it: a
# window behaviour (window:copy_keys, one of tests/lib/window_behaviours.sh's $wb_names, or
# window:busy_clipboard) or msaa:after_exception, msaa:report. It first installs what it needs
# (scripts/deps.sh); env.sh sets Wine up.
set -u
wanted=("$@")
# wants PART [CASE]: the command line asks for PART (any of its cases), or for PART:CASE; with
# nothing asked, everything is.
wants() {
  local w
  [ ${#wanted[@]} = 0 ] && return 0
  for w in "${wanted[@]}"; do
    [ "$w" = "$1" ] || [ "$w" = "$1:${2:-}" ] && return 0
    [ -z "${2:-}" ] && [ "${w%%:*}" = "$1" ] && return 0
  done
  return 1
}
cd "$(dirname "$0")/../.." || exit 1
root=$PWD
here=$root/tests/wine
build=$root/build/windows
host_build=$root/build/wine-host  # the wine-host preset's folder

bash scripts/deps.sh build headless wine || exit 1
# mingw-w64's sources first, the one step that needs the network (once: they are cached).
cmake --preset windows >/dev/null && cmake --build --preset windows --target fetch-mingw-sources &&
  cmake --build --preset windows -j"$(nproc)" || exit 1
# The Linux cpureport, to compare the live reports with.
cmake --preset wine-host >/dev/null && cmake --build --preset wine-host -j"$(nproc)" >/dev/null ||
  exit 1

. "$here/env.sh" || exit 1
. "$root/tests/lib/xtest.sh"
python=/usr/bin/python3  # Debian's, with pefile
project1=$build/Project1.exe
cpureport=$build/cpureport/cpureport.exe

xt_start_x || exit 1
# part NAME: starts the next part of the run, after printing how long the one before took.
part_name="the build"
part_t0=0  # from the start: the build first
part() {
  echo "-- $part_name: $((SECONDS - part_t0)) s"
  part_name=$1
  part_t0=$SECONDS
}
trap 'part ""; wineserver -k 2>/dev/null; xt_cleanup' EXIT

wants static && { part "static checks"; . "$here/static_checks.sh"; }

# set_dpi PPI: the resolution, set in the running session and then in a session started afresh,
# as Windows applies a new one at the next sign-in (Wine 10 takes part of it from its session's
# start). The session is ended only once it has booted: a first boot cut short is started again
# by every later one. Wine at 96 first.
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  boot_wine
}
part "Wine's boot"
boot_wine && set_dpi 96 || { fail "Wine does not boot"; summary; exit 1; }

wants cpureport && { part "cpureport.exe"; . "$here/cpureport_checks.sh"; }
wants picture && { part "the picture"; . "$here/picture_checks.sh"; }

# From here on the windows are openbox's, as on a desktop: with no manager, Wine now and then
# took a window shown maximised back to its normal size of itself (1 run of 10 of the table's
# maximised row).
xt_start_openbox || fail "openbox did not start"

# --- The window's behaviour table (tests/window_table.h) in-process on the Windows layer: the
# rows of recorded processors, then the throwing query's; at 96 pixels per inch, the session's.
if wants table; then
  part "the window's behaviour table, in-process"
  for table in window_table_test window_table_throwing_test; do
    args=()
    [ $table = window_table_test ] && args=("Z:$root/tests/data")
    wine_bounded 300 wine "$build/tests/wine/$table.exe" "${args[@]}" >"$xt_tmp/$table.out" 2>/dev/null
    status=$?
    sed -n "/^ok/!s/^/$table: /p" "$xt_tmp/$table.out"
    [ $status = 0 ] && pass || fail "$table: status $status"
  done
fi

# The launcher of the window behaviours, which the instruction-set part uses too.
. "$here/window_checks.sh"
wants window && { part "the window"; window_checks; }
wants msaa && { part "the window read through oleacc"; . "$here/msaa_checks.sh"; }
wants release && { part "the release's files"; . "$here/release_checks.sh"; }

# --- What runs: under qemu-user, qemu's log of the code it translates (in_asm), one file per
# process, holds no CMOV-class instruction inside the program's own image, in a normal window
# run, on the exception path and in cpureport.exe --fields. (Wine and glibc are i686 themselves,
# so the programs cannot run under an emulated Pentium here.)
if [ "$wine_under_qemu" = 1 ] && wants isa; then
  part "what runs, from qemu's log"
  in_asm() { QEMU_LOG=in_asm QEMU_LOG_FILENAME="$xt_tmp/in_asm-$1.%d" "${@:2}"; }
  in_asm cpureport wine "$cpureport" --fields >/dev/null 2>&1
  check "cpureport.exe --fields ran nothing above i586" \
    "$python" "$here/isa_check.py" --executed "$cpureport" "$xt_tmp"/in_asm-cpureport.*
  in_asm window wb_start "$project1"
  if wb_main_window; then
    wb_close
    check "Project1.exe's window ran nothing above i586" \
      "$python" "$here/isa_check.py" --executed "$project1" "$xt_tmp"/in_asm-window.*
  fi
  in_asm throwing wb_start "$wb_throwing"
  if box=$(wb_window "$wb_wait" Project1); then
    xdotool key --window "$box" Return
    wb_main_window && wb_close
    check "the exception path ran nothing above i586" "$python" "$here/isa_check.py" --executed \
      "$wb_throwing" "$xt_tmp"/in_asm-throwing.*
  else
    fail "in_asm: no message box"
  fi
  rm -f "$xt_tmp"/in_asm-*
fi

# --- The build with the network cut off and no sources given: one line.
if wants offline; then
  part "the build with no network and no sources given"
  offline=$(bash "$here/offline_check.sh" "$root" 2>&1)
  case $? in
    0) pass ;;
    77) echo "$offline" ;;
    *) fail "the Windows build with no network: $(grep -v '^[0-9]* passed' <<<"$offline")" ;;
  esac
fi

# --- Two builds of the commit in two folders, with the network cut off, given mingw-w64's
# sources as its unpacked tree and as its .dsc: the same .exe files and release files, byte for
# byte, and the programs those built with the network.
if wants reproducible || wants offline; then
  part "two builds' bytes, with no network"
  mingw_cache=$(sed -n 's/^MBT_MINGW_SOURCE_CACHE:INTERNAL=//p' "$build/CMakeCache.txt")
  check "reproducible Windows programs and release files, built with no network" \
    bash "$root/tests/reproducible_check.sh" "$root" windows "$mingw_cache" "$build"
fi

summary
