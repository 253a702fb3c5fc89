# shellcheck shell=bash
# Sourced by run.sh once Wine is up: cpureport.exe against every recorded processor, with file
# names outside the ANSI code page, with the option conventions of the Linux cpureport, and live.
# Each run is bounded (wine_bounded in env.sh).
# Every recorded processor, byte for byte.
for dump in "$root"/tests/data/*.txt; do
  name=$(basename "$dump" .txt)
  wine_bounded 120 wine "$cpureport" --fields --replay "Z:$dump" >"$xt_tmp/$name.out" 2>/dev/null
  check "replay $name" cmp "$xt_tmp/$name.out" "${dump%.txt}.fields"
done
# File names outside the ANSI code page: Korean, and a character beyond the 16-bit range. The
# error names the file in UTF-8, escaped as report bytes are.
dump=$root/tests/data/intel-486dx4.txt
for name in 테스트 "Ωmega-😀"; do
  cp "$dump" "$xt_tmp/$name.txt"
  LC_ALL=C.UTF-8 wine_bounded 120 wine "$cpureport" --fields --replay "Z:$xt_tmp/$name.txt" >"$xt_tmp/unicode.out" 2>/dev/null
  check "replay of $name.txt" cmp "$xt_tmp/unicode.out" "${dump%.txt}.fields"
done
LC_ALL=C.UTF-8 wine_bounded 120 wine "$cpureport" --replay "Z:$xt_tmp/없음.txt" >/dev/null 2>"$xt_tmp/unicode.err"
# (Standard error is in text mode, as Windows programs write it: the line ends with CR LF.)
check_eq "a missing Korean name: one line, escaped UTF-8" "$(tr -d '\r' <"$xt_tmp/unicode.err")" \
  'cpureport: Z:'"$xt_tmp"'/\xEC\x97\x86\xEC\x9D\x8C.txt: cannot open: No such file or directory'

# A dump as Windows shells save it: UTF-16 with a byte-order mark (Notepad's "Unicode" LE, or
# BE), by name and from standard input; and standard input read as bytes, so that a 0x1A byte
# (the DOS end of file) in a comment is only a byte.
for order in LE:'\xff\xfe' BE:'\xfe\xff'; do
  { printf "${order#*:}"; sed 's/$/\r/' "$dump" | iconv -f ASCII -t "UTF-16${order%%:*}"; } >"$xt_tmp/utf16.txt"
  wine_bounded 120 wine "$cpureport" --fields --replay "Z:$xt_tmp/utf16.txt" >"$xt_tmp/utf16.out" 2>/dev/null
  check "UTF-16${order%%:*} dump by name" cmp "$xt_tmp/utf16.out" "${dump%.txt}.fields"
  wine_bounded 120 wine "$cpureport" --fields --replay - <"$xt_tmp/utf16.txt" >"$xt_tmp/utf16.out" 2>/dev/null
  check "UTF-16${order%%:*} dump from standard input" cmp "$xt_tmp/utf16.out" "${dump%.txt}.fields"
done
{ printf '# saved by an old DOS tool \x1a\r\n'; cat "$dump"; } >"$xt_tmp/eof.txt"
wine_bounded 120 wine "$cpureport" --fields --replay - <"$xt_tmp/eof.txt" >"$xt_tmp/eof.out" 2>/dev/null
check "a 0x1A byte on standard input" cmp "$xt_tmp/eof.out" "${dump%.txt}.fields"

# The options as mingw-w64's getopt_long reads them: the same answers as the Linux cpureport's.
wine_bounded 120 wine "$cpureport" --fi "--rep=Z:$dump" >"$xt_tmp/abbrev.out" 2>/dev/null
check "--fi --rep=FILE" cmp "$xt_tmp/abbrev.out" "${dump%.txt}.fields"
same_answer() {
  wine_bounded 120 wine "$cpureport" "$@" >"$xt_tmp/opt.out" 2>"$xt_tmp/opt.err"
  local status=$?
  "$host_build/cpureport/cpureport" "$@" >"$xt_tmp/opt.linux" 2>"$xt_tmp/opt.linuxerr"
  local linux_status=$?
  [ $status = $linux_status ] && cmp "$xt_tmp/opt.out" "$xt_tmp/opt.linux" &&
    cmp <(tr -d '\r' <"$xt_tmp/opt.err") "$xt_tmp/opt.linuxerr"
}
for line in --version -h --fields=x --=x --rep -hx "-- --fields" "--replay ."; do
  read -ra args <<<"$line"
  check "cpureport.exe $line as on Linux" same_answer "${args[@]}"
done

# This processor, as Wine shows it, reported by both programs: live on Windows, and replayed by
# the Linux one from cpureport.exe's own dump. Natively the two live reports are compared too;
# under qemu-user the emulated processor is not the Linux one. Each is its own run, and line 12
# (the APIC ID of whichever CPU ran leaf 1) may change between runs on this machine's virtual
# CPUs: it is compared as an APIC ID, every other line byte for byte.
wine_bounded 120 wine "$cpureport" --fields >"$xt_tmp/live.out" 2>/dev/null
wine_bounded 120 wine "$cpureport" --dump >"$xt_tmp/live.dump" 2>/dev/null
check_grep "live report has 21 or 24 lines" "$(wc -l <"$xt_tmp/live.out")" -xE '2[14]'
"$host_build/cpureport/cpureport" --fields --replay "$xt_tmp/live.dump" >"$xt_tmp/live.replayed"
check_live_report "live equals Linux replay of its dump" "$xt_tmp/live.out" "$xt_tmp/live.replayed"
if [ "$wine_under_qemu" = 0 ]; then
  "$host_build/cpureport/cpureport" --fields >"$xt_tmp/live.linux"
  check_live_report "live equals Linux live" "$xt_tmp/live.out" "$xt_tmp/live.linux"
fi
