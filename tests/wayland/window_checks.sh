#!/usr/bin/env bash
# Project1 on Wayland, natively, in a headless sway: the window behaviours every platform shares
# (tests/lib/window_behaviours.sh) through the Wayland launcher below, each case in a sway of its
# own, its windows floating as a desktop without tiling places them (tiled, as "maximised"). What
# only Wayland shows is in sway_checks.sh. With no case named, every one runs, one after another.
#   window_checks.sh PROJECT1 PROJECT1_REPLAYED PROJECT1_THROWING RENDER_REPORT CPUREPORT [CASE]
set -u
: "${MBT_APP_ID:?names the app id of this build; CTest sets it}"
project1=$1 replayed=$2 throwing=$3 render=$4 cpureport=$5 only=${6:-}
. "$(dirname "$0")/../lib/check.sh"
require_tool sway swaymsg grim wtype wl-paste wl-copy setpriv python3
. "$(dirname "$0")/../lib/wltest.sh"
. "$wl_lib/window_behaviours.sh"
export PROJECT1_DISPLAY=wayland
unset DISPLAY

sway_rect() { wl_node id="$1" | cut -d' ' -f2-5; }
sway_app_id() { wl_node id="$1" | cut -d' ' -f6; }
sway_wide() { [ "$(wl_node id="$1" | cut -d' ' -f4)" -gt 1000 ]; }

# --- The Wayland launcher.
wb_project1=$replayed wb_throwing=$throwing wb_live=$project1 wb_wait=30 wb_tmp=$wl_tmp
wb_dump=$window_data/$window_dump.txt
maximise=0
wb_start() {
  maximise=0
  [ "${2:-}" = maximised ] && maximise=1
  PROJECT1_TEST_DUMP=$wb_dump "$1" >"$wl_tmp/p1.out" 2>"$wl_tmp/p1.err" &
  pid=$!
  wl_pids+=("$pid")
}
# The window tiled, as maximised: sway tiles it after it is mapped, after the show handler drew
# at the designed size, as openbox maximises on map.
wb_window() {
  local node id
  node=$(wait_until "$1" wl_node pid="$pid" name="$2") || return 1
  id=${node%% *}
  if [ "$maximise" = 1 ] && [ "$2" = "$window_title" ]; then
    swaymsg "[con_id=$id] floating disable" >/dev/null
    wait_until 10 sway_wide "$id" || return 1
  fi
  echo "$id"
}
wb_shown() { wl_node name="$1" | cut -d' ' -f1; }
wb_identity() {
  check_eq "$1: the title" "$(wl_node id="$win" name="$window_title" | cut -d' ' -f1)" "$win"
  check_eq "$1: the app id of the desktop entry" "$(sway_app_id "$win")" "$MBT_APP_ID"
}
wb_size() { sway_rect "$1" | cut -d' ' -f3-; }
wb_resize() {
  swaymsg "[con_id=$1] resize set $2 $3" >/dev/null
  wait_until 10 sized "$@"
}
sized() { [ "$(wb_size "$1")" = "$2 $3" ]; }
wb_shot() {
  local id=$1
  shift
  wl_shot "$(sway_rect "$id")" 1 "$@"
}
wb_render() { "$render" "$1" "$2" "$wb_dump"; }
# Wayland has no resolution to set: an output's scale is the compositor's (sway_checks.sh).
wb_set_dpi() { [ "$1" = 96 ]; }
wb_seen_ppi() { echo 96; }
# A pause first, so that the box has the keyboard before the key comes.
wb_answer() {
  swaymsg "[con_id=$1] focus" >/dev/null
  wtype -s 300 -k Return
}
wb_close() {
  swaymsg "[pid=$pid] kill" >/dev/null
  wl_wait_exit "$pid" 10
  wb_status=$wl_status
}
wb_stop() {
  kill "$pid" 2>/dev/null
  wl_wait_exit "$pid" 10
  wb_status=$wl_status
}
wb_report() { "$cpureport" --replay "$wb_dump"; }
wb_live_report() { "$cpureport"; }
pasted_is() { [ "$(timeout 5 wl-paste --no-newline 2>/dev/null)" = "$1" ]; }
# wtype_args KEY: xdotool's name of a key (ctrl+c) as wtype's arguments (-M ctrl -k c -m ctrl).
wtype_args() {
  local key=$1 mods=() mod
  while [[ $key == *+* ]]; do
    mods+=("${key%%+*}")
    key=${key#*+}
  done
  for mod in "${mods[@]}"; do printf -- '-M\n%s\n' "$mod"; done
  printf -- '-k\n%s\n' "$key"
  for mod in "${mods[@]}"; do printf -- '-m\n%s\n' "$mod"; done
}
wb_copy() {
  local none="" key args
  [ "$1" = -n ] && { none=1; shift; }
  wl-copy "not ours"
  wait_until 10 pasted_is "not ours"
  swaymsg "[con_id=$win] focus" >/dev/null
  for key in "$@"; do
    mapfile -t args < <(wtype_args "$key")
    # A pause first, so that the window has the keyboard before the first key comes.
    wtype -s 300 "${args[@]}"
  done
  if [ -n "$none" ]; then
    sleep 0.3  # a copy that is not to come gives no sign that it will not: the time one takes
  else
    wait_until 10 eval '! pasted_is "not ours"'
  fi
  timeout 5 wl-paste --no-newline >"$wl_tmp/copied.txt" 2>/dev/null
}
wb_copied_nothing() { test "$(cat "$wl_tmp/copied.txt")" = "not ours"; }
wb_face() { echo "$window_btnface"; }

# One case in a sway of its own, at scale 1.
run_case() {
  wl_start_sway "output HEADLESS-1 mode 1280x1024 scale 1" "default_border none" \
    "default_floating_border none" "for_window [app_id=\"$MBT_APP_ID\"] floating enable" ||
    { fail "$1: no sway"; return; }
  "wb_$1"
  local status=$?
  kill "$sway_pid" 2>/dev/null
  wl_wait_exit "$sway_pid" 10
  return $status
}

case_status=0
for name in ${only:-$wb_names}; do
  case " $wb_names " in
    *" $name "*) run_case "$name" || case_status=$? ;;
    *) echo "window_checks.sh: no case '$name'" >&2; exit 2 ;;
  esac
done
summary || exit 1
[ -n "$only" ] && [ "$case_status" = 77 ] && exit 77
exit 0
