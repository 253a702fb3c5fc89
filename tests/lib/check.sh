# shellcheck shell=bash
# Sourced by the shell tests: counts what passes and what fails, and closes with the verdict.
# Every failure names what it saw and what it wanted.
#   check NAME COMMAND...      passes when COMMAND succeeds; a failure shows the start of its output
#   check_not NAME COMMAND...  passes when COMMAND fails; else shows what it printed
#   check_eq NAME GOT WANT     passes when the string GOT is WANT; a failure shows both
#                              (check_is is the same check, under its older name)
#   check_ne NAME GOT UNWANTED passes when GOT is anything but UNWANTED; a failure shows GOT
#   check_num NAME GOT OP N    passes when the integer GOT stands in OP (-eq -ne -lt -le -gt -ge)
#                              to N; a failure shows both, and a GOT that is no integer fails
#   check_grep NAME TEXT GREP-ARGS... PATTERN  passes when grep finds PATTERN in TEXT; a failure
#                              shows the start of TEXT
#   check_file NAME [!] OP PATH  passes when `test [!] OP PATH` does (-e -f -x -s ...); a failure
#                              shows what is at PATH: ls -ld's line, or that nothing is
#   check_live_report NAME GOT WANT  the files GOT and WANT are two reports of this processor,
#                              alike in every line but line 12 (the APIC ID of whichever CPU ran
#                              leaf 1), which is the APIC ID in both; a failure shows the first
#                              difference
#   wait_until SECONDS COMMAND...  runs COMMAND until it succeeds, every 0.05 s, for at most
#                              SECONDS (whole seconds); status 1 if it never did: the one wait of
#                              the shell tests for something they can observe
#   pass, fail MESSAGE         for a check that is not one command
#   require_tool TOOL...       skips the whole test (77, one SKIP line) unless each TOOL is on PATH
#   sanitized PROGRAM          true when PROGRAM is built with AddressSanitizer
#   summary                    prints "N passed, N failed"; its status is 0 when nothing failed
# Sourcing it again (xtest.sh and wltest.sh source it too) keeps the counts.
check_passed=${check_passed:-0}
check_failed=${check_failed:-0}

pass() { check_passed=$((check_passed + 1)); }
fail() {
  echo "FAIL: $*"
  check_failed=$((check_failed + 1))
}
check() {
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then pass; else fail "$name${out:+: ${out:0:600}}"; fi
}
check_not() {
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then fail "$name${out:+: ${out:0:600}}"; else pass; fi
}
check_eq() {
  if [ "$2" = "$3" ]; then pass; else fail "$1: got '${2:0:300}', wanted '${3:0:300}'"; fi
}
check_is() { check_eq "$@"; }
check_ne() {
  if [ "$2" != "$3" ]; then pass; else fail "$1: got '${2:0:300}', wanted anything but that"; fi
}
check_num() {
  local words
  case $3 in
    -eq) words="equal to" ;; -ne) words="other than" ;; -lt) words="less than" ;;
    -le) words="at most" ;; -gt) words="more than" ;; -ge) words="at least" ;;
    *) fail "$1: check_num has no comparison '$3'"; return ;;
  esac
  # test's own complaint about a GOT that is no integer goes: the line below says what it was.
  if test "$2" "$3" "$4" 2>/dev/null; then pass; else fail "$1: got '${2:0:300}', wanted $words $4"; fi
}
check_grep() {
  if grep -q "${@:3}" <<<"$2"; then pass; else fail "$1: no line matching '${!#}' in '${2:0:300}'"; fi
}
check_file() {
  local name=$1 seen
  shift
  if test "$@"; then pass; return; fi
  seen=$(ls -ld -- "${!#}" 2>/dev/null) || seen="nothing there"
  fail "$name: wanted test $*, saw: ${seen:0:300}"
}
check_live_report() {
  local got want first
  got=$(sed -n '12s/[\t ]*[0-9]*\r\?$//p' "$2") want=$(sed -n '12s/[\t ]*[0-9]*\r\?$//p' "$3")
  if [ "$got" != "$want" ] || [ "$got" != "   - APIC ID:" ]; then
    fail "$1: line 12 '${got:0:100}', wanted '   - APIC ID:' before a number"
  elif ! cmp -s <(sed 12d "$2") <(sed 12d "$3"); then
    first=$(diff <(sed 12d "$3") <(sed 12d "$2") | grep -m2 '^[<>]' | tr '\n' ' ')
    fail "$1: outside line 12: ${first:0:300}(< wanted, > got)"
  else
    pass
  fi
}
wait_until() {
  local end=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME/./}" -lt "$end" ] || return 1
    sleep 0.05
  done
}
# wait_exit PID SECONDS: waits for a child of this shell; its status, or "timeout", is left in
# $exit_status. (Not printed: a command substitution's subshell could not wait for the child.)
wait_exit() {
  if wait_until "$2" process_ended "$1"; then
    wait "$1"
    exit_status=$?
  else
    exit_status=timeout
  fi
}
process_ended() { ! kill -0 "$1" 2>/dev/null; }
require_tool() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
  done
}
# CTest tells (MBT_SANITIZE, the build's option); run by hand, the program's own symbols do.
# ldd cannot: Clang links the runtime in statically.
sanitized() {
  case ${MBT_SANITIZE:-} in
    1 | ON) return 0 ;;
    0 | OFF) return 1 ;;
  esac
  grep -q __asan_init "$1"
}
summary() {
  echo "$check_passed passed, $check_failed failed"
  [ "$check_failed" = 0 ]
}
