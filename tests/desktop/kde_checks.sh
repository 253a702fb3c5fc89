#!/usr/bin/env bash
# Project1 on KDE Plasma's compositor, KWin, natively on Wayland and headless (its virtual
# output), on the recorded processor (Project1_replayed): the window KWin lists (caption, the
# desktop entry's name), KWin's own title bar, the client area read pixel by pixel from KWin's
# screenshots against the picture drawn with no window at scales 1, 2, 1.25 and 1.5, maximised
# and restored, the copy keys against cpureport, closing, and the compositor going away.
#   kde_checks.sh PROJECT1_REPLAYED RENDER_REPORT CPUREPORT DUMP WL_CLIENT
# KWin is driven as a desktop's own tools drive it: windows through KWin scripts loaded over
# D-Bus, screenshots through org.kde.KWin.ScreenShot2, keys through its fake input protocol, the
# clipboard through data control (wl-paste). KWin 5 (Debian 12) and 6 (Debian 13) differ in
# their flags, script objects and D-Bus paths; each is found out here, not assumed.
# shellcheck disable=SC2016  # wait_window's conditions are single-quoted: it evaluates them
set -u
project1=$1 render=$2 cpureport=$3 dump=$4 client=$5
here=$(cd "$(dirname "$0")" && pwd)
# Debian's Python, which has python3-dbus (a python3 first on PATH may not).
bus_py=/usr/bin/python3

. "$(dirname "$0")/../lib/check.sh"
require_tool kwin_wayland dbus-run-session wl-paste wl-copy
"$bus_py" -c 'import dbus' 2>/dev/null || { echo "SKIP: needs python3-dbus"; exit 77; }

# A session bus of our own, gone with the test: KWin owns its names there, and the window finds
# it as it would in a Plasma session.
if [ -z "${KDE_CHECKS_SESSION:-}" ]; then
  exec dbus-run-session -- env KDE_CHECKS_SESSION=1 bash "$0" "$@" 2> >(grep -v 'fd limit' >&2)
fi

. "$here/../lib/wltest.sh"
export PROJECT1_DISPLAY=wayland PROJECT1_TEST_DUMP=$dump
unset DISPLAY WAYLAND_DISPLAY

# The installed kwin_wayland carries a file capability (cap_sys_resource on Debian 12,
# cap_sys_nice on 13) that a container may refuse to run; a plain copy carries none and runs the
# same. The copy keeps the name: KWin 6's own Qt platform plugin works only in a "kwin_wayland".
kwin=$wl_tmp/kwin_wayland
cp /usr/bin/kwin_wayland "$kwin" 2>/dev/null || cp "$(command -v kwin_wayland)" "$kwin"
kwin_version=$(env -i PATH="$PATH" "$kwin" --version 2>/dev/null | awk '{print $2; exit}')
[ -n "$kwin_version" ] || { echo "SKIP: kwin_wayland does not run here: $("$kwin" --version 2>&1 | tail -1)"; exit 77; }
echo "KWin $kwin_version"
kwin_major=${kwin_version%%.*}
kwin_help=$("$kwin" --help-all 2>&1)
# Flags that one release has and another does not; each only where --help names it.
kwin_flags=()
for flag in --no-lockscreen --no-global-shortcuts --no-kactivities; do
  grep -q -- "$flag" <<<"$kwin_help" && kwin_flags+=("$flag")
done

# A configuration of its own: Breeze's title bar (KWin's default decoration, named so that a
# missing plugin shows in KWin's log), no animations to catch half-way, a US keymap (the one the
# fake input's key codes are read in).
config=$wl_tmp/config
mkdir -p "$config"
printf '%s\n' "[org.kde.kdecoration2]" "library=org.kde.breeze" "" "[Plugins]" \
  "fadeEnabled=false" "scaleEnabled=false" "glideEnabled=false" "slidingpopupsEnabled=false" \
  >"$config/kwinrc"
printf '%s\n' "[KDE]" "AnimationDurationFactor=0" >"$config/kdeglobals"
printf '%s\n' "[Layout]" "LayoutList=us" "Use=true" >"$config/kxkbrc"

