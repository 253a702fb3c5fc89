# shellcheck shell=bash
# The report window's behaviours that every platform shares, written once: the title, the size at
# each resolution, the picture against the one drawn with no window, enlarging, starting
# maximised, closing, an exception in the report, and the copy keys. Sourced after xtest.sh by a
# launcher (tests/x11/window_checks.sh natively, tests/wine/window_checks.sh under Wine), under a
# window manager, which first defines how each thing is done on its platform:
#   wb_start PROGRAM [maximised]  starts PROGRAM ($wb_project1 or $wb_throwing); sets $pid
#   wb_window SECONDS NAME        prints the program's visible window whose name matches NAME
#   wb_render PPI FILE.ppm        the picture Project1 draws on this processor at PPI, no window
#   wb_set_dpi PPI                the resolution the next start finds
#   wb_seen_ppi                   prints the resolution a program that declares no DPI awareness
#                                 is then shown (the one set, or what the system makes of it)
#   wb_close                      closes $win through the window manager and waits for the
#                                 program; its status, or "timeout", in $xt_status
#   wb_stop                       ends the running program, whatever it shows
#   wb_report                     prints the report the copy keys copy, as that platform ends lines
#   wb_copy KEY...                gives the clipboard to someone else, sends each KEY to $win and
#                                 leaves what the clipboard then holds in $xt_tmp/copied.txt
#   wb_copied_nothing             whether the clipboard still holds what wb_copy left there
#   wb_face SHOT W H              prints the colour expected beside the picture in a W x H shot
# and $wb_wait, the seconds a window may take to show.
blue=$window_blue
designed="$window_width $window_height"

# wb_reference PPI COMMAND...: COMMAND between two reference pictures at PPI (xt_same_either).
wb_reference() {
  local ppi=$1 status
  shift
  wb_render "$ppi" "$xt_tmp/expected$ppi.ppm" || fail "no reference picture at $ppi"
  "$@"
  status=$?
  wb_render "$ppi" "$xt_tmp/expected$ppi.after.ppm"
  return $status
}

# wb_same_picture NAME SHOT PPI [RECT]: the screenshot shows the report drawn at PPI.
wb_same_picture() {
  local name=$1 shot=$2 ppi=$3
  shift 3
  xt_same_either "$name" xt_ppm "$shot" "$xt_tmp/expected$ppi.ppm" "$xt_tmp/expected$ppi.after.ppm" "$@"
}

# wb_main_window: waits for the main window of the program started last; sets $win.
wb_main_window() {
  win=$(wb_window "$wb_wait" "^$window_title\$") || { win=""; fail "no window"; return 1; }
}

# wb_launch PPI [maximised]: Project1 between its reference pictures at PPI; sets $pid and $win.
wb_launch() {
  local ppi=$1
  shift
  wb_reference "$ppi" wb_start_and_wait "$@"
}
# shellcheck disable=SC2120  # wb_reference passes the arguments
wb_start_and_wait() { wb_start "$wb_project1" "$@" && wb_main_window; }

wb_close_with_zero() {
  wb_close
  check_eq "$1: ends with status 0" "$xt_status" 0
}

# The window at the designed resolution: its title, its size, its picture; enlarged, the picture
# stays and the button face fills the rest; closing ends the program with status 0.
wb_designed() {
  wb_launch 96 || return
  check_grep "_NET_WM_NAME" "$(xprop -id "$win" _NET_WM_NAME)" \
    -F "_NET_WM_NAME(UTF8_STRING) = \"$window_title\""
  check_grep "icon" "$(xprop -id "$win" _NET_WM_ICON)" "_NET_WM_ICON(CARDINAL)"
  check_eq "client size" "$(xt_client_size "$win")" "$designed"
  xt_shot "$win" "$xt_tmp/shot.ppm"
  wb_same_picture "screenshot is the report" "$xt_tmp/shot.ppm" 96
  xdotool windowsize --sync "$win" 800 700
  sleep 0.5
  xt_shot "$win" "$xt_tmp/big.ppm"
  wb_same_picture "enlarged: picture unchanged" "$xt_tmp/big.ppm" 96
  local face
  face=$(wb_face "$xt_tmp/big.ppm" 800 700)
  check "enlarged: button face right" xt_ppm fill "$xt_tmp/big.ppm" "$window_width" 0 800 700 "$face"
  check "enlarged: button face below" xt_ppm fill "$xt_tmp/big.ppm" 0 "$window_height" 800 700 "$face"
  check_ne "enlarged: not blue beside" "$face" "$blue"
  wb_close_with_zero "closing"
}

