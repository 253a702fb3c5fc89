#!/usr/bin/env bash
# Project1 on GNOME: the window of Project1_replayed in a real GNOME Shell (Mutter), headless,
# natively on Wayland: its title, its app id against the desktop entry and the app GNOME matched
# it to, the title bar libdecor draws (Mutter draws none), the picture read pixel by pixel from the
# shell's screenshots against render_report at scales 1, 2 and, where Mutter offers fractional
# scales, 1.5, maximised and restored, the copy keys against cpureport, closing, and the
# compositor going away; then, where Xwayland is there, the X11 window at scale 2.
#   gnome_checks.sh PROJECT1_REPLAYED RENDER_REPORT CPUREPORT DUMP WL_CLIENT
# The shell is driven through its own D-Bus interfaces (gnome_shell.py): Eval and Screenshot,
# which it allows once a small extension written here turns its unsafe mode on, and Mutter's
# DisplayConfig for the scales; keys come from a Clutter virtual keyboard inside the shell.
set -u
here=$(cd "$(dirname "$0")" && pwd)

# --- A D-Bus session of our own around everything, with a home of our own: the session's
# services (dconf for the shell's settings) take the home of the bus they are started by.
if [ -z "${GNOME_CHECKS_SESSION:-}" ]; then
  . "$(dirname "$0")/../lib/check.sh"
  require_tool gnome-shell gdbus gsettings dbus-run-session dbus-daemon python3 convert
  gn_home=$(mktemp -d)
  HOME=$gn_home XDG_CONFIG_HOME=$gn_home/.config XDG_DATA_HOME=$gn_home/.local/share \
    XDG_CACHE_HOME=$gn_home/.cache XDG_STATE_HOME=$gn_home/.local/state GNOME_CHECKS_SESSION=1 \
    timeout 300 dbus-run-session -- bash "$0" "$@"
  status=$?
  rm -rf "$gn_home"
  exit $status
fi

replayed=$(realpath "$1") render=$2 cpureport=$3 dump=$4 client=$5
# shellcheck source=../lib/wltest.sh
. "$here/../lib/wltest.sh"
unset DISPLAY WAYLAND_DISPLAY
export PROJECT1_TEST_DUMP=$dump

# The interpreter itself, not a wrapper that finds it (pyenv's takes most of a second a call, and
# the test makes a few hundred).
py=$(python3 -c 'import sys; print(sys.executable)')
wl_ppm() { "$py" "$wl_lib/ppm.py" "$@"; }
gs() { "$py" "$here/gnome_shell.py" "$@"; }
# js STRING: STRING as a JavaScript string literal.
js() { "$py" -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$1"; }

# The desktop entry, installed where the shell looks for applications, with the program it starts
# on the shell's PATH (GLib skips an entry whose program it cannot find).
# The build's entry is beside the program, named by the build's ID; its command is a link to the
# program in a folder of the test's own.
app_id=${MBT_APP_ID:?names the app id of this build; CTest sets it}
desktop=$(dirname "$replayed")/packaging/$app_id.desktop
[ -f "$desktop" ] || { fail "no desktop entry $desktop"; summary; exit; }
desktop_id=$(basename "$desktop")
mkdir -p "$XDG_DATA_HOME/applications" "$wl_tmp/bin"
cp "$desktop" "$XDG_DATA_HOME/applications/"
ln -s "$replayed" "$wl_tmp/bin/$(sed -n 's/^Exec=//p' "$desktop")"

shell_version=$(gnome-shell --version | grep -o '[0-9][0-9.]*' | head -1)
shell_major=${shell_version%%.*}

# --- The private system bus: the shell asks it for logind, accounts and the like, and finds
# nobody there, rather than the machine's own bus.
cat >"$wl_tmp/system.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$wl_tmp/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/> <allow own="*"/>
    <allow send_type="method_call"/> <allow send_type="signal"/>
    <allow send_type="method_return"/> <allow send_type="error"/>
    <allow receive_type="method_call"/> <allow receive_type="signal"/>
    <allow receive_type="method_return"/> <allow receive_type="error"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$wl_tmp/system.conf" --nofork 2>"$wl_tmp/system.log" &
wl_pids+=("$!")
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$wl_tmp/system_bus

# --- The extension that lets the test drive the shell: Eval and Screenshot answer only in unsafe
# mode. Written as the shell's version loads extensions: a function init() up to 44, a module
# from 45 on.
uuid=project1-tests@example.org
ext=$XDG_DATA_HOME/gnome-shell/extensions/$uuid
mkdir -p "$ext"
printf '{"uuid": "%s", "name": "Project1 tests", "description": "Unsafe mode for the tests",
 "shell-version": ["%s"]}\n' "$uuid" "$shell_major" >"$ext/metadata.json"
