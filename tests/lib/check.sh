# Sourced by the shell tests: counts what passes and what fails, and closes with the verdict.
#   check NAME COMMAND...      passes when COMMAND succeeds; a failure shows the start of its output
#   check_not NAME COMMAND...  passes when COMMAND fails; else shows what it printed
#   check_is NAME GOT WANT     passes when GOT is WANT; a failure shows both
#   pass, fail MESSAGE         for a check that is not one command
#   summary                    prints "N passed, N failed"; its status is 0 when nothing failed
check_passed=0
check_failed=0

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
check_is() {
  if [ "$2" = "$3" ]; then pass; else fail "$1: got '${2:0:300}', wanted '${3:0:300}'"; fi
}
summary() {
  echo "$check_passed passed, $check_failed failed"
  [ "$check_failed" = 0 ]
}
