#!/usr/bin/env bash
# cpureport's options, outputs and exit codes, against the recorded processors in DATA; nothing
# here reads this machine's processor (cpureport_live.sh does).
set -u
cpureport=$1 data=$2
. "$(dirname "$0")/lib/check.sh"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# run NAME EXPECTED_STATUS ARGS... : runs cpureport, keeps stdout/stderr in $tmp/out, $tmp/err
run() {
  local name=$1 want=$2; shift 2
  "$cpureport" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  local got=$?
  if [ "$got" != "$want" ]; then fail "$name: status $got, expected $want"; return 1; fi
  pass
}

# An error: the given status, nothing on stdout, exactly one line on stderr matching PATTERN.
expect_error() {
  local name=$1 status=$2 pattern=$3; shift 3
  run "$name" "$status" "$@" || return
  [ -s "$tmp/out" ] && fail "$name: wrote to standard output"
  [ "$(wc -l <"$tmp/err")" = 1 ] || fail "$name: stderr is not one line: $(cat "$tmp/err")"
  grep -q -- "$pattern" "$tmp/err" || fail "$name: stderr '$(cat "$tmp/err")' lacks '$pattern'"
}

# Every recorded processor, against its expected report.
for dump in "$data"/*.txt; do
  expected=${dump%.txt}.fields
  run "replay $(basename "$dump")" 0 --fields --replay "$dump" &&
    { cmp -s "$tmp/out" "$expected" || fail "$(basename "$dump"): report differs: $(diff "$expected" "$tmp/out" | head -5)"; }
done

# Saved as UTF-16 with a byte-order mark (Notepad's "Unicode", Windows PowerShell 5.1's `>`), LE
# or BE, with CR LF: the same report, by name and from standard input.
for dump in "$data"/*.txt; do
  for order in LE:'\xff\xfe' BE:'\xfe\xff'; do
    { printf "${order#*:}"; sed 's/$/\r/' "$dump" | iconv -f ASCII -t "UTF-16${order%%:*}"; } >"$tmp/utf16.txt"
    run "UTF-16${order%%:*} $(basename "$dump")" 0 --fields --replay "$tmp/utf16.txt" &&
      { cmp -s "$tmp/out" "${dump%.txt}.fields" || fail "UTF-16${order%%:*} $(basename "$dump"): report differs"; }
  done
done
"$cpureport" --fields --replay - <"$tmp/utf16.txt" >"$tmp/stdin" 2>&1
cmp -s "$tmp/stdin" "${dump%.txt}.fields" && pass || fail "UTF-16 from standard input differs"

# Without --fields the label runs straight into the value; --replay= and - read the same.
dump=$data/intel-pentium4-northwood.txt
tr -d '\t' <"${dump%.txt}.fields" >"$tmp/plain"
run "plain" 0 --replay "$dump" && { cmp -s "$tmp/out" "$tmp/plain" || fail "plain output differs"; }
run "replay=" 0 --replay="$dump" && { cmp -s "$tmp/out" "$tmp/plain" || fail "--replay= differs"; }
"$cpureport" --fields --replay - <"$dump" >"$tmp/stdin" 2>&1
cmp -s "$tmp/stdin" "${dump%.txt}.fields" && pass || fail "--replay - differs"

# Bytes outside printable ASCII are escaped, a backslash doubled: one output line per info line.
sed -e 's/ebx=0x756e6547/ebx=0x7f5c0900/' -e 's/edx=0x49656e69/edx=0x0a0d1bff/' \
  "$data/intel-486dx4.txt" >"$tmp/odd.txt"
run "escapes" 0 --fields --replay "$tmp/odd.txt" &&
  { [ "$(sed -n 2p "$tmp/out")" = '   - Vendor ID: 	\x00\x09\\\x7F\xFF\x1B\x0D\x0Antel' ] ||
    fail "escaped vendor line: $(sed -n 2p "$tmp/out")"; }
[ "$(wc -l <"$tmp/out")" = 21 ] || fail "escapes: $(wc -l <"$tmp/out") lines, expected 21"

# The option conventions of getopt_long, and each error as one exact line. DUMP stands for the
# recorded processor; an expected <FIELDS or <PLAIN is its whole report, with or without TABs.
version=$(sed -n 's/^project(.* VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
usage="usage: cpureport [--fields] [--replay FILE]"
e="cpureport:" try="(try --help)"
options=(
  # status | arguments | what it prints: its first line on stdout if 0, else its line on stderr
  "0|--version|cpureport $version"
  "0|--help|$usage"
  "0|-h|$usage"
  "0|--he|$usage"
  "0|--version --fields|cpureport $version"
  "0|-h --replay=DUMP|$usage"
  "0|--fi --rep=DUMP|<FIELDS"
  "0|--rep DUMP --fields|<FIELDS"
  "0|--replay=DUMP --|<PLAIN"
  "2|--frobnicate|$e unknown argument '--frobnicate' $try"
  "2|--versions|$e unknown argument '--versions' $try"
  "2|--fields=x|$e --fields takes no argument $try"
  "2|--fi=x|$e --fields takes no argument $try"
  "2|--help=|$e --help takes no argument $try"
  # The options' first letters differ, so only an empty name starts more than one of them.
  "2|--=x|$e ambiguous option '--=x': could be --fields, --replay, --dump, --help, --version $try"
  "2|--replay|$e --replay needs a FILE $try"
  "2|--rep|$e --replay needs a FILE $try"
  "2|--replay=|$e --replay needs a FILE $try"
  "2|-x|$e unknown argument '-x' $try"
  "2|-hx|$e unknown argument '-x' $try"
  "2|-fields|$e unknown argument '-f' $try"
  "2|file.txt|$e unknown argument 'file.txt' $try"
  "2|--fields file.txt|$e unknown argument 'file.txt' $try"
  "2|-- --fields|$e unknown argument '--fields' $try"
  "2|--dump --replay DUMP|$e --dump takes no other option $try"
  "2|--dump --fi|$e --dump takes no other option $try"
  # An option's argument is taken whole, even when it looks like an option.
  "2|--replay --fields|$e --fields: cannot open: No such file or directory"
)
for row in "${options[@]}"; do
  IFS='|' read -r status line expected <<<"$row"
  read -ra args <<<"$line"
  args=("${args[@]//DUMP/$dump}")
  run "cpureport $line" "$status" "${args[@]}" || continue
  case $status$expected in
    0\<FIELDS) cmp -s "$tmp/out" "${dump%.txt}.fields" || fail "cpureport $line: report differs" ;;
    0\<PLAIN) cmp -s "$tmp/out" "$tmp/plain" || fail "cpureport $line: report differs" ;;
    0*) [ "$(head -1 "$tmp/out")" = "$expected" ] || fail "cpureport $line: '$(head -1 "$tmp/out")'" ;;
    *) [ ! -s "$tmp/out" ] && [ "$(cat "$tmp/err")" = "$expected" ] ||
      fail "cpureport $line: stderr '$(cat "$tmp/err")', expected '$expected'" ;;
  esac
  [ "$status" = 0 ] && [ -s "$tmp/err" ] && fail "cpureport $line: wrote to stderr"
done

# The other errors: what is wrong with the file, or with standard output.
expect_error "missing file" 2 "$tmp/none.txt: cannot open: No such file or directory" --replay "$tmp/none.txt"
: >"$tmp/empty.txt"
expect_error "empty file" 2 "$tmp/empty.txt: empty file" --replay "$tmp/empty.txt"
sed '3s/edx=.*//' "$dump" >"$tmp/bad.txt"
expect_error "malformed line" 2 "$tmp/bad.txt: line 3: malformed register line" --replay "$tmp/bad.txt"
grep -v 0x80000003 "$dump" >"$tmp/short.txt"
expect_error "missing leaf" 2 "$tmp/short.txt: leaf 0x80000003 is missing" --replay "$tmp/short.txt"
expect_error "directory" 2 "$tmp: cannot open: Is a directory" --replay "$tmp"
if [ -w /dev/full ]; then
  "$cpureport" --replay "$dump" >/dev/full 2>"$tmp/err"
  [ $? = 1 ] && pass || fail "writing to /dev/full did not fail"