if [ "$shell_major" -ge 45 ]; then
  cat >"$ext/extension.js" <<'EOF'
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
export default class UnsafeMode extends Extension {
  enable() { global.context.unsafe_mode = true; }
  disable() { global.context.unsafe_mode = false; }
}
EOF
else
  cat >"$ext/extension.js" <<'EOF'
function init() {
  return {
    enable() { global.context.unsafe_mode = true; },
    disable() { global.context.unsafe_mode = false; },
  };
}
EOF
fi
gsettings set org.gnome.shell enabled-extensions "['$uuid']"
# No welcome tour over the window on a first start.
gsettings set org.gnome.shell welcome-dialog-last-shown-version '999' 2>/dev/null
# No banners over the window ("Screen Lock disabled" on a shell without a display manager).
gsettings set org.gnome.desktop.notifications show-banners false

# shell_start MUTTER-FEATURES [X11]: a headless shell on one virtual monitor of 2400 x 1800 (whole
# logical sizes at scales 1, 1.5 and 2), with Xwayland when X11 is asked for; sets $shell_pid and
# $WAYLAND_DISPLAY, and $DISPLAY with X11.
shell_count=0
shell_start() {
  local features=$1 x11=${2:-} help args=() _
  gsettings set org.gnome.mutter experimental-features "$features"
  help=$(gnome-shell --help-all 2>&1)
  # 43 needs --wayland; later releases are Wayland only and may no longer take it.
  grep -q -- '--wayland ' <<<"$help" && args+=(--wayland)
  [ -z "$x11" ] && grep -q -- '--no-x11' <<<"$help" && args+=(--no-x11)
  export XDG_RUNTIME_DIR=$wl_tmp/run$((++shell_count))
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # gnome_shell.py reads the shell's log for the calls its JavaScript dropped.
  export GNOME_SHELL_LOG=$wl_tmp/shell$shell_count.log
  PATH=$wl_tmp/bin:$PATH gnome-shell --headless "${args[@]}" \
    --virtual-monitor 2400x1800 >"$GNOME_SHELL_LOG" 2>&1 &
  shell_pid=$!
  wl_pids+=("$shell_pid")
  WAYLAND_DISPLAY=$(wl_wait_socket 20 'wayland-[0-9]') ||
    { echo "GNOME Shell did not start: $(tail -3 "$wl_tmp/shell$shell_count.log")"; return 1; }
  export WAYLAND_DISPLAY
  wait_until 20 eval '[ "$(gs eval global.context.unsafe_mode 2>/dev/null)" = true ] || wl_ended "$shell_pid"'
  [ "$(gs eval 'global.context.unsafe_mode' 2>&1)" = true ] ||
    { echo "GNOME Shell $shell_version did not take the test's extension: $(gs eval 1 2>&1)"; return 1; }
  # Started in the overview on 40 and later; the windows, please. And the keyboard for keys(),
  # made now so that the seat has it before its first key.
  gs eval 'Main.overview.hide(); globalThis.p1Keyboard = Clutter.get_default_backend()
    .get_default_seat().create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE); 0' >/dev/null
  if [ -n "$x11" ]; then
    # Xwayland is started with the shell, or on demand when asked for a display.
    export DISPLAY XAUTHORITY
    DISPLAY=$(gs eval 'GLib.getenv("DISPLAY")')
    XAUTHORITY=$(gs eval 'GLib.getenv("XAUTHORITY")')
  fi
}