# output_config WIDTH HEIGHT SCALE: KWin 6's stored layout of its one virtual output. KWin 6 makes
# the virtual output --width x --scale pixels wide and then lays it out at the scale it stores
# (1 for an output it has not seen), so the scale is given here, the output's pixels by the flags.
output_config() {
  cat >"$config/kwinoutputconfig.json" <<EOF
[{"name": "outputs", "data": [{"connectorName": "Virtual-0", "scale": $3,
  "mode": {"width": $1, "height": $2, "refreshRate": 60000}}]},
 {"name": "setups", "data": [{"lidClosed": false, "outputs": [{"enabled": true, "outputIndex": 0,
  "position": {"x": 0, "y": 0}, "priority": 0}]}]}]
EOF
}

kwin_count=0
# start_kwin WIDTH HEIGHT SCALE: KWin on its virtual output of WIDTH x HEIGHT pixels at SCALE;
# sets $kwin_pid, $kwin_log and $WAYLAND_DISPLAY once its socket and its scripting are there.
start_kwin() {
  wl_runtime "kwin$((++kwin_count))"
  # KWin runs as whoever runs the test, root too (it needs no other user, unlike sway), so the
  # runtime folder is that user's.
  chown "$(id -u):$(id -g)" "$XDG_RUNTIME_DIR"
  kwin_log=$wl_tmp/kwin$kwin_count.log
  local flag_scale=$3
  if [ "$kwin_major" -ge 6 ]; then
    output_config "$@"
    flag_scale=1
  fi
  HOME=$wl_tmp XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=offscreen \
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
    QT_LOGGING_RULES="js.debug=true;kwin_scripting.debug=true" \
    "$kwin" --virtual --width "$1" --height "$2" --scale "$flag_scale" --socket wayland-kde \
    "${kwin_flags[@]}" >"$kwin_log" 2>&1 &
  kwin_pid=$!
  wl_pids+=("$kwin_pid")
  WAYLAND_DISPLAY=$(wl_wait_socket 10 wayland-kde) || {
    echo "KWin did not start: $(tail -3 "$kwin_log")"
    return 1
  }
  export WAYLAND_DISPLAY
  wait_until 10 dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && return 0
  echo "KWin's scripting is not on the bus: $(tail -3 "$kwin_log")"
  return 1
}

# kwin_window [JS]: runs a KWin script over the window of $pid; prints, tab-separated, its id,
# caption, resource class, desktop file name, frame "X Y W H", client "X Y W H" and maximised
# ("0" or "3"), then does JS with the window as `w` (e.g. w.closeWindow()). Nothing when KWin lists
# no such window. KWin 6 lists windows in windowList() and has clientGeometry; KWin 5 has
# clientList() and its bufferGeometry is the client's.
kwin_window() {
  local js=$wl_tmp/window$$.js
  cat >"$js" <<EOF
print("KWINTEST BEGIN");
var list = workspace.windowList ? workspace.windowList() : workspace.clientList();
function box(r) { return [r.x, r.y, r.width, r.height].join(" "); }
for (var i = 0; i < list.length; i++) {
  var w = list[i];
  if (w.pid != $pid) continue;
  var c = w.clientGeometry ? w.clientGeometry : w.bufferGeometry;
  var m = w.maximizeMode !== undefined ? w.maximizeMode :
          (w.frameGeometry.width >= workspace.workspaceWidth ? 3 : 0);
  print([w.internalId, w.caption, w.resourceClass, w.desktopFileName, box(w.frameGeometry),
         box(c), m].join("\t"));
  ${1:-}
}
print("KWINTEST END");
EOF
  "$bus_py" "$here/kwin_bus.py" script "$js" "$kwin_log"
}

# window_field N: field N of kwin_window's line, as $window holds it.
window_field() { cut -f "$1" <<<"$window"; }

# wait_window SECONDS [CONDITION]: waits for kwin_window's line, or one for which CONDITION (a
# shell test on $window) holds; leaves it in $window.
wait_window() { wait_until "$1" window_holds "${2:-}"; }
window_holds() {
  window=$(kwin_window 2>/dev/null)
  [ -n "$window" ] && { [ -z "$1" ] || eval "$1"; }
}

