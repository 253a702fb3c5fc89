#!/usr/bin/env bash
# The message box of a show handler that throws (Project1_throwing), as a user meets it: on X11
# in Xvfb under openbox at Xft.dpi 96 and 192, or natively on Wayland in a headless sway at scales
# 1 and 2. Each time its screenshot is compared pixel for pixel with the picture
# render_message_box draws with no window for the same text and resolution; its size is that
# picture's (in the compositor's units on Wayland); the window waits behind it; Return answers it,
# and then the window comes. On X11 at 192 a click is answered where the scaled OK is, and not
# above it.
#   message_box_checks.sh x11|sway PROJECT1_THROWING RENDER_MESSAGE_BOX
set -u
where=$1 throwing=$2 render=$3
. "$(dirname "$0")/lib/check.sh"
# What tests/throwing_query.cpp throws, the box's one line.
text="CPUID leaf 3 could not be read"

# picture PPI FILE.ppm: the box drawn with no window; its button's "LEFT TOP RIGHT BOTTOM" in
# $button.
picture() { button=$("$render" "$1" "$2" "$text") || fail "render_message_box at $1: $button"; }

# --- X11, under a window manager, as a desktop shows a dialog.
x11_box_at() {
  local ppi=$1 attempt
  if [ "$ppi" = 96 ]; then xrdb -remove; else echo "Xft.dpi: $ppi" | xrdb -merge; fi
  picture "$ppi" "$xt_tmp/box$ppi.ppm"
  "$throwing" >"$xt_tmp/p1.out" 2>"$xt_tmp/p1.err" &
  pid=$!
  xt_pids+=("$pid")
  box=$(xt_wait_window 10 --pid "$pid" --name '^Project1$') ||
    { fail "$ppi ppi: no message box: $(head -c 300 "$xt_tmp/p1.err")"; xt_stop; return; }
  check_eq "$ppi ppi: the window waits for the box" "$(xt_visible --pid "$pid" --name "^$window_title\$")" ""
  check_eq "$ppi ppi: box size" "$(xt_client_size "$box")" "$(xt_ppm size "$xt_tmp/box$ppi.ppm")"
  xt_shot "$box" "$xt_tmp/shot$ppi.ppm"
  check "$ppi ppi: the box is its picture" xt_ppm same "$xt_tmp/shot$ppi.ppm" "$xt_tmp/box$ppi.ppm"
  # A key that comes before the box takes input is lost, so Return is sent again.
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$box" key Return 2>/dev/null
    win=$(xt_wait_window 5 --pid "$pid" --name "^$window_title\$") && break
  done
  x11_window_after "$ppi ppi: Return"
}

# x11_window_after NAME: the window came once the box was answered, and closing it ends the
# program with status 0.
x11_window_after() {
  if [ -z "$win" ]; then
    fail "$1: no window after the box: $(head -c 300 "$xt_tmp/p1.err")"
    xt_stop
    return
  fi
  pass
  check_eq "$1: the box is gone" "$(xt_visible --pid "$pid" --name '^Project1$')" ""
  wmctrl -i -c "$win"
  xt_wait_exit "$pid" 10
  check_eq "$1: closed with status 0" "$xt_status" 0
}

# x11_clicks PPI: a click just above the scaled OK leaves the box; one in its middle answers it.
x11_clicks() {
  local ppi=$1 left top right bottom
  picture "$ppi" "$xt_tmp/box$ppi.ppm"
  read -r left top right bottom <<<"$button"
  "$throwing" >"$xt_tmp/p1.out" 2>"$xt_tmp/p1.err" &
  pid=$!
  xt_pids+=("$pid")
  box=$(xt_wait_window 10 --pid "$pid" --name '^Project1$') ||
    { fail "$ppi ppi: no message box to click"; xt_stop; return; }
  xdotool mousemove --window "$box" $(((left + right) / 2)) $((top - 2)) click 1 2>/dev/null
  win=$(xt_wait_window 2 --pid "$pid" --name "^$window_title\$")
  check_eq "$ppi ppi: a click above OK: no window yet" "$win" ""
  xdotool mousemove --window "$box" $(((left + right) / 2)) $(((top + bottom) / 2)) click 1 2>/dev/null
  win=$(xt_wait_window 10 --pid "$pid" --name "^$window_title\$")
  x11_window_after "$ppi ppi: a click on OK"
}

