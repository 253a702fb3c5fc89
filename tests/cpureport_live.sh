#!/usr/bin/env bash
# On this machine's processor: the live report equals the replay of what the Debian `cpuid`
# tool records, and of what `cpureport --dump` records. Both are pinned to one CPU, since the
# APIC ID (line 12) differs between CPUs.
set -u
cpureport=$1
. "$(dirname "$0")/lib/check.sh"
require_tool cpuid taskset
# $pin runs a command on the first CPU this shell may use.
pin="taskset -c $(taskset -c -p $$ | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1)"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# This machine's virtual CPUs change APIC IDs now and then: a comparison that meets such a
# change between its two runs is taken again, up to three times.
same_as_live() {
  local attempt
  for attempt in 1 2 3; do
    $pin "$cpureport" --fields >"$tmp/live" || { echo "live report failed"; return 1; }
    "$@" >"$tmp/other" || return 1
    cmp -s "$tmp/live" "$tmp/other" && return 0
  done
  diff "$tmp/live" "$tmp/other"
  return 1
}
replay_cpuid_tool() { $pin cpuid -r -1 >"$tmp/cpuid.txt" && $pin "$cpureport" --fields --replay "$tmp/cpuid.txt"; }
replay_own_dump() { $pin "$cpureport" --dump >"$tmp/dump.txt" && $pin "$cpureport" --fields --replay "$tmp/dump.txt"; }
check "live equals the replay of cpuid -r -1" same_as_live replay_cpuid_tool
check "live equals the replay of --dump" same_as_live replay_own_dump
# The Debian tool reads our dump back and finds the same vendor.
vendor=$(sed -n 's/^   - Vendor ID: \t//p' "$tmp/live")
check_grep "cpuid -f reads --dump" "$(cpuid -f "$tmp/dump.txt" 2>&1)" "vendor_id = \"$vendor\""
# --dump writes the seven leaves the report reads, in the raw format, under a heading.
check_is "--dump's heading" "$(head -1 "$tmp/dump.txt")" "CPU:"
check_is "--dump's register lines" "$(grep -c '^   0x[0-9a-f]\{8\} 0x00: eax=0x[0-9a-f]\{8\} ebx=0x[0-9a-f]\{8\} ecx=0x[0-9a-f]\{8\} edx=0x[0-9a-f]\{8\}$' "$tmp/dump.txt")" 7
# Without options, the report: its first line the vendor's.
check_is "the live report's first line" "$("$cpureport" | head -1 | cut -c1-3)" "CPU"
summary