# launch: Project1_replayed in the session; sets $pid and $window, or fails.
launch() {
  "$project1" >"$wl_tmp/p1.out" 2>"$wl_tmp/p1.err" &
  pid=$!
  wl_pids+=("$pid")
  wait_window 10 || { fail "no window in KWin's list: $(head -c 300 "$wl_tmp/p1.err")"; return 1; }
}

# shot FILE [frame]: KWin's screenshot of the window at the output's own pixels, once what the
# window committed is composited: two screenshots in a row the same (bounded: after 5 s the last
# is kept, for the checks to show).
shot() {
  shot_once "$@"
  wait_until 5 shot_again "$@"
  rm -f "$1.last"
}
shot_once() { "$bus_py" "$here/kwin_bus.py" shot "$(window_field 1)" "$@"; }
shot_again() { mv -f "$1" "$1.last" && shot_once "$@" && cmp -s "$1" "$1.last"; }

ppm() { "$bus_py" "$wl_lib/ppm.py" "$@"; }

# have_shots: KWin offers ScreenShot2. KWin 6 offers it only while it composites with OpenGL,
# which its virtual output does only on a DRM render node; without one (a container) it paints
# with QPainter and has no screenshots; then every picture check is one visible skip.
have_shots() {
  dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/ScreenShot2 \
    org.freedesktop.DBus.Introspectable.Introspect 2>/dev/null | grep -q 'org.kde.KWin.ScreenShot2'
}
compositing() {
  dbus-send --session --print-reply=literal --dest=org.kde.KWin /Compositor \
    org.freedesktop.DBus.Properties.Get string:org.kde.kwin.Compositing string:compositingType 2>/dev/null |
    awk '{print $NF}'
}

# size_of "X Y W H": "W H", rounded to whole units.
size_of() { awk '{printf "%d %d\n", $3 + 0.5, $4 + 0.5}' <<<"$1"; }

# The build's ID names the desktop entry; it is the app id KWin should find the entry by.
app_id=${MBT_APP_ID:?names the app id of this build; CTest sets it}
"$render" 96 "$wl_tmp/expected96.ppm" "$dump" >/dev/null || fail "render_report failed"
"$cpureport" --replay "$dump" >"$wl_tmp/report.txt" || fail "cpureport failed"

# copies NAME KEY: the key, with the window focused, puts exactly the report on the clipboard.
copies() {
  wl-copy "not ours"
  wait_until 5 eval '[ "$(timeout 5 wl-paste --no-newline 2>/dev/null)" = "not ours" ]'
  "$client" kwin-key "$2" || { fail "$1: the key was not sent"; return; }
  # Until the selection changes hands (bounded): KWin hands the key on, the window copies.
  wait_until 5 eval '[ "$(timeout 5 wl-paste --no-newline 2>/dev/null)" != "not ours" ]'
  timeout 5 wl-paste --no-newline >"$wl_tmp/pasted.txt" 2>/dev/null
  local got
  if cmp -s "$wl_tmp/report.txt" "$wl_tmp/pasted.txt"; then got="the report"; else got=$(head -c 80 "$wl_tmp/pasted.txt"); fi
  check_is "$1 copies the report" "$got" "the report"
}

# --- Scale 1: the window, its title bar, maximised and restored, the copy keys, closing.
start_kwin 1280 1024 1 || exit 1
# KWin loads its effects, the screenshots among them, once it composites: waited for (bounded)
# unless it composites with QPainter, which has none.
shots=no
wait_until 5 eval 'have_shots || [ "$(compositing)" = qpainter ]'
have_shots && shots=yes
if [ "$shots" = no ]; then
  echo "SKIP: the pictures (title bar, scales 1, 2, 1.25, 1.5, maximised): KWin $kwin_version offers no ScreenShot2 here, compositing with $(compositing) (no DRM render node for OpenGL)"
