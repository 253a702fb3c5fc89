#!/usr/bin/env bash
# Project1 on Wayland against a compositor of the tests' own (wl_server.cpp) that asks what a real
# one would not: window sizes and output scales of any int32, a buffer the program has no memory
# for, a protocol error, a global missing. Then each failure to open a display is one line, the
# environment's values in it escaped, and the Wayland backend is checked before it is loaded. Each row is
# one compositor and one run of the program, what the compositor was given of it and what the
# program said.
#   server_checks.sh PROJECT1 WL_SERVER
set -u
project1=$1 server=$2
. "$(dirname "$0")/../lib/check.sh"
require_tool python3 timeout ldd
. "$(dirname "$0")/../lib/wltest.sh"
export PROJECT1_DISPLAY=wayland
unset DISPLAY WAYLAND_SOCKET
wl_runtime server

# Under AddressSanitizer the program cannot start within a limit of its address space.
asan=""
sanitized "$project1" && asan=1

# run NAME LIMIT SERVER-ARGS... : one compositor, one run of the program within LIMIT KiB of
# address space (- for none); sets $got to "status S, compositor: OUT, program: ERR".
run() {
  local name=$1 limit=$2 spid status
  shift 2
  rm -f "$XDG_RUNTIME_DIR/wl-test"*
  "$server" wl-test "$@" >"$wl_tmp/server.out" 2>"$wl_tmp/server.err" &
  spid=$!
  wl_pids+=("$spid")
  wl_wait_socket 10 wl-test >/dev/null || { got="no compositor: $(cat "$wl_tmp/server.err")"; return; }
  (
    [ "$limit" = - ] || ulimit -v "$limit"
    # 60 s is only the bound of a hang.
    WAYLAND_DISPLAY=wl-test timeout 60 "$project1" >/dev/null 2>"$wl_tmp/p1.err"
  )
  status=$?
  wait "$spid" 2>/dev/null
  got="status $status, compositor: $(tr '\n' ' ' <"$wl_tmp/server.out" | sed 's/ $//'), program: $(sed 's/@[0-9]*:/@N:/' "$wl_tmp/p1.err")"
}