# The one window titled $window_title, from Mutter: "null" when there is none, else JSON.
title_js=$(js "$window_title")
find_window="global.get_window_actors().map(a => a.meta_window).find(w => w.get_title() === $title_js)"
window_info() {
  gs eval "(() => { const w = $find_window; if (!w) return null;
    const f = w.get_frame_rect(), b = w.get_buffer_rect(), c = w.frame_rect_to_client_rect(f);
    const app = Shell.WindowTracker.get_default().get_window_app(w);
    const info = app && app.get_app_info();
    return {frame: [f.x, f.y, f.width, f.height], buffer: [b.x, b.y, b.width, b.height],
      client: [c.x, c.y, c.width, c.height],
      wm_class: w.get_wm_class(), gtk_app_id: w.get_gtk_application_id(),
      app: app ? app.get_id() : null, icon: info && info.get_icon() ? info.get_icon().to_string() : null,
      pid: w.get_pid(), focus: w.has_focus(), maximized: w.get_maximized(),
      wayland: w.get_client_type() === Meta.WindowClientType.WAYLAND,
      decorated: w.decorated, scale: w.get_monitor() >= 0 ? global.display.get_monitor_scale(w.get_monitor()) : 0};
  })()"
}
# field NAME: that field of $info.
field() { "$py" -c 'import json, sys; v = json.loads(sys.argv[1])[sys.argv[2]]
print(" ".join(map(str, v)) if isinstance(v, list) else v)' "$info" "$1"; }
# on_window JS: runs JS with w the window.
on_window() { gs eval "(() => { const w = $find_window; if (!w) return 'no window'; $1; return 'done'; })()"; }

# wait_info SECONDS PYTHON-CONDITION: waits until window_info meets the condition (on i), and
# leaves it in $info.
wait_info() { wait_until "$1" info_holds "$2"; }
info_holds() {
  info=$(window_info 2>/dev/null)
  [ -n "$info" ] && [ "$info" != null ] &&
    "$py" -c 'import json, sys; i = json.loads(sys.argv[1]); sys.exit(not eval(sys.argv[2]))' \
      "$info" "$1"
}

# launch: Project1_replayed on the shell, its output in p1.out and p1.err; sets
# $pid and $info, or fails when its window does not come, focused, within 10 s.
launch() {
  "$replayed" >"$wl_tmp/p1.out" 2>"$wl_tmp/p1.err" &
  pid=$!
  wl_pids+=("$pid")
  if ! wait_info 10 'i["frame"][2] > 0'; then
    fail "no window: $(cat "$wl_tmp/p1.err")"
    return 1
  fi
  on_window 'w.activate(global.get_current_time())' >/dev/null
  wait_info 5 'i["focus"]' || fail "the window has no focus: $info"
}

close_window() {
  on_window 'w.delete(global.get_current_time())' >/dev/null
  wl_wait_exit "$pid" 10
  check_is "$1: status" "$wl_status" 0
  check_is "$1: standard error" "$(cat "$wl_tmp/p1.err")" ""
}

# keys KEYVAL...: each a press, and the releases in reverse order, from a virtual keyboard of
# the shell's seat (Clutter's key names without KEY_: Control_L, c, Insert).
keys() {
  local list
  list=$(printf '"%s",' "$@")
  gs eval "(() => {
    const k = globalThis.p1Keyboard, names = [${list%,}];
    for (const n of names) k.notify_keyval(GLib.get_monotonic_time(), Clutter['KEY_' + n], Clutter.KeyState.PRESSED);
    for (const n of names.reverse()) k.notify_keyval(GLib.get_monotonic_time(), Clutter['KEY_' + n], Clutter.KeyState.RELEASED);
  })()" >/dev/null
}

# The clipboard, as the shell reads it (St.Clipboard, for text/plain;charset=utf-8); its answer
# comes later, so it is asked for, then waited for.
clipboard_set() { gs eval "St.Clipboard.get_default().set_text(St.ClipboardType.CLIPBOARD, $(js "$1"))" >/dev/null; }
clipboard_get() {
  local _
  gs eval 'globalThis.p1Clip = null; St.Clipboard.get_default().get_text(St.ClipboardType.CLIPBOARD,
    (c, text) => { globalThis.p1Clip = {text}; })' >/dev/null
  wait_until 3 eval '[ "$(gs eval "globalThis.p1Clip !== null")" = true ]'
  gs eval 'globalThis.p1Clip ? globalThis.p1Clip.text : "(no answer)"'
}

