# shellcheck shell=bash
# The report window's behaviours that every platform shares, written once: the title, the size at
# each resolution, the picture against the one drawn with no window, enlarging, starting
# maximised, closing, an exception in the report, the copy keys, and the program on this
# processor. Each behaviour runs Project1_replayed on a recorded processor ($wb_dump, a file of
# tests/data), so that the picture and the report it is compared with are drawn from the same
# dump and never change under the test; the live program has one behaviour of its own (wb_live).
# Sourced by a launcher (tests/x11/window_checks.sh on X11, tests/wayland/window_checks.sh in
# sway, tests/wine/window_checks.sh under Wine), under a window manager, which first defines how
# each thing is done on its platform:
#   wb_start PROGRAM [maximised]  starts PROGRAM ($wb_project1, $wb_throwing or $wb_live), the
#                                 first two on $wb_dump; sets $pid
#   wb_window SECONDS TITLE       prints the id of the program's visible window of that title
#   wb_shown TITLE                prints the ids of the visible windows of that title, now
#   wb_identity NAME              checks what the window system says of $win: its title, its icon
#   wb_size ID                    prints "W H", the window's client area
#   wb_resize ID W H              sizes the window's client area to W x H, and waits for it
#   wb_shot ID FILE.ppm [EXPECTED.ppm [RECT]]  the window's client area, once what was drawn is on
#                                 the screen: once it shows EXPECTED (in RECT), or with none
#                                 named, once it holds still; bounded, the last one kept
#   wb_render PPI FILE.ppm        the picture Project1 draws of $wb_dump at PPI, with no window
#   wb_set_dpi PPI                the resolution the next start finds; status 1 where the platform
#                                 has none to set (the behaviours of other resolutions are then
#                                 skipped)
#   wb_seen_ppi                   prints the resolution a program that declares no DPI awareness
#                                 is then shown (the one set, or what the system makes of it)
#   wb_answer BOX                 answers the message box BOX with Return
#   wb_close                      closes $win through the window manager and waits for the
#                                 program; its status, or "timeout", in $wb_status
#   wb_stop                       ends the running program, whatever it shows
#   wb_report                     prints the report of $wb_dump, as that platform ends lines
#   wb_live_report                prints the report of this processor, as that platform ends lines
#   wb_copy [-n] KEY...           gives the clipboard to someone else, sends each KEY (xdotool's
#                                 names) to $win, waits until the clipboard is the window's (with
#                                 -n, where the keys are to copy nothing, for as long as a copy
#                                 would have taken) and leaves what it then holds in
#                                 $wb_tmp/copied.txt
#   wb_copied_nothing             whether the clipboard still holds what wb_copy left there
#   wb_face SHOT W H              prints the colour expected beside the picture in a W x H shot
# and $wb_wait, the seconds a window may take to show; $wb_tmp, a folder of the test's own.
wb_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
blue=$window_blue
designed="$window_width $window_height"
wb_ppm() { python3 "$wb_lib/ppm.py" "$@"; }

# wb_expected PPI: where the picture of the recorded processor at PPI is kept.
wb_expected() { echo "$wb_tmp/expected-$(basename "$wb_dump" .txt)-$1.ppm"; }
# wb_reference PPI: that picture, drawn once.
wb_reference() {
  [ -s "$(wb_expected "$1")" ] || wb_render "$1" "$(wb_expected "$1")" ||
    { fail "no reference picture at $1"; return 1; }
}

# wb_same_picture NAME SHOT PPI [RECT]: a screenshot of $win, into SHOT, shows the report drawn
# at PPI (waited for: wb_shot).
wb_same_picture() {
  local name=$1 shot=$2 ppi=$3
  shift 3
  wb_reference "$ppi" || return
  wb_shot "$win" "$shot" "$(wb_expected "$ppi")" "$@"
  check "$name" wb_ppm same "$shot" "$(wb_expected "$ppi")" "$@"
}

# wb_main_window: waits for the main window of the program started last; sets $win.
wb_main_window() {
  win=$(wb_window "$wb_wait" "$window_title") || { win=""; fail "no window"; return 1; }
}

# wb_launch [maximised]: Project1 on the recorded processor; sets $pid and $win.
wb_launch() { wb_start "$wb_project1" "$@" && wb_main_window; }

