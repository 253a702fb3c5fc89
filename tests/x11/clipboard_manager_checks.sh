#!/usr/bin/env bash
# The copy outlives the window where a clipboard manager runs. At exit the window that owns
# CLIPBOARD hands the text to the owner of CLIPBOARD_MANAGER by the freedesktop convention
# (SAVE_TARGETS), the window unmapped at once and the handover waited for 1.5 s at most; with no
# manager, or nothing of ours on the clipboard, nothing is asked and nothing waited for.
#
# Each case starts a manager (or none) and the program, copies (or not), closes the window as a
# window manager does (WM_DELETE_WINDOW) or has another client destroy it, and checks what is
# left to paste, what the manager was asked and the exit status. How long the closing took is
# printed (TIME lines): when the window was unmapped and destroyed, and when the program ended;
# only a hang (10 s) fails a case. The managers:
#   own            X11_CLIENT's (tests/x11/x11_client.cpp): one that saves the targets it is
#                  asked to and then owns CLIPBOARD with them, one that refuses, one that never
#                  answers; each copies nothing by itself. Also: the server going away while the
#                  program waits for a manager that never answers.
#   xfce4-clipman  Debian's, which owns CLIPBOARD_MANAGER and never answers SAVE_TARGETS, but
#                  copies every change of CLIPBOARD as it happens and owns it again once its
#                  owner is gone. Skipped (77) where it is not installed.
# The window runs on a recorded processor (Project1_replayed), whose report is known before it
# starts.
#   clipboard_manager_checks.sh PROJECT1_REPLAYED CPUREPORT X11_CLIENT own|xfce4-clipman
set -u
project1=$1 cpureport=$2 client=$3 managers=$4
tools="Xvfb xdotool xclip"
[ "$managers" = xfce4-clipman ] && tools+=" xfce4-clipman dbus-daemon"
. "$(dirname "$0")/../lib/check.sh"
# shellcheck disable=SC2086  # $tools is a list of names, split on purpose
require_tool $tools
. "$(dirname "$0")/../lib/xtest.sh"
export PROJECT1_TEST_DUMP=$window_data/$window_dump.txt
"$cpureport" --replay "$PROJECT1_TEST_DUMP" >"$xt_tmp/report.txt" || { echo "cpureport failed"; exit 1; }

xt_start_x || exit 1

clipboard() { timeout 10 xclip -o -selection clipboard "$@"; }
owner() { "$client" owner "$1"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# start_manager KIND: x11_client's save, refuse or silent (its lines in $xt_tmp/manager.log), or
# xfce4-clipman on a session bus of its own, with a home of its own; none starts nothing. Sets
# $manager_pids; returns once the manager owns CLIPBOARD_MANAGER.
start_manager() {
  manager_pids=()
  : >"$xt_tmp/manager.log"
  case $1 in
    none) return 0 ;;
    xfce4-clipman) start_clipman || return 1 ;;
    *)
      "$client" manager "$1" >"$xt_tmp/manager.log" 2>&1 &
      manager_pids+=($!)
      ;;
  esac
  xt_pids+=("${manager_pids[@]}")
  wait_until 10 eval '[ "$(owner CLIPBOARD_MANAGER)" != None ]'
}
# xfce4-clipman with a bus and a home of its own, as a desktop session would start it. Without a
# system tray it ends itself after a minute: each case is far shorter.
start_clipman() {
  local home address
  home=$(mktemp -d "$xt_tmp/clipman.XXXX")
  mkfifo "$home/bus"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$home/bus" >/dev/null 2>&1 &
  manager_pids+=($!)
  read -r -t 10 address <"$home/bus" || { echo "no session bus"; return 1; }
  (cd "$home" && exec env -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
    DBUS_SESSION_BUS_ADDRESS="$address" GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
    xfce4-clipman >"$xt_tmp/clipman.err" 2>&1) &
  manager_pids+=($!)
}
stop_manager() {
  local p
  for p in "${manager_pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${manager_pids[@]}"; do xt_wait_exit "$p" 10; done
  wait_until 10 eval '[ "$(owner CLIPBOARD_MANAGER)" = None ]' || echo "CLIPBOARD_MANAGER still owned"
}

# transcript MANAGER ASKED: what x11_client's manager should say it did; $xt_tmp/copied.txt is what
# the program offered.
transcript() {
  local bytes
  bytes=$(wc -c <"$xt_tmp/copied.txt")
  echo ready
  [ "$2" = yes ] || return 0
  echo "asked to save: UTF8_STRING STRING"
  case $1 in
    save)
      echo "offered: MULTIPLE STRING TARGETS TIMESTAMP UTF8_STRING"
      echo "saved UTF8_STRING UTF8_STRING $bytes bytes"
      echo "saved STRING STRING $bytes bytes"
      echo "owns CLIPBOARD"
      echo "answered _PROJECT1_SAVE_TARGETS"
      ;;
    refuse) echo "answered None" ;;
    silent) echo ignored ;;
  esac
}