# At 120 pixels per inch the form is scaled at load, the report with it. Where the system shows
# programs that declare no DPI awareness 96 instead, as Windows 8.1 and later do (and Wine 10),
# the form keeps the designed size and picture, and the system enlarges the window by 120/96.
wb_scaled() {
  wb_set_dpi 120
  local ppi
  ppi=$(wb_seen_ppi) || fail "no resolution the program is shown at 120"
  if [ "$ppi" = 96 ] && wb_launch 96; then
    echo "at 120 pixels per inch, programs that declare no DPI awareness are shown 96"
    check_eq "shown 96 at 120: the designed size, enlarged by the system" \
      "$(xt_client_size "$win")" "$((window_width * 120 / 96)) $((window_height * 120 / 96))"
    # How the system fills the enlarged window is its own affair: Wine 10 on X11 has drawn the
    # picture unscaled in its top left in one session, and otherwise in another.
    xt_shot "$win" "$xt_tmp/shot120.ppm"
    if xt_ppm same "$xt_tmp/shot120.ppm" "$xt_tmp/expected96.ppm" >/dev/null 2>&1 ||
      xt_ppm same "$xt_tmp/shot120.ppm" "$xt_tmp/expected96.after.ppm" >/dev/null 2>&1; then
      echo "shown 96 at 120: the designed picture, unscaled in the enlarged window"
    else
      echo "shown 96 at 120: the system did not draw the picture unscaled; what it drew is not compared"
    fi
    wb_close_with_zero "closing the window shown 96 at 120"
  elif [ "$ppi" = 120 ] && wb_launch 120; then
    local w120 h120
    read -r w120 h120 < <(xt_ppm size "$xt_tmp/expected120.ppm")
    check_num "scaled beyond the design" "$w120" -gt "$window_width"
    check_eq "scaled client size" "$(xt_client_size "$win")" "$w120 $h120"
    xt_shot "$win" "$xt_tmp/shot120.ppm"
    wb_same_picture "scaled screenshot" "$xt_tmp/shot120.ppm" 120
    wb_close_with_zero "closing the scaled window"
  elif [ -n "$ppi" ]; then
    fail "at 120 the program is shown $ppi pixels per inch"
  fi
  wb_set_dpi 96
}

# Started maximised: the show handler drew at the designed size, and the picture keeps it.
wb_maximised() {
  wb_launch 96 maximised || return
  local mw mh face
  read -r mw mh < <(xt_client_size "$win")
  check_num "maximised" "$mw" -gt 1000
  xt_shot "$win" "$xt_tmp/max.ppm"
  wb_same_picture "maximised: designed picture" "$xt_tmp/max.ppm" 96
  face=$(wb_face "$xt_tmp/max.ppm" "$mw" "$mh")
  check "maximised: button face around" xt_ppm fill "$xt_tmp/max.ppm" "$window_width" 0 "$mw" "$mh" "$face"
  check_ne "maximised: not blue around" "$face" "$blue"
  wb_close_with_zero "closing the maximised window"
}

# wb_past_box: starts the throwing program and answers its message box; sets $box and $win. A key
# that comes before the box takes input is lost, so it is sent again.
wb_past_box() {
  wb_start "$wb_throwing"
  box=$(wb_window "$wb_wait" '^Project1$') || { fail "no message box"; return 1; }
  check_eq "message box comes first" "$(xt_visible --name "^$window_title\$")" ""
  local attempt
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$box" key Return 2>/dev/null ||
      xdotool key --window "$box" Return 2>/dev/null
    win=$(wb_window 20 "^$window_title\$") && return 0
  done
  fail "no window after the message box"
  return 1
}

# An exception in the show handler: a message box first, then the window with what was drawn.
wb_exception() {
  if wb_reference 96 wb_past_box; then
    xt_shot "$win" "$xt_tmp/partial.ppm"
    # Lines 1 and 2 (leaf 0) were drawn; from line 3's top on the picture is blue.
    wb_same_picture "partial report" "$xt_tmp/partial.ppm" 96 0 0 "$window_width" 31
    check "nothing after the failure" xt_ppm fill "$xt_tmp/partial.ppm" 0 31 \
      "$window_width" "$window_height" "$blue"
  fi
  wb_stop
}

# The copy keys: Ctrl+C, Ctrl+Insert and Ctrl with keypad Insert (keypad 0 with Num Lock off, as
# the servers here start) copy the report, as cpureport prints it on this processor, and leave
# the picture as it was; other keys copy nothing; after an exception in the report, they copy
# the lines written before it.
wb_copy_keys() {
  local attempt key copied
  for attempt in 1 2 3; do
    [ "$attempt" = 1 ] || wb_stop
    wb_start_and_wait || return
    wb_report >"$xt_tmp/report.txt"
    xt_shot "$win" "$xt_tmp/before_copy.ppm"
    copied=1
    for key in ctrl+c ctrl+Insert ctrl+KP_Insert; do
      wb_copy "$key" && cmp -s "$xt_tmp/copied.txt" "$xt_tmp/report.txt" || copied=0
    done
    [ "$copied" = 1 ] && break  # else this processor's line 12 changed under the window
  done
  check "copy keys: the report" cmp "$xt_tmp/copied.txt" "$xt_tmp/report.txt"
  xt_shot "$win" "$xt_tmp/after_copy.ppm"
  check "copy keys: the picture unchanged" xt_ppm same "$xt_tmp/after_copy.ppm" "$xt_tmp/before_copy.ppm"
  check "copy keys: still running" kill -0 "$pid"
  wb_copy c Insert KP_Insert shift+c alt+c ctrl+v
  check "other keys copy nothing" wb_copied_nothing
  wb_stop

  if wb_past_box; then
    wb_report | head -n 2 >"$xt_tmp/partial.txt"  # the vendor: the same on every CPU
    wb_copy ctrl+c
    check "copy after an exception: lines 1 and 2" cmp "$xt_tmp/copied.txt" "$xt_tmp/partial.txt"
  fi
  wb_stop
}

window_behaviours() {
  wb_designed
  wb_scaled
  wb_maximised
  wb_exception
  wb_copy_keys
}
