#!/usr/bin/env bash
# The tree's style, over the files git tracks (what is generated lives in the build folders):
#   style_checks.sh format SOURCE   every C and C++ file is as clang-format makes it (.clang-format)
#   style_checks.sh shell SOURCE    every shell script passes shellcheck -S warning (.shellcheckrc)
# A missing tool, or a tree that is no git checkout (the release's tarball), is a SKIP.
set -u
mode=$1
src=$(cd "$2" && pwd) || exit 1
. "$src/tests/lib/check.sh"
skip() {
  echo "SKIP: $*"
  exit 77
}
command -v git >/dev/null || skip "no git, so there is no list of the project's files"
[ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$src" ] ||
  skip "$src is no git checkout, so there is no list of the project's files"
cd "$src" || exit 1

# The clang-format whose output the tree is in: Debian 12's. Other versions lay some constructs out
# otherwise, which is no fault of the tree.
formatted_with=14

# each NAME COMMAND... -- FILE...: one run of COMMAND over every FILE (a run a file is slow); where
# that fails, one a file, and NAME's function says how each that fails differs.
each() {
  local name=$1 cmd=() file
  shift
  while [ "$1" != -- ]; do cmd+=("$1"); shift; done
  shift
  [ $# -gt 0 ] || return 0
  if "${cmd[@]}" "$@" >/dev/null 2>&1; then
    pass
    return
  fi
  for file in "$@"; do
    "${cmd[@]}" "$file" >/dev/null 2>&1 || fail "$("$name" "$file")"
  done
}

format_says() {
  echo "$1 is not as clang-format $version makes it (clang-format -i $1):"
  clang-format "$1" | diff -u "$1" - | sed -n '3,16p'
}
format() {
  local files
  command -v clang-format >/dev/null || skip "no clang-format (scripts/deps.sh test installs it)"
  version=$(clang-format --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
  [ "$version" = "$formatted_with" ] ||
    skip "clang-format is version ${version:-unknown}; the tree is formatted with $formatted_with"
  mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
  [ ${#files[@]} -gt 0 ] || fail "git ls-files lists no C or C++ file in $src"
  each format_says clang-format --dry-run --Werror -- "${files[@]}"
}

shell_says() {
  echo "$1: shellcheck -S warning says:"
  shellcheck -S warning "${dialect[@]}" "$1" 2>&1 | head -n 30
}
# The scripts: *.sh and bash's completion, and every other file that starts with a shell's #!
# (.ci/run, debian/tests/*). Those without a #! are sourced by bash.
shell() {
  local file first with=() without=()
  command -v shellcheck >/dev/null || skip "no shellcheck (scripts/deps.sh test installs it)"
  while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    first=$(head -n 1 "$file" | tr -d '\0')
    case $file in
      *.sh | *.bash-completion) ;;
      *) [[ $first =~ ^\#!(.*/)?(env[[:space:]]+)?(ba|da)?sh([[:space:]]|$) ]] || continue ;;
    esac
    if [[ $first == '#!'* ]]; then with+=("$file"); else without+=("$file"); fi
  done < <(git ls-files -z)
  [ ${#with[@]} -gt 0 ] || fail "git ls-files lists no shell script in $src"
  dialect=()
  each shell_says shellcheck -S warning -- "${with[@]}"
  dialect=(--shell=bash)
  each shell_says shellcheck -S warning --shell=bash -- "${without[@]}"
}

case $mode in
  format | shell) "$mode" ;;
  *) echo "usage: style_checks.sh format|shell SOURCE" >&2; exit 2 ;;
esac
summary