designed="buffer $window_width x $window_height"
max=2147483647
while IFS='|' read -r name limit args want; do
  if [ "$limit" != - ] && [ -n "$asan" ]; then
    echo "SKIP: $name: no limit of address space under AddressSanitizer"
    continue
  fi
  # shellcheck disable=SC2086
  run "$name" "$limit" $args
  want=${want//DESIGNED/$designed}
  [ "$got" = "$want" ] && pass || fail "$name: got '$got', wanted '$want'"
done <<ROWS
size of ours asked for (0 x 0)|-|configure 0 0|status 0, compositor: DESIGNED, program: 
negative size taken as ours|-|configure -1 -1|status 0, compositor: DESIGNED, program: 
a size of its own|-|configure 700 600|status 0, compositor: buffer 700 x 600, program: 
largest int32 size, cut to 16384|-|configure $max $max|status 0, compositor: buffer 16384 x 16384, program: 
largest int32 width, cut to 16384|-|configure $max 300|status 0, compositor: buffer 16384 x 300, program: 
an output of scale 2 (1171 x 1122 padded)|-|configure 0 0 2|status 0, compositor: buffer 1172 x 1122, program: 
an output of scale 8|-|configure 0 0 8|status 0, compositor: buffer 4600 x 4408, program: 
an output of scale 1000000, drawn at 8|-|configure 0 0 1000000|status 0, compositor: buffer 4600 x 4408, program: 
largest int32 size at scale 8, cut to 16384|-|configure $max $max 8|status 0, compositor: buffer 16384 x 16384, program: 
no memory for the buffer: one line|524288|configure 16384 16384|status 1, compositor: , program: Project1: cannot make a window buffer of 16384 x 16384 pixels: Cannot allocate memory
a protocol error, named|-|error|status 1, compositor: , program: Project1: the Wayland compositor ended the connection for a protocol error: xdg_wm_base@N: error 0: the tests' compositor\\x0Arefuses \\x1B[0m
no wl_shm, named|-|without wl_shm|status 1, compositor: , program: Project1: the Wayland compositor offers no wl_shm (needed for a window)
no xdg_wm_base, named|-|without xdg_wm_base|status 1, compositor: , program: Project1: the Wayland compositor offers no xdg_wm_base (needed for a window)
no wl_compositor, named|-|without wl_compositor|status 1, compositor: , program: Project1: the Wayland compositor offers no wl_compositor (needed for a window)
ROWS

# The environment's values in the one line of a failure, escaped as cpureport escapes bytes: a
# newline or a terminal's escape in them makes neither a second line nor a command.
esc=$'\e'
while IFS='|' read -r name display var value want; do
  value=$(printf '%b' "$value")
  got=$(env -u WAYLAND_DISPLAY PROJECT1_DISPLAY="$display" "$var=$value" "$project1" 2>&1 >/dev/null)
  status=$?
  [ "$status $got" = "1 Project1: $want" ] && pass ||
    fail "$name: got status $status and '$got', wanted status 1 and 'Project1: $want'"
done <<ROWS
PROJECT1_DISPLAY escaped|-|PROJECT1_DISPLAY|x\n11${esc}[0m\xff|PROJECT1_DISPLAY is 'x\\x0A11\\x1B[0m\\xFF': it takes x11 or wayland
WAYLAND_DISPLAY escaped, with the reason|wayland|WAYLAND_DISPLAY|no\nsuch\\|cannot connect to the Wayland compositor 'no\\x0Asuch\\\\': No such file or directory
X11's DISPLAY escaped|x11|DISPLAY|:9\n${esc}]0;title\a|cannot open display ':9\\x0A\\x1B]0;title\\x07'
ROWS

# Chosen by the program itself, Wayland failing and then X11: the one line gives both reasons. A
# compositor's socket left behind by one that ended (nothing listens on it), and no X server.
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$XDG_RUNTIME_DIR/wl-stale"
got=$(env -u PROJECT1_DISPLAY -u DISPLAY WAYLAND_DISPLAY=wl-stale "$project1" 2>&1 >/dev/null)
check_is "a stale socket and no X server: both reasons" "status $? $got" \
  "status 1 Project1: no display: DISPLAY is not set (is there an X server?); on Wayland: cannot connect to the Wayland compositor 'wl-stale': Connection refused"

# The Wayland backend checked before it is loaded: a file that is not an x86-64 ELF shared object,
# or is cut short of what its headers say is there, is named in one line and not loaded; chosen
# by the program itself, X11 is tried instead (here a display that is not there, so X11's line).
# The program is copied beside each, where it looks for its backend in a build tree.
module=$(dirname "$project1")/project1-wayland.so
mkdir "$wl_tmp/bin"
cp "$project1" "$wl_tmp/bin/Project1"
patched() {  # patched OFFSET BYTE: the module with that byte of its ELF header changed
  python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); d[int(sys.argv[2])] = int(sys.argv[3]); sys.stdout.buffer.write(d)' "$module" "$1" "$2"
}
"$server" wl-test configure 0 0 >/dev/null 2>&1 &  # a compositor's socket, for the choice
wl_pids+=($!)
wl_wait_socket 10 wl-test >/dev/null
bad="$wl_tmp/bin/project1-wayland.so"
while IFS='|' read -r name make why; do
  eval "$make" >"$bad"
  got=$(PROJECT1_DISPLAY=wayland WAYLAND_DISPLAY=wl-test "$wl_tmp/bin/Project1" 2>&1 >/dev/null)
  got="status $? $(sed 's/, of [0-9]*$/, of N/' <<<"$got")"
  want="status 1 Project1: cannot load the Wayland backend '$bad': $why"
  [ "$got" = "$want" ] && pass || fail "$name: got '$got', wanted '$want'"
  got=$(env -u PROJECT1_DISPLAY WAYLAND_DISPLAY=wl-test DISPLAY=:98765 "$wl_tmp/bin/Project1" 2>&1 >/dev/null)
  got="status $? $got"
  want="status 1 Project1: cannot open display ':98765'; on Wayland: cannot load the Wayland backend '$bad': $why"
  want=$(sed 's/, of [0-9]*$/, of N/' <<<"$want")
  got=$(sed 's/, of [0-9]*$/, of N/' <<<"$got")
  [ "$got" = "$want" ] && pass || fail "$name, chosen by itself: got '$got', wanted '$want'"
done <<'ROWS'
empty|:|truncated: 0 bytes, not even an ELF header
cut in its ELF header|head -c 40 "$module"|truncated: 40 bytes, not even an ELF header
cut in its segments|head -c 3000 "$module"|truncated: 3000 bytes, of N
text|echo "not a module"|not an x86-64 ELF shared object
32-bit|patched 4 1|not an x86-64 ELF shared object
big-endian|patched 5 2|not an x86-64 ELF shared object
an executable|patched 16 2|not an x86-64 ELF shared object
for aarch64|patched 18 183|not an x86-64 ELF shared object
ROWS
# The module itself, beside the copy, is loaded.
cp "$module" "$bad"
"$server" wl-test2 configure 0 0 >"$wl_tmp/server.out" 2>&1 &
wl_pids+=($!)
wl_wait_socket 10 wl-test2 >/dev/null
got=$(PROJECT1_DISPLAY=wayland WAYLAND_DISPLAY=wl-test2 timeout 60 "$wl_tmp/bin/Project1" 2>&1 >/dev/null)
got="status $? $got, compositor: $(cat "$wl_tmp/server.out")"
want="status 0 , compositor: buffer $window_width x $window_height"
[ "$got" = "$want" ] && pass || fail "the module itself: got '$got', wanted '$want'"

summary