# settled_shot X Y W H FILE: that part of the stage once what the window committed is on it: two
# screenshots in a row the same (bounded: after 5 s the last is kept, for the checks to show).
settled_shot() {
  gs shot "$@"
  wait_until 5 shot_again "$@"
  rm -f "$5.last"
}
shot_again() { mv -f "$5" "$5.last" && gs shot "$@" && cmp -s "$5" "$5.last"; }
# shot_client FILE: the client area of the window, libdecor's title bar above it in the frame:
# the frame's width and the bottom of its height.
shot_client() {
  local x y w h
  read -r x y w h <<<"$(field frame)"
  settled_shot "$x" $((y + h - client_h)) "$w" "$client_h" "$1"
}

# scale_rows SCALE PPI UNITS-W UNITS-H PIXELS-W PIXELS-H: a new window at that scale, built at PPI,
# its client area (with padding to whole units) that many units and pixels; its title bar above
# the picture, a pixel per pixel. Mutter's stage is in pixels in its physical layout mode (2),
# in units in its logical one (1).
scale_rows() {
  local scale=$1 ppi=$2 uw=$3 uh=$4 pw=$5 ph=$6 name="scale $1${layout_name:-}" fx fy fw fh want_w x y w h
  gs scale "$scale" || { fail "$name: not applied"; return; }
  launch || return
  # At whole pixels at any scale.
  on_window 'w.move_frame(true, 100, 100)' >/dev/null
  wait_info 5 'i["frame"][:2] == [100, 100]' || echo "$name: not moved: $info"
  read -r fx fy fw fh <<<"$(field frame)"
  if [ "$(gs layout)" = 1 ]; then want_w=$uw client_h=$uh; else want_w=$pw client_h=$ph; fi
  check_is "$name: monitor scale" "$(field scale)" "$scale"
  check_is "$name: frame as wide as the client area" "$fw" "$want_w"
  check_num "$name: a title bar above the client area (frame $fh high)" "$fh" -gt "$client_h"
  title_h=$((fh - client_h))
  settled_shot "$fx" "$fy" "$fw" "$fh" "$wl_tmp/frame$ppi.ppm" || echo "$name: the window: $info"
  read -r w h < <(wl_ppm size "$wl_tmp/frame$ppi.ppm")
  check_is "$name: a pixel per pixel" "$w" "$pw"
  # The title bar: the rows above the client area, in pixels, drawn (not one colour, not blue).
  th=$((h - ph))
  check_not "$name: the title bar drawn above the picture" \
    wl_ppm fill "$wl_tmp/frame$ppi.ppm" 0 0 "$w" "$th" "$(wl_ppm pixel "$wl_tmp/frame$ppi.ppm" 1 1)"
  check_not "$name: the title bar is not the picture" \
    wl_ppm fill "$wl_tmp/frame$ppi.ppm" 0 0 "$w" "$th" "$window_blue"
  shot_client "$wl_tmp/shot$ppi.ppm"
  check_is "$name: client area in pixels" "$(wl_ppm size "$wl_tmp/shot$ppi.ppm")" "$pw $ph"
  # A title bar of a fractional height in pixels (libdecor's GTK one is 37 units, 55.5 pixels at
  # 1.5) leaves the client area's first row to the compositor's rounding: the picture is looked
  # for a row either side too, and must be there pixel for pixel (a resampled one is nowhere).
  local dy top=0 ew eh
  read -r ew eh < <(wl_ppm size "$wl_tmp/expected$ppi.ppm")
  # (A client area one row lower has its last row, padding, past the frame's last whole pixel.)
  for dy in 0 -1 1; do
    [ $((th + dy)) -ge 0 ] || continue
    wl_ppm crop "$wl_tmp/frame$ppi.ppm" 0 $((th + dy)) "$pw" $((ph < h - th - dy ? ph : h - th - dy)) \
      "$wl_tmp/shot$ppi.ppm"
    wl_ppm same "$wl_tmp/shot$ppi.ppm" "$wl_tmp/expected$ppi.ppm" 0 "$top" "$ew" "$eh" >/dev/null && break
  done
  [ "$dy" = 0 ] || echo "$name: the client area found $dy pixel from the title bar's rounded height"
  check "$name: the client area is the picture" \
    wl_ppm same "$wl_tmp/shot$ppi.ppm" "$wl_tmp/expected$ppi.ppm" 0 "$top" "$ew" "$eh"
  read -r w h < <(wl_ppm size "$wl_tmp/expected$ppi.ppm")
  check "$name: padded right" wl_ppm fill "$wl_tmp/shot$ppi.ppm" "$w" "$top" "$pw" "$ph" "$window_btnface"
  check "$name: padded below" wl_ppm fill "$wl_tmp/shot$ppi.ppm" 0 "$h" "$pw" "$ph" "$window_btnface"
}

