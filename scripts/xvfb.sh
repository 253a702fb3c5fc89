# Sourced: start_xvfb [Xvfb arguments] starts a virtual X server, on the display it picks itself
# and writes back (-displayfd) unless the arguments name one (":5"). It exports DISPLAY, sets
# $xvfb_pid and returns once the server accepts clients, or fails within 15 s with its own words.
# The server never resets: a reset, when its last client leaves, would drop the resources set
# with xrdb (Xft.dpi among them).
start_xvfb() {
  local dir n=""
  dir=$(mktemp -d) && mkfifo "$dir/display" || return 1
  Xvfb -displayfd 3 -noreset -nolisten tcp "$@" 3>"$dir/display" >"$dir/log" 2>&1 &
  xvfb_pid=$!
  read -r -t 15 n <"$dir/display" || true  # so that callers under set -e get the message
  if [ -z "$n" ]; then
    echo "Xvfb did not start: $(tr -s '\n' ' ' <"$dir/log" | head -c 300)" >&2
    kill "$xvfb_pid" 2>/dev/null
    rm -rf "$dir"
    return 1
  fi
  rm -rf "$dir"
  export DISPLAY=":$n"
}
