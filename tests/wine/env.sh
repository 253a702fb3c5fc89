# Sourced: 32-bit Wine for the Windows programs, in a prefix of our own ($MBT_WINEPREFIX, else
# /tmp/mbt-wine-UID), on the display in $DISPLAY. `bash tests/wine/wine.sh PROGRAM [ARGS]` is the
# short way to run one; the tests source this and call boot_wine.
#
# Where this machine cannot run 32-bit programs itself, Wine runs under qemu-user, registered
# with binfmt_misc (as root). qemu-user needs two things of Wine's: no reservation of the whole
# 4 GiB guest space, and MAP_FIXED_NOREPLACE honoured (the preloaded shim qemu_noreplace.c);
# $wine_under_qemu is then 1.
wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$wine_root/tests/lib/check.sh"  # wait_until
export WINEPREFIX=${MBT_WINEPREFIX:-/tmp/mbt-wine-$(id -u)} WINEDEBUG=-all
# No Mono or Gecko installer at start-up; no HID or USB drivers, which can spin under qemu-user.
export WINEDLLOVERRIDES="mscoree,mshtml=;winebus.sys,wineusb.sys,winehid.sys=d"

wine_32bit() {
  local binfmt=/proc/sys/fs/binfmt_misc shim=$wine_root/build/windows/qemu_noreplace.so
  if [ ! -e $binfmt/qemu-i386 ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || { echo "32-bit programs do not run here (need root)" >&2; return 1; }
    mountpoint -q $binfmt || mount -t binfmt_misc binfmt_misc $binfmt
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      >$binfmt/register
  fi
  wine_under_qemu=0
  grep -qx enabled $binfmt/qemu-i386 2>/dev/null || return 0
  mkdir -p "$(dirname "$shim")"
  gcc -m32 -O2 -fPIC -fno-stack-protector -shared -nostdlib -Wall -Wextra \
    "$wine_root/tests/wine/qemu_noreplace.c" -o "$shim" || return 1
  export QEMU_RESERVED_VA=0 QEMU_SET_ENV="LD_PRELOAD=$shim"
  wine_under_qemu=1
  echo "32-bit Wine runs under qemu-user" >&2
}

# wine_prefix: makes the prefix on first use (slow), and puts Wine's fonts (Tahoma among them)
# where Windows keeps fonts. Under qemu-user the first boot now and then hangs, its programs all
# waiting on each other: then the half-made prefix is thrown away and made again.
wine_prefix() {
  local attempt
  for attempt in 1 2 3; do
    [ -f "$WINEPREFIX/system.reg" ] && break
    echo "Creating the Wine prefix $WINEPREFIX (slow the first time)" >&2
    timeout 600 wineboot -i >/dev/null 2>&1
    if [ $? = 124 ] || ! timeout 300 wineserver -w; then
      echo "Wine hung making $WINEPREFIX (attempt $attempt)" >&2
      wineserver -k 2>/dev/null
      rm -rf "$WINEPREFIX"
    fi
  done
  [ -f "$WINEPREFIX/system.reg" ] || { echo "Wine did not make $WINEPREFIX" >&2; return 1; }
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
  return 0
}

# wine_boots: the "wineboot --init" processes of this prefix. Other Wine sessions of the same
# user (another prefix, a chroot with a prefix of the same name) are not ours.
wine_boots() {
  local pid
  for pid in $(pgrep -u "$(id -u)" -f 'wineboot.exe --init'); do
    [ /proc/$pid/root -ef / ] && tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null |
      grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
wine_booting() { [ -n "$(wine_boots)" ]; }

# wine_booted: the session's boot has ended (no "wineboot --init" left, within 180 s), and a
# program then runs within 60 s. Under qemu-user the boot now and then begins only with the next
# program and hangs (a service's forked child stuck before its exec): then every program of the
# session waits five minutes for it.
wine_booted() {
  wait_until 180 eval '! wine_booting'
  ! wine_booting && timeout 60 wine cmd /c exit >/dev/null 2>&1 && ! wine_booting
}

# boot_wine: the prefix, and a fresh Wine session that every later program joins; its server
# stays until `wineserver -k`. Every new session starts with "wineboot --init" (services and the
# like), which every program waits for; under qemu-user on a busy machine it can take minutes,
# and now and then it hangs: then the session starts again.
boot_wine() {
  local attempt
  wine_prefix || return 1
  for attempt in 1 2 3; do
    wineserver -k 2>/dev/null
    # shellcheck disable=SC2046  # wine_boots prints process IDs, each a word
    kill -9 $(wine_boots) 2>/dev/null  # a hung boot outlives its server
    wineserver -p 2>/dev/null  # one server for every run: each start is quicker
    timeout 180 wine cmd /c exit >/dev/null 2>&1
    wine_booted && return 0
    echo "Wine did not boot (attempt $attempt)" >&2
  done
  return 1
}

# wine_bounded SECONDS COMMAND...: COMMAND (a run of `wine`, pinned or not) given SECONDS. One
# that gives no answer in them (Wine under qemu-user now and then hangs: seen in Debian 13's
# chroot, a session's late boot holding every program) is run once more, in a session started
# afresh, from the start of its input. Only the answering run's output is passed on; the notice
# goes where this file's caller wrote at first, as a command's own output may be a file under
# test.
exec {wine_notes}>&2
wine_bounded() {
  local seconds=$1 status out err
  shift
  out=$(mktemp) err=$(mktemp)
  timeout "$seconds" "$@" </dev/stdin >"$out" 2>"$err"
  status=$?
  if [ $status = 124 ]; then
    echo "no answer in $seconds s, run again in a new Wine session: $*" >&$wine_notes
    boot_wine 2>&$wine_notes
    timeout "$seconds" "$@" </dev/stdin >"$out" 2>"$err"
    status=$?
  fi
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
  return $status
}

wine_32bit