"$cpureport" --replay "$dump" >"$wl_tmp/report.txt" || fail "cpureport --replay failed"
for ppi in 96 144 192; do
  "$render" "$ppi" "$wl_tmp/expected$ppi.ppm" "$dump" || fail "render_report $ppi failed"
done

x11=""
command -v Xwayland >/dev/null && x11=x11
shell_start "[]" "$x11" || { echo "SKIP: GNOME Shell $shell_version does not start headless here"; exit 77; }
echo "GNOME Shell $shell_version, layout mode $(gs layout) (1 logical, 2 physical)"

# --- Scale 1: the window, its identity, its title bar, its picture, the copy keys, maximised.
export PROJECT1_DISPLAY=wayland
if launch; then
  check_is "title" "$(gs eval "$find_window.get_title()")" "$window_title"
  check_is "a Wayland client" "$(field wayland)" True
  check_is "app id (get_wm_class) is the desktop entry's" "$(field wm_class)" "$app_id"
  check_is "GNOME matched the desktop entry" "$(field app)" "$desktop_id"
  check_is "the entry's icon" "$(field icon)" "$(sed -n 's/^Icon=//p' "$desktop")"
  plugin=$(grep -o 'libdecor-[a-z]*\.so' "/proc/$pid/maps" | sort -u | tr '\n' ' ')
  echo "libdecor plugin: ${plugin:-none loaded}"
  check_ne "libdecor loaded a plugin" "$plugin" ""
  close_window "close"