x11_checks() {
  require_tool Xvfb xdotool xwininfo import openbox wmctrl xrdb python3
  . "$(dirname "$0")/lib/xtest.sh"
  xt_start_x || exit 1
  xt_start_openbox || fail "openbox did not start"
  x11_box_at 96
  x11_box_at 192
  x11_clicks 192
  xrdb -remove
}

# --- Wayland, natively, the box floating as on a desktop without tiling.
sway_box_at() {
  local scale=$1 mode=$2 ppi=$(($1 * 96)) w h x y bw bh units
  wl_start_sway "output HEADLESS-1 mode $mode scale $scale" "default_border none" \
    "default_floating_border none" "for_window [app_id=\"$MBT_APP_ID\"] floating enable" || return
  picture "$ppi" "$wl_tmp/box$ppi.ppm"
  read -r w h < <(wl_ppm size "$wl_tmp/box$ppi.ppm")
  "$throwing" >"$wl_tmp/p1.out" 2>"$wl_tmp/p1.err" &
  pid=$!
  wl_pids+=("$pid")
  if box=$(wl_wait_window 10 Project1); then
    check_not "scale $scale: the window waits for the box" wl_rect "$window_title"
    read -r x y bw bh <<<"$box"
    # Whole units, the picture padded with the face where its size does not divide by the scale.
    units="$(((w + scale - 1) / scale)) $(((h + scale - 1) / scale))"
    check_eq "scale $scale: box size in units" "$bw $bh" "$units"
    wl_shot "$box" "$scale" "$wl_tmp/shot$ppi.ppm"
    check_eq "scale $scale: a pixel per pixel" "$(wl_ppm size "$wl_tmp/shot$ppi.ppm")" \
      "$((bw * scale)) $((bh * scale))"
    check "scale $scale: the box is its picture" wl_ppm same "$wl_tmp/shot$ppi.ppm" "$wl_tmp/box$ppi.ppm"
    check "scale $scale: padded right" wl_ppm fill "$wl_tmp/shot$ppi.ppm" "$w" 0 $((bw * scale)) $((bh * scale)) "$window_btnface"
    check "scale $scale: padded below" wl_ppm fill "$wl_tmp/shot$ppi.ppm" 0 "$h" $((bw * scale)) $((bh * scale)) "$window_btnface"
    wtype -s 300 -k Return
    if wl_wait_window 10 "$window_title" >/dev/null; then
      pass
      check_not "scale $scale: Return: the box is gone" wl_rect Project1
      swaymsg "[pid=$pid] kill" >/dev/null
      wl_wait_exit "$pid" 10
      check_eq "scale $scale: Return, then closed: status 0" "$wl_status" 0
    else
      fail "scale $scale: Return: no window after the box: $(head -c 300 "$wl_tmp/p1.err")"
    fi
  else
    fail "scale $scale: no message box: $(head -c 300 "$wl_tmp/p1.err")"
  fi
  kill "$pid" "$sway_pid" 2>/dev/null
  wait "$sway_pid" 2>/dev/null
}

sway_checks() {
  : "${MBT_APP_ID:?names the app id of this build; CTest sets it}"
  require_tool sway swaymsg grim wtype setpriv python3
  . "$(dirname "$0")/lib/wltest.sh"
  export PROJECT1_DISPLAY=wayland
  unset DISPLAY
  sway_box_at 1 1280x1024
  sway_box_at 2 2560x2048
}

case $where in
  x11) x11_checks ;;
  sway) sway_checks ;;
  *) echo "message_box_checks.sh: no display system '$where' (x11 or sway)"; exit 2 ;;
esac
summary