# start_and_copy BEFORE: starts the program (sets $pid and $win) and copies unless BEFORE is
# nothing; the copy, in $xt_tmp/copied.txt, is to be the report as cpureport writes it (the
# case compares them).
start_and_copy() {
  xt_launch "$project1" || return 1
  : >"$xt_tmp/copied.txt"
  [ "$1" = nothing ] && return 0
  xdotool windowfocus --sync "$win" 2>/dev/null && xdotool key ctrl+c 2>/dev/null
  wait_until 5 eval '[ "$(owner CLIPBOARD)" = "$(printf 0x%x "$win")" ]'
  clipboard >"$xt_tmp/copied.txt"
  return 0
}

times=()
# one_case MANAGER BEFORE CLOSE WANT ASKED, a line of the tables below.
one_case() {
  local manager=$1 before=$2 close=$3 want=$4 asked=$5
  local name="$1, $2, $3" t0 ended closed
  check_is "$name: the owner of CLIPBOARD before" "$(owner CLIPBOARD)" None
  start_manager "$manager" || { fail "$name: the manager did not start"; stop_manager; return; }
  if ! start_and_copy "$before"; then
    fail "$name: no window"
    stop_manager
    return
  fi
  [ "$before" = nothing ] || check "$name: the copy is the report" \
    cmp "$xt_tmp/copied.txt" "$xt_tmp/report.txt"
  if [ "$before" = copy+other ]; then
    printf 'not ours' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
    xt_pids+=($!)
    other=$!
    check "$name: another client copied" wait_until 5 eval '[ "$(clipboard)" = "not ours" ]'
  fi
  t0=$(now_ms)
  case $close in
    wm) closed="window $("$client" close "$win" | paste -sd, | sed 's/,/, /g'); " ;;
    destroy) xdotool windowclose "$win" 2>/dev/null; closed="" ;;
  esac
  wait_until 10 eval '! kill -0 "$pid" 2>/dev/null'
  ended=$(($(now_ms) - t0))
  xt_wait_exit "$pid" 1
  times+=("TIME $name: ${closed}the program ended after $ended ms")
  check_is "$name: exit status" "$xt_status" 0
  case $want in
    report)
      # A manager that copies on a change owns CLIPBOARD again only once it sees the owner gone.
      wait_until 5 eval '[ "$(owner CLIPBOARD)" != None ]'
      check "$name: UTF8_STRING pasted after the window" cmp <(clipboard) "$xt_tmp/copied.txt"
      check "$name: STRING pasted after the window" cmp <(clipboard -t STRING) "$xt_tmp/copied.txt"
      ;;
    nothing) check_not "$name: nothing to paste after the window" clipboard ;;
    other) check_is "$name: the other client's copy" "$(clipboard)" "not ours" ;;
  esac
  case $manager in
    save | refuse | silent)
      check "$name: what the manager did" diff "$xt_tmp/manager.log" <(transcript "$manager" "$asked")
      ;;
  esac
  [ "$before" = copy+other ] && { kill "$other"; xt_wait_exit "$other" 10; }
  stop_manager
}

if [ "$managers" = xfce4-clipman ]; then
  # manager      before  close  want    asked
  cases="xfce4-clipman copy wm report -"
else
  # manager      before      close    want     asked
  cases="save          copy        wm       report   yes
         refuse        copy        wm       nothing  yes
         silent        copy        wm       nothing  yes
         none          copy        wm       nothing  -
         save          nothing     wm       nothing  no
         save          copy+other  wm       other    no
         save          copy        destroy  nothing  no
         none          nothing     wm       nothing  -"
fi
while read -r manager before close want asked; do
  one_case "$manager" "$before" "$close" "$want" "$asked"
done <<<"$cases"

# The server goes away while the program waits for a manager that never answers: it ends at
# once, as it does when the server goes away under it at any time: status 1 and one line.
if [ "$managers" = own ]; then
  xt_start_x && {
    start_manager silent && start_and_copy copy && {
      "$client" message "$win" WM_PROTOCOLS 32
      if wait_until 10 grep -qx ignored "$xt_tmp/manager.log"; then
        t0=$(now_ms)
        kill "$xvfb_pid"
        wait_until 10 eval '! kill -0 "$pid" 2>/dev/null'
        ended=$(($(now_ms) - t0))
        xt_wait_exit "$pid" 1
        times+=("TIME server gone during the handover: the program ended $ended ms after it")
        [ "$xt_status" != timeout ] && [ "$xt_status" -eq 1 ] && pass ||
          fail "server gone during the handover: status $xt_status, wanted 1"
        check_grep "server gone during the handover: the message" "$(cat "$xt_tmp/p1.err")" \
          "lost the connection to the X server"
      else
        fail "server gone during the handover: the manager was not asked: $(cat "$xt_tmp/manager.log")"
      fi
    }
  }
fi

printf '%s\n' "${times[@]}"
summary