wb_close_with_zero() {
  wb_close
  check_eq "$1: ends with status 0" "$wb_status" 0
}

# The window at the designed resolution: its title, its size, its picture; enlarged, the picture
# stays and the button face fills the rest; closing ends the program with status 0.
wb_designed() {
  wb_launch || return
  wb_identity "the window system's names"
  check_eq "client size" "$(wb_size "$win")" "$designed"
  wb_same_picture "screenshot is the report" "$wb_tmp/shot.ppm" 96
  wb_resize "$win" 800 700
  wb_same_picture "enlarged: picture unchanged" "$wb_tmp/big.ppm" 96
  local face
  face=$(wb_face "$wb_tmp/big.ppm" 800 700)
  check "enlarged: button face right" wb_ppm fill "$wb_tmp/big.ppm" "$window_width" 0 800 700 "$face"
  check "enlarged: button face below" wb_ppm fill "$wb_tmp/big.ppm" 0 "$window_height" 800 700 "$face"
  check_ne "enlarged: not blue beside" "$face" "$blue"
  wb_close_with_zero "closing"
}

# The other recorded processor, whose report is three lines shorter: the same window, its own
# picture, and its own report copied.
wb_short_report() {
  local wb_dump=$window_data/$window_dump21.txt
  wb_launch || return
  check_eq "21 lines: client size" "$(wb_size "$win")" "$designed"
  wb_same_picture "21 lines: screenshot is the report" "$wb_tmp/short.ppm" 96
  wb_report >"$wb_tmp/report.txt"
  check_eq "21 lines: the report's length" "$(wc -l <"$wb_tmp/report.txt")" 21
  wb_copy ctrl+c
  check "21 lines: Ctrl+C copies the report" cmp "$wb_tmp/copied.txt" "$wb_tmp/report.txt"
  wb_close_with_zero "21 lines: closing"
}

# At 120 pixels per inch the form is scaled at load, the report with it. Where the system shows
# programs that declare no DPI awareness 96 instead, as Windows 8.1 and later do (and Wine 10),
# the form keeps the designed size and picture, and the system enlarges the window by 120/96.
wb_scaled() {
  wb_set_dpi 120 || { echo "SKIP: no resolution of its own to set here"; return 77; }
  local ppi
  ppi=$(wb_seen_ppi) || fail "no resolution the program is shown at 120"
  if [ "$ppi" = 96 ] && wb_launch; then
    echo "at 120 pixels per inch, programs that declare no DPI awareness are shown 96"
    check_eq "shown 96 at 120: the designed size, enlarged by the system" \
      "$(wb_size "$win")" "$((window_width * 120 / 96)) $((window_height * 120 / 96))"
    # How the system fills the enlarged window is its own affair: Wine 10 on X11 has drawn the
    # picture unscaled in its top left in one session, and otherwise in another.
    wb_shot "$win" "$wb_tmp/shot120.ppm"
    if wb_reference 96 && wb_ppm same "$wb_tmp/shot120.ppm" "$(wb_expected 96)" >/dev/null 2>&1; then
      echo "shown 96 at 120: the designed picture, unscaled in the enlarged window"
    else
      echo "shown 96 at 120: the system did not draw the picture unscaled; what it drew is not compared"
    fi
    wb_close_with_zero "closing the window shown 96 at 120"
  elif [ "$ppi" = 120 ] && wb_launch; then
    local w120 h120
    wb_reference 120 && read -r w120 h120 < <(wb_ppm size "$(wb_expected 120)")
    check_num "scaled beyond the design" "${w120:-0}" -gt "$window_width"
    check_eq "scaled client size" "$(wb_size "$win")" "${w120:-} ${h120:-}"
    wb_same_picture "scaled screenshot" "$wb_tmp/shot120.ppm" 120
    wb_close_with_zero "closing the scaled window"
  elif [ -n "$ppi" ]; then
    fail "at 120 the program is shown $ppi pixels per inch"
  fi
  wb_set_dpi 96
}