fi
if scale_rows 1 96 564 540 564 540; then
  read -r fx fy fw fh <<<"$(field frame)"
  # The copy keys, the clipboard first holding something else.
  for row in "Ctrl+C|Control_L c" "Ctrl+Insert|Control_L Insert"; do
    clipboard_set "not ours"
    # shellcheck disable=SC2086 # the row's keys, one word each
    keys ${row#*|}
    wait_until 5 eval '[ "$(clipboard_get)" != "not ours" ]'
    clipboard_get >"$wl_tmp/pasted.txt"
    check "${row%%|*} copies the report" cmp "$wl_tmp/report.txt" "$wl_tmp/pasted.txt"
  done
  # wl-paste, told and not checked: Mutter offers no data-control protocol, so wl-clipboard reads
  # the selection through a surface of its own, which needs the keyboard's focus.
  if command -v wl-paste >/dev/null; then
    if timeout 3 wl-paste --no-newline >"$wl_tmp/wl-paste.txt" 2>"$wl_tmp/wl-paste.err" &&
      cmp -s "$wl_tmp/report.txt" "$wl_tmp/wl-paste.txt"; then
      echo "wl-paste under Mutter: reads the report"
    else
      echo "wl-paste under Mutter: does not read the report ($(head -c 200 "$wl_tmp/wl-paste.err"))"
    fi
  fi

  # Maximised: larger, the picture at the top left of the client area, button face around it;
  # restored: the size it had.
  on_window 'w.maximize(Meta.MaximizeFlags.BOTH)' >/dev/null
  if wait_info 5 'i["maximized"] == 3 and i["frame"][2] > 564'; then
    read -r _ _ mw mh <<<"$(field frame)"
    client_h=$((mh - title_h))
    shot_client "$wl_tmp/max.ppm"
    check "maximised: the picture at the top left" wl_ppm same "$wl_tmp/max.ppm" "$wl_tmp/expected96.ppm"
    check "maximised: button face right" wl_ppm fill "$wl_tmp/max.ppm" "$window_width" 0 "$mw" "$client_h" "$window_btnface"
    check "maximised: button face below" wl_ppm fill "$wl_tmp/max.ppm" 0 "$window_height" "$window_width" "$client_h" "$window_btnface"
  else
    fail "not maximised: $info"
  fi
  on_window 'w.unmaximize(Meta.MaximizeFlags.BOTH)' >/dev/null
  wait_info 5 'i["maximized"] == 0' || fail "not restored: $info"
  info=$(window_info)
  read -r _ _ rw rh <<<"$(field frame)"
  check_is "restored: the size it had" "$rw $rh" "$fw $fh"
  client_h=$window_height
  shot_client "$wl_tmp/restored.ppm"
  check "restored: the picture" wl_ppm same "$wl_tmp/restored.ppm" "$wl_tmp/expected96.ppm"
  close_window "close after maximising"
fi

# --- Scale 2: built at 192 pixels per inch, 1171 x 1122 padded to 1172.
scale_rows 2 192 586 561 1172 1122 && close_window "close at scale 2"

# --- X11 through Xwayland at scale 2, where the shell has it: Mutter shows X11 windows a pixel
# per pixel, so the window is half the size of a native one unless Xft.dpi says 192.
if [ -z "$x11" ]; then
  echo "SKIP: X11 on GNOME: no Xwayland"
elif [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: X11 on GNOME: the shell started no Xwayland ($(grep -i xwayland "$wl_tmp/shell1.log" | tail -1))"
else
  for row in "none|96|564 540" "192|192|1171 1122"; do
    dpi=${row%%|*} ppi=${row#*|} ppi=${ppi%%|*} want=${row##*|}
    name="X11 at scale 2, Xft.dpi $dpi"
    if [ "$dpi" = none ]; then xrdb -remove; else echo "Xft.dpi: $dpi" | xrdb -merge; fi
    if PROJECT1_DISPLAY=x11 launch; then
      check_is "$name: an X11 client" "$(field wayland)" False
      read -r x y w h <<<"$(field client)"
      check_is "$name: client area" "$w $h" "$want"
      settled_shot "$x" "$y" "$w" "$h" "$wl_tmp/x11-$dpi.ppm"
      check "$name: the client area is the picture at $ppi" wl_ppm same "$wl_tmp/x11-$dpi.ppm" "$wl_tmp/expected$ppi.ppm"
      close_window "$name: close"
    fi
  done
fi

# lost_compositor: the compositor goes away under the running program: one line, status 1.
lost_compositor() {
  launch || return
  kill "$shell_pid"
  wl_wait_exit "$pid" 10
  check_is "lost compositor: status" "$wl_status" 1
  check_is "lost compositor: one line" "$(wc -l <"$wl_tmp/p1.err") $(head -c 300 "$wl_tmp/p1.err")" \
    "1 Project1: lost the connection to the Wayland compositor"
}

# --- Scale 1.5, where Mutter lets clients draw at fractional scales: only in its logical layout
# (the experimental feature scale-monitor-framebuffer), where scale 2 is checked again too.
if ! "$client" offers wp_fractional_scale_manager_v1; then
  gs scale 1
  lost_compositor
  echo "SKIP: scale 1.5: GNOME Shell $shell_version (Mutter) offers no fractional scales (wp_fractional_scale_v1)"
else
  lost_compositor
  wl_wait_exit "$shell_pid" 10
  shell_start "['scale-monitor-framebuffer']" || exit 1
  layout_name=" (logical layout)"
  check_is "scale-monitor-framebuffer: the logical layout" "$(gs layout)" 1
  scale_rows 2 192 586 561 1172 1122 && close_window "close at scale 2$layout_name"
  if gs scales | grep -qx 1.5; then
    scale_rows 1.5 144 608 582 912 873 && close_window "close at scale 1.5"
  else
    echo "SKIP: scale 1.5: not among the monitor's scales: $(gs scales | tr '\n' ' ')"
  fi
fi

# GNOME_CHECKS_KEEP=FOLDER keeps the screenshots and logs there, to look at.
[ -n "${GNOME_CHECKS_KEEP:-}" ] && cp "$wl_tmp"/*.ppm "$wl_tmp"/*.log "$wl_tmp"/p1.* "$GNOME_CHECKS_KEEP"
echo "$SECONDS s"
summary
