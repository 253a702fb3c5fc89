# shellcheck shell=bash
# Sourced by run.sh after window_checks.sh (openbox running, its wb_* launcher defined): the
# report as a Windows screen reader reads it, through Active Accessibility from another process
# (msaa_reader.exe), checked by msaa_check.py against cpureport.exe's report, the client area's
# layout at 96 pixels per inch and the window's own picture; the WinEvents it sends; the system's
# own static text in a message box beside its lines. Each wait is bounded. A reader that has read
# the window stays until the window has gone (msaa_reader.cpp says why).
msaa_reader=$build/tests/wine/msaa_reader.exe

# msaa_tree NAME: $win read as a screen reader reads it, into $xt_tmp/NAME.txt (the tree) and
# NAME.value (the report object's value); status 1 when the reader did not get to the end.
# Sets $reader_pid.
msaa_tree() {
  : >"$xt_tmp/$1.txt"
  wine "$msaa_reader" tree "Z:$xt_tmp/$1.value" >"$xt_tmp/$1.txt" 2>"$xt_tmp/msaa.err" &
  reader_pid=$!
  local tree=$xt_tmp/$1.txt
  wait_until 120 eval 'grep -q "^end" "$tree" || xt_ended "$reader_pid"'
  grep -q '^end' "$tree"
}
# msaa_reader_end PID: once the window has gone, the reader has ended or never will: stopped.
msaa_reader_end() {
  wait_until 30 xt_ended "$1"
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# msaa_events_start: a reader of the report's WinEvents, listening before the window starts; it
# ends once it has seen both. Sets $events_pid.
msaa_events_start() {
  : >"$xt_tmp/events.txt"
  wine "$msaa_reader" events >"$xt_tmp/events.txt" 2>&1 &
  events_pid=$!
  wait_until 120 grep -q listening "$xt_tmp/events.txt"
}

# events_seen: the WinEvent reader heard both events, in whatever order; else says what it heard.
events_seen() {
  local seen
  seen=$(tr -d '\r' <"$xt_tmp/events.txt" | sort)
  [ "$seen" = "$(printf '%s\n' focus listening reorder)" ] ||
    { echo "heard '$(tr '\n' ' ' <<<"$seen")', wanted 'focus listening reorder'"; return 1; }
}

# msaa_again WHAT: under qemu-user, Wine now and then kills a process when one of the threads its
# RPC starts for another process's calls comes to its end (the thread returns to a wild address, a
# fault Wine's handler cannot place: "Got unexpected trap -1"). A reader or window that ended so
# is run again there, with a line saying so, and must do its part once in a few runs. Natively it
# is not run again (status 1).
msaa_again() {
  [ "$wine_under_qemu" = 1 ] || return 1
  echo "msaa: $1, run again (Wine under qemu-user)"
}

# The system's own static text, in the message box of a report that throws, read first; then the
# window after it, whose report holds the lines written before the exception (lines 1 and 2 of
# the recorded processor's).
msaa_after_exception() {
  local attempt try
  # As many runs as the whole report's: on a busy two-core machine qemu-user ended the reader in
  # each of three.
  for attempt in 1 2 3 4 5; do
    [ "$attempt" = 1 ] || wb_stop
    wb_start "$wb_throwing"
    box=$(wb_window "$wb_wait" Project1) || { fail "msaa: no message box"; return 1; }
    wine_bounded 120 wine "$msaa_reader" static >"$xt_tmp/static.txt" 2>"$xt_tmp/msaa.err"
    win=""
    # A key that comes before the box takes input is lost: it is sent again.
    for try in 1 2 3; do
      wb_answer "$box"
      win=$(wb_window 20 "$window_title") && break
    done
    [ -n "$win" ] || { fail "msaa: no window after the message box"; wb_stop; return 1; }
    xdotool windowactivate --sync "$win" 2>/dev/null
    wb_report | head -n 2 >"$xt_tmp/partial_report.txt"
    xt_shot "$win" "$xt_tmp/partial.ppm"
    msaa_tree partial && break
    msaa_again "the reader of the window after an exception ended before its end" || break
  done
  wb_stop
  msaa_reader_end "$reader_pid"
  echo "the system's own static text in a message box reads: $(tr -d '\r' <"$xt_tmp/static.txt")"
  check_grep "msaa: the system's static text read" "$(cat "$xt_tmp/static.txt")" '^static '
  check_grep "msaa after an exception: read to the end" "$(cat "$xt_tmp/partial.txt")" '^end'
  check "msaa after an exception: lines 1 and 2" "$python" "$here/msaa_check.py" \
    "$xt_tmp/partial.txt" "$xt_tmp/partial_report.txt" "$xt_tmp/static.txt" "$xt_tmp/partial.ppm"
  check "msaa after an exception: the value" cmp "$xt_tmp/partial.value" "$xt_tmp/partial_report.txt"
}

# The whole report of the recorded processor, read while the window is active, and the window
# closed after it.
msaa_report() {
  local attempt status read wb_stderr=$xt_tmp/window.err
  for attempt in 1 2 3 4 5; do
    msaa_events_start || fail "msaa: the WinEvent reader does not listen"
    wb_launch || { msaa_reader_end "$events_pid"; return; }
    xdotool windowactivate --sync "$win" 2>/dev/null
    wb_report >"$xt_tmp/report.txt"
    xt_shot "$win" "$xt_tmp/msaa.ppm"
    msaa_tree tree
    read=$?
    wb_close
    status=$wb_status
    msaa_reader_end "$reader_pid"
    msaa_reader_end "$events_pid"
    if [ "$read" != 0 ] || [ "$status" != 0 ]; then
      msaa_again "the reader (read to the end: $read) or the window (status $status) ended early" ||
        break
    elif ! events_seen >/dev/null; then
      msaa_again "the WinEvent reader saw '$(tr -d '\r' <"$xt_tmp/events.txt" | sort | tr '\n' ' ')'" ||
        break
    else
      break
    fi
  done
  echo "read through Active Accessibility (attempt $attempt):"
  sed -n '1,7p;/^line 1 /p;/^line 2 /p' "$xt_tmp/tree.txt" | tr -d '\r'
  check_grep "msaa: read to the end" "$(cat "$xt_tmp/tree.txt")" '^end'
  check "msaa: the report object's value is the report" cmp "$xt_tmp/tree.value" "$xt_tmp/report.txt"
  check "msaa: the tree" "$python" "$here/msaa_check.py" \
    "$xt_tmp/tree.txt" "$xt_tmp/report.txt" "$xt_tmp/static.txt" "$xt_tmp/msaa.ppm"
  # Both events, in whatever order another process sees them. Under qemu-user, where the reader
  # still heard less after five runs (seen once, on Wine 10), a visible skip saying what it heard.
  if ! events_seen >/dev/null && [ "$wine_under_qemu" = 1 ] && [ "$attempt" = 5 ]; then
    echo "SKIP: msaa: WinEvents focus and reorder on the report object: under Wine on qemu-user the reader $(events_seen) after 5 runs"
  else
    check "msaa: WinEvents focus and reorder on the report object" events_seen
  fi
  # The fault msaa_again runs again for, met on every run: a segmentation fault that Wine under
  # qemu-user deals a process that served another's COM calls. Said as a skip, with what Wine
  # said of it; where Wine runs natively the status is checked.
  if [ "$status" = 139 ] && [ "$wine_under_qemu" = 1 ]; then
    echo "SKIP: closing after being read: Wine under qemu-user ended the window with a segmentation fault in each of $attempt runs ($(grep -m1 -iE 'trap|fault' "$wb_stderr" | tr -d '\r' | head -c 200)); the status is checked where Wine runs natively"
  else
    check_is "closing after being read: status" "$status" 0
  fi
}

wants msaa after_exception && msaa_after_exception
wants msaa report && msaa_report