fi
if launch; then
  check_is "caption" "$(window_field 2)" "$window_title"
  check_is "app id (desktop file name) is the desktop entry's" "$(window_field 4)" "$app_id"
  read -r fx fy fw fh <<<"$(window_field 5)"
  read -r _ cy cw ch <<<"$(window_field 6)"
  check_is "client size" "$(size_of "$(window_field 6)")" "$window_width $window_height"
  if grep -q 'Could not locate decoration plugin' "$kwin_log"; then
    echo "SKIP: title bar: KWin has no Breeze decoration ($(grep -m1 'decoration plugin' "$kwin_log"); kwin-style-breeze)"
  else
    check_num "frame taller than the client (a title bar): frame $fw x $fh, client $cw x $ch" \
      "${fh%.*}" -gt "${ch%.*}"
    if [ "$shots" = yes ]; then
      # The title bar: the frame's rows above the client, as KWin draws them on the screen.
      "$bus_py" "$here/kwin_bus.py" area "${fx%.*}" "${fy%.*}" "${fw%.*}" $((${cy%.*} - ${fy%.*})) \
        "$wl_tmp/title.ppm"
      read -r tw th < <(ppm size "$wl_tmp/title.ppm")
      title_colour=$(ppm pixel "$wl_tmp/title.ppm" 1 1)
      check_not "the screenshot shows a title bar (not all $title_colour)" ppm fill "$wl_tmp/title.ppm" 0 0 "$tw" "$th" "$title_colour"
      check_not "the title bar is not the report's blue" test "$title_colour" = "$window_blue"
    fi
  fi
  if [ "$shots" = yes ]; then
    shot "$wl_tmp/shot96.ppm"
    check_is "screenshot size" "$(ppm size "$wl_tmp/shot96.ppm")" "$window_width $window_height"
    check "screenshot is the report" ppm same "$wl_tmp/shot96.ppm" "$wl_tmp/expected96.ppm"
  fi

  copies "Ctrl+C" ctrl+c
  copies "Ctrl+Insert" ctrl+Insert

  # Maximised: larger, the picture where it was in the client area, the button face around it;
  # restored: the size it had.
  restored=$(size_of "$(window_field 6)")
  kwin_window "w.setMaximize(true, true);" >/dev/null
  if wait_window 5 '[ "$(window_field 7)" = 3 ] && [ "$(size_of "$(window_field 6)")" != "$restored" ]'; then
    read -r mw mh <<<"$(size_of "$(window_field 6)")"
    check_num "maximised: wider" "$mw" -gt "$window_width"
    check_num "maximised: taller" "$mh" -gt "$window_height"
    if [ "$shots" = yes ]; then
      shot "$wl_tmp/max.ppm"
      check_is "maximised: screenshot is the client area" "$(ppm size "$wl_tmp/max.ppm")" "$mw $mh"
      check "maximised: the picture at the top left" ppm same "$wl_tmp/max.ppm" "$wl_tmp/expected96.ppm"
      check "maximised: button face right" ppm fill "$wl_tmp/max.ppm" "$window_width" 0 "$mw" "$mh" "$window_btnface"
      check "maximised: button face below" ppm fill "$wl_tmp/max.ppm" 0 "$window_height" "$window_width" "$mh" "$window_btnface"
    fi
  else
    fail "maximised: got '$(window_field 7)' at $(window_field 6), wanted maximised (3) and larger than $restored"
  fi
  kwin_window "w.setMaximize(false, false);" >/dev/null
  wait_window 5 '[ "$(window_field 7)" = 0 ] && [ "$(size_of "$(window_field 6)")" = "$restored" ]'
  check_is "restored: size" "$(size_of "$(window_field 6)")" "$restored"
  if [ "$shots" = yes ]; then
    shot "$wl_tmp/restored.ppm"
    check "restored: screenshot is the report" ppm same "$wl_tmp/restored.ppm" "$wl_tmp/expected96.ppm"
  fi

  kwin_window "w.closeWindow();" >/dev/null
  wl_wait_exit "$pid" 10
  check_is "closed by KWin: status" "$wl_status" 0
  check_is "closed by KWin: standard error" "$(head -c 300 "$wl_tmp/p1.err")" ""
fi

# --- The compositor killed under the window: status 1, one line.
if launch; then
  kill "$kwin_pid"
  wl_wait_exit "$pid" 10
  check_is "KWin killed: status" "$wl_status" 1
  # (A busy accessibility bus may add the window's one line about it, which it may always say.)
  check_is "KWin killed: lines on standard error, the screen reader's aside" \
    "$(grep -vc '^Project1: screen reader support:' "$wl_tmp/p1.err")" 1
  echo "KWin killed: the window said: $(head -c 300 "$wl_tmp/p1.err")"