# Started maximised: the show handler drew at the designed size, and the picture keeps it.
wb_maximised() {
  wb_launch maximised || return
  local mw mh face
  read -r mw mh < <(wb_size "$win")
  check_num "maximised" "$mw" -gt 1000
  wb_same_picture "maximised: designed picture" "$wb_tmp/max.ppm" 96
  face=$(wb_face "$wb_tmp/max.ppm" "$mw" "$mh")
  check "maximised: button face right" wb_ppm fill "$wb_tmp/max.ppm" "$window_width" 0 "$mw" "$mh" "$face"
  check "maximised: button face below" wb_ppm fill "$wb_tmp/max.ppm" 0 "$window_height" "$mw" "$mh" "$face"
  check_ne "maximised: not blue around" "$face" "$blue"
  wb_close_with_zero "closing the maximised window"
}

# wb_past_box: starts the throwing program and answers its message box; sets $box and $win.
wb_past_box() {
  wb_start "$wb_throwing"
  box=$(wb_window "$wb_wait" Project1) || { fail "no message box"; return 1; }
  check_eq "message box comes first" "$(wb_shown "$window_title")" ""
  # A key that comes before the box takes input is lost: it is sent again, three times at most.
  local attempt
  for attempt in 1 2 3; do
    wb_answer "$box"
    win=$(wb_window 20 "$window_title") && return 0
  done
  fail "no window after the message box"
  return 1
}

# An exception in the show handler: a message box first, then the window with what was drawn.
wb_exception() {
  if wb_past_box; then
    # Lines 1 and 2 (leaf 0) were drawn; from line 3's top on the picture is blue.
    wb_same_picture "partial report" "$wb_tmp/partial.ppm" 96 0 0 "$window_width" 31
    check "nothing after the failure" wb_ppm fill "$wb_tmp/partial.ppm" 0 31 \
      "$window_width" "$window_height" "$blue"
  fi
  wb_stop
}

# The copy keys: Ctrl+C, Ctrl+Insert and Ctrl with keypad Insert (keypad 0 with Num Lock off, as
# the servers here start) copy the report, as cpureport prints it of the recorded processor, and
# leave the picture as it was; other keys copy nothing; after an exception in the report, they
# copy the lines written before it.
wb_copy_keys() {
  local key
  wb_launch || return
  wb_report >"$wb_tmp/report.txt"
  wb_shot "$win" "$wb_tmp/before_copy.ppm"
  for key in ctrl+c ctrl+Insert ctrl+KP_Insert; do
    wb_copy "$key"
    check "copy keys: $key copies the report" cmp "$wb_tmp/copied.txt" "$wb_tmp/report.txt"
  done
  wb_shot "$win" "$wb_tmp/after_copy.ppm"
  check "copy keys: the picture unchanged" wb_ppm same "$wb_tmp/after_copy.ppm" "$wb_tmp/before_copy.ppm"
  check "copy keys: still running" kill -0 "$pid"
  wb_copy -n c Insert KP_Insert shift+c alt+c ctrl+v
  check "other keys copy nothing" wb_copied_nothing
  wb_stop

  if wb_past_box; then
    wb_report | head -n 2 >"$wb_tmp/partial.txt"
    wb_copy ctrl+c
    check "copy after an exception: lines 1 and 2" cmp "$wb_tmp/copied.txt" "$wb_tmp/partial.txt"
  fi
  wb_stop
}

# Project1 itself, on this processor: it starts with its title and designed size, Ctrl+C copies
# what cpureport reports of this processor in every line but line 12 (the APIC ID of whichever
# CPU ran leaf 1, which this machine's virtual CPUs change between runs), and closing ends it
# with status 0.
wb_live() {
  wb_start "$wb_live" && wb_main_window || return
  check_eq "live: client size" "$(wb_size "$win")" "$designed"
  wb_copy ctrl+c
  wb_live_report >"$wb_tmp/live.txt"
  check_live_report "live: Ctrl+C copies the report of this processor" "$wb_tmp/copied.txt" \
    "$wb_tmp/live.txt"
  wb_close_with_zero "live: closing"
}

# The behaviours, in the order window_behaviours runs them; a launcher runs one by its name.
wb_names="designed short_report scaled maximised exception copy_keys live"
window_behaviours() {
  local name
  for name in $wb_names; do "wb_$name"; done
}
