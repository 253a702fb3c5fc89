#!/usr/bin/env bash
# The Linux programs carry Debian's hardening: full RELRO, a stack canary, NX, PIE, FORTIFY.
#   hardening_check.sh PROGRAM...
set -u
command -v checksec >/dev/null || { echo "SKIP: needs checksec"; exit 77; }
failures=0
for program in "$@"; do
  report=$(checksec --output=json --file="$program")
  for want in '"relro":"full"' '"canary":"yes"' '"nx":"yes"' '"pie":"yes"' '"fortify_source":"yes"'; do
    grep -qF "$want" <<<"$report" || { echo "FAIL: $(basename "$program") lacks $want: $report"; failures=$((failures + 1)); }
  done
done
echo "$failures failed"
[ "$failures" = 0 ]