fi
wait "$kwin_pid" 2>/dev/null

# scale_row SCALE PPI WIDTH HEIGHT: the window on an output of WIDTH x HEIGHT pixels at SCALE is
# built at PPI, its client area whole pixels with room for the picture, and (where KWin takes
# screenshots) shows it a pixel per pixel, the padding the button face.
scale_row() {
  local scale=$1 ppi=$2 ew eh uw uh sw="" sh cw ch
  "$render" "$ppi" "$wl_tmp/expected$ppi.ppm" "$dump" >/dev/null || fail "render_report $ppi failed"
  read -r ew eh < <(ppm size "$wl_tmp/expected$ppi.ppm")
  start_kwin "$3" "$4" "$scale" || { fail "scale $scale: KWin did not start"; return; }
  if launch; then
    # Borderless, its corner where units fall on whole pixels (200 units: 250 pixels at 1.25,
    # 300 at 1.5): Breeze's title bar is 37 units high, which at 1.5 puts the client area half a
    # pixel down, and KWin's placement need not put it on a whole pixel either. KWin keeps the
    # frame's size as the border goes: the client is given its own size back.
    read -r _ _ cw ch <<<"$(window_field 6)"
    kwin_window "w.noBorder = true;" >/dev/null
    wait_window 5 '[ "$(window_field 5)" = "$(window_field 6)" ]' ||
      fail "scale $scale: still a border: frame $(window_field 5), client $(window_field 6)"
    kwin_window "w.frameGeometry = {x: 200, y: 200, width: $cw, height: $ch};" >/dev/null
    wait_window 5 '[ "$(window_field 6)" = "200 200 $cw $ch" ]' ||
      fail "scale $scale: the window not moved to 200 200 at $cw x $ch: $(window_field 6)"
    read -r uw uh <<<"$(size_of "$(window_field 6)")"
    # Whole pixels at the scale, so that its buffer can be shown a pixel per pixel.
    check_is "scale $scale: client area of whole pixels ($uw x $uh units)" \
      "$(awk -v w="$uw" -v h="$uh" -v s="$scale" 'BEGIN { print (w * s == int(w * s) && h * s == int(h * s)) ? "whole" : w * s " x " h * s }')" whole
    check "scale $scale: room for the $ew x $eh picture in $uw x $uh units" \
      awk -v w="$uw" -v h="$uh" -v s="$scale" -v ew="$ew" -v eh="$eh" 'BEGIN { exit !(w * s >= ew && h * s >= eh) }'
    if [ "$shots" = yes ]; then
      shot "$wl_tmp/shot$ppi.ppm"
      read -r sw sh < <(ppm size "$wl_tmp/shot$ppi.ppm")
      check_is "scale $scale: screenshot of the client area's pixels" "$sw $sh" \
        "$(awk -v w="$uw" -v h="$uh" -v s="$scale" 'BEGIN { printf "%d %d\n", w * s + 0.5, h * s + 0.5 }')"
      check "scale $scale: screenshot is the report" ppm same "$wl_tmp/shot$ppi.ppm" "$wl_tmp/expected$ppi.ppm"
      check "scale $scale: padded right" ppm fill "$wl_tmp/shot$ppi.ppm" "$ew" 0 "$sw" "$sh" "$window_btnface"
      check "scale $scale: padded below" ppm fill "$wl_tmp/shot$ppi.ppm" 0 "$eh" "$sw" "$sh" "$window_btnface"
    fi
    echo "scale $scale: built at $ew x $eh, shown in $uw x $uh units${sw:+, screenshot $sw x $sh}"
    kwin_window "w.closeWindow();" >/dev/null
    wl_wait_exit "$pid" 10
    check_is "scale $scale: closed: status" "$wl_status" 0
  fi
  kill "$kwin_pid"
  wait "$kwin_pid" 2>/dev/null
}

# --- Other scales: the window built at 96 x the scale pixels per inch (a fractional scale
# through a viewport). Each row: scale, pixels per inch, the output's pixels (a whole number of
# units at that scale).
while read -r row; do
  # shellcheck disable=SC2086
  scale_row $row
done <<'ROWS'
2 192 2560 2048
1.25 120 1600 1280
1.5 144 1920 1536
ROWS

summary
