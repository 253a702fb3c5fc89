# shellcheck shell=bash
# The behaviour list's hooks (tests/lib/window_behaviours.sh) that every launcher on an X server
# shares, the native one (tests/x11/window_checks.sh) and Wine's (tests/wine/window_checks.sh):
# windows found, measured, resized and shot through the server. Sourced after xtest.sh.
wb_shown() { xt_visible --name "^$1\$"; }
wb_identity() {
  check_grep "$1: _NET_WM_NAME" "$(xprop -id "$win" _NET_WM_NAME)" \
    -F "_NET_WM_NAME(UTF8_STRING) = \"$window_title\""
  check_grep "$1: icon" "$(xprop -id "$win" _NET_WM_ICON)" "_NET_WM_ICON(CARDINAL)"
}
wb_size() { xt_client_size "$1"; }
wb_resize() { xdotool windowsize --sync "$1" "$2" "$3"; }
wb_shot() { xt_shot "$@"; }