fi

# Hostile input: names and arguments with any bytes, endless or huge input, a byte-order mark.
# Every case ends with status 2 and one line naming what was wrong, escaped as report bytes are.
printf 'not a dump\n' >"$tmp/"$'odd\nname\e[31m'
head -c 300000000 /dev/zero >"$tmp/huge.txt"  # one line of 300 MB
printf '\xff\xfeC\0P\0U' >"$tmp/half16.txt"   # UTF-16 cut in the middle of a character
hostile=(
  # name, expected stderr (fixed text), the argument
  "newline in an argument" "unknown argument '--x\\x0Ay'" $'--x\ny'
  "escape code in an argument" "unknown argument '\\x1B[31mred'" $'\e[31mred'
  "newline in a missing file's name" "$tmp/a\\x0Ab: cannot open" "--replay=$tmp/"$'a\nb'
  "control bytes in a file's name" "$tmp/odd\\x0Aname\\x1B[31m: no CPUID register lines"
    "--replay=$tmp/"$'odd\nname\e[31m'
  "a regular file too large" "$tmp/huge.txt: too large for a CPUID dump" "--replay=$tmp/huge.txt"
  "UTF-16 of an odd length" "$tmp/half16.txt: line 1: malformed UTF-16: an odd number of bytes"
    "--replay=$tmp/half16.txt"
)
for ((i = 0; i < ${#hostile[@]}; i += 3)); do
  name=${hostile[i]} message=${hostile[i + 1]}
  expect_error "$name" 2 "" "${hostile[i + 2]}"
  grep -qF -- "$message" "$tmp/err" || fail "$name: stderr '$(cat "$tmp/err")' lacks '$message'"
done

# Endless or huge streams, with little memory: refused at once, and never for want of memory.
# (Not under AddressSanitizer, whose shadow memory needs more address space than the limit.)
bounded() { (ulimit -v 200000; timeout 10 "$cpureport" --replay - <"$1" >"$tmp/out" 2>"$tmp/err"); }
streams=(
  "/dev/zero|standard input: line 1: longer than any line of a CPUID dump"
  "/dev/urandom|standard input: line "
  "$tmp/huge.txt|standard input: too large for a CPUID dump"
)
if sanitized "$cpureport"; then
  echo "SKIP: endless and huge streams under ulimit -v: AddressSanitizer's shadow memory needs more address space"
else
  for row in "${streams[@]}"; do
    IFS='|' read -r input message <<<"$row"
    bounded "$input"
    status=$?
    [ $status = 2 ] && [ ! -s "$tmp/out" ] && [ "$(wc -l <"$tmp/err")" = 1 ] &&
      grep -qF -- "$message" "$tmp/err" && pass ||
      fail "$input with 200 MB: status $status, '$(head -c 300 "$tmp/err")'"
  done
  cat "$tmp/huge.txt" | (ulimit -v 200000; timeout 10 "$cpureport" --replay - 2>"$tmp/err" >/dev/null)
  [ $? = 2 ] && grep -qF "standard input: line 1: longer than any line" "$tmp/err" && pass ||
    fail "a 300 MB line through a pipe: '$(head -c 300 "$tmp/err")'"
fi
rm -f "$tmp/huge.txt"

# A dump saved with a UTF-8 byte-order mark reads as the same dump without it.
{ printf '\xef\xbb\xbf'; cat "$dump"; } >"$tmp/bom.txt"
run "byte-order mark" 0 --fields --replay "$tmp/bom.txt" &&
  { cmp -s "$tmp/out" "${dump%.txt}.fields" || fail "byte-order mark: report differs"; }

# The bash completion, as bash calls it: COMP_WORDS and COMP_CWORD set, the offers read back
# from COMPREPLY, sorted, joined by commas. It runs among three files and a directory.
completion=$(cd "$(dirname "$0")/.." && pwd)/cpureport/cpureport.bash-completion
mkdir "$tmp/files" "$tmp/files/sub" && touch "$tmp/files/"{a.txt,b.dump,'c d.txt'}
offers() {
  (cd "$tmp/files" && bash --norc --noprofile -c '. "$1" || exit; shift; COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1)); _cpureport cpureport; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@") |
    LC_ALL=C sort | paste -sd,
}
options_offered="--dump,--fields,--help,--replay,--version"
completions=(
  # the command line, its last word the one under the cursor ('' when empty) | what is offered
  "cpureport --r|--replay"
  "cpureport --|$options_offered"
  "cpureport ''|$options_offered,-h"
  "cpureport --fields -|$options_offered,-h"
  "cpureport --replay ''|a.txt,b.dump,c d.txt,sub"
  "cpureport --replay a|a.txt"
  "cpureport --rep c|c d.txt"
  # With bash's word breaks "--replay=" is the words "--replay" and "="; without, one word.
  "cpureport --replay =|a.txt,b.dump,c d.txt,sub"
  "cpureport --replay = b|b.dump"
  "cpureport --replay=b|--replay=b.dump"
  "cpureport --fields =|"
  "cpureport -- -|"
)
for row in "${completions[@]}"; do
  eval "words=(${row%|*})"
  got=$(offers "${words[@]}")
  [ "$got" = "${row##*|}" ] && pass || fail "completion of '${row%|*}': '$got', expected '${row##*|}'"
done

summary
