# shellcheck shell=bash
# Sourced by run.sh once Wine is up: the release's files as the target `release` writes them
# (cmake/release.py) and as a Windows user gets them: the zip's members, their order, dates and
# attributes; README.txt and LICENSE.txt with CR LF; SHA256SUMS; the source tarball against the
# commit; the same bytes from a second run; and both programs run from the zip unpacked into a
# fresh folder. Each Wine run is bounded (wine_bounded in env.sh).
release_dir=$build/release
release_version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
release_name=$(sed -n 's/^set(MBT_NAME \([^)]*\))/\1/p' "$root/cmake/Identity.cmake")
release_zip=$release_dir/$release_name-$release_version-win32.zip
release_tar=$release_dir/$release_name-$release_version.tar.xz

# zip_members ZIP: one line per member, in order: its name, date, method, system, attributes
# and the length of its extra field.
zip_members() {
  "$python" - "$1" <<'EOF'
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print(i.filename, '%04d-%02d-%02dT%02d:%02d:%02d' % i.date_time, i.compress_type,
          i.create_system, hex(i.external_attr), len(i.extra))
EOF
}
# zip_member ZIP NAME: that member's bytes.
zip_member() { "$python" -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' "$1" "$2"; }
# only_crlf FILE: every line ends with CR LF, the last too.
only_crlf() { ! grep -q $'[^\r]$\|^$' "$1" && [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ]; }
# tree_of DIR: the git tree DIR would be as a commit, to compare with the commit's own; the
# objects it writes go to a folder of its own, not into the repository.
tree_of() {
  local git_dir objects
  git_dir=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir)
  objects=$(mktemp -d)
  GIT_INDEX_FILE=$objects/index GIT_OBJECT_DIRECTORY=$objects \
    GIT_ALTERNATE_OBJECT_DIRECTORIES=$git_dir/objects sh -c \
    'git --git-dir="$1" --work-tree="$2" add -A -f . && git --git-dir="$1" write-tree' _ "$git_dir" "$1"
  rm -rf "$objects"
}
# commit_tree_without NAME: the tree of HEAD without its top-level entry NAME (objects as above).
commit_tree_without() {
  local git_dir objects
  git_dir=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir)
  objects=$(mktemp -d)
  git -C "$root" ls-tree HEAD | grep -v "	$1\$" |
    GIT_OBJECT_DIRECTORY=$objects GIT_ALTERNATE_OBJECT_DIRECTORIES=$git_dir/objects \
      git --git-dir="$git_dir" mktree
  rm -rf "$objects"
}
# contains PART WHOLE: the file WHOLE holds the bytes of PART, CRs aside.
contains() {
  "$python" -c 'import sys
part, whole = (open(f, "rb").read().replace(b"\r", b"") for f in sys.argv[1:])
sys.exit(not part or part not in whole)' "$1" "$2"
}

start=$(date +%s)
check "the release target" cmake --build "$build" --target release
echo "release target: $(($(date +%s) - start)) s"
epoch=$(git -C "$root" log -1 --format=%ct)
# The zip's dates have two seconds' resolution.
epoch_date=$(date -u -d "@$((epoch / 2 * 2))" +%FT%T)
want=""
for member in Project1.exe cpureport.exe README.txt LICENSE.txt; do
  want+="$member $epoch_date 8 0 0x20 0"$'\n'
done
check_is "the zip's members, in order, dated, with no extra fields" "$(zip_members "$release_zip")" "${want%$'\n'}"
check "the zip's Project1.exe is the build's" cmp <(zip_member "$release_zip" Project1.exe) "$project1"
check "the zip's cpureport.exe is the build's" cmp <(zip_member "$release_zip" cpureport.exe) "$cpureport"
zip_member "$release_zip" README.txt >"$xt_tmp/README.txt"
zip_member "$release_zip" LICENSE.txt >"$xt_tmp/LICENSE.txt"
check "LICENSE.txt is LICENSE with CR LF" cmp "$xt_tmp/LICENSE.txt" <(sed 's/$/\r/' "$root/LICENSE")
check "README.txt: CR LF only" only_crlf "$xt_tmp/README.txt"
check_eq "README.txt: ASCII only, for Notepad on XP" "$(LC_ALL=C grep -n '[^ -~'$'\r'']' "$xt_tmp/README.txt")" ""
for phrase in "Project1.exe" "Ctrl+C" "Ctrl+Insert" "Windows XP" "10 and 11" "Pentium-class (i586)" \
  "cpureport.exe --help" "SHA256SUMS" "$release_version"; do
  check_grep "README.txt says '$phrase'" "$(cat "$xt_tmp/README.txt")" -F -- "$phrase"
done

check_eq "SHA256SUMS lists the zip and the tarball" "$(awk '{print $2}' "$release_dir/SHA256SUMS" | tr '\n' ' ')" \
  "$(basename "$release_zip") $(basename "$release_tar") "
check "sha256sum -c SHA256SUMS" bash -c 'cd "$1" && sha256sum --strict -c SHA256SUMS' _ "$release_dir"

# The tarball: one folder NAME-VERSION, holding the commit's tree exactly (names, contents, modes)
# but the packaging (debian/, which .gitattributes keeps out of an archive).
rm -rf "$xt_tmp/src" && mkdir -p "$xt_tmp/src"
check "the tarball unpacks" tar -xJf "$release_tar" -C "$xt_tmp/src"
check_is "the tarball's one folder" "$(ls "$xt_tmp/src")" "$release_name-$release_version"
check_is "the tarball's files are the commit's" \
  "$(cd "$xt_tmp/src/$release_name-$release_version" 2>/dev/null && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)" \
  "$(git -C "$root" ls-files | grep -v '^debian/' | LC_ALL=C sort)"
check_is "the tarball's tree is the commit's" "$(tree_of "$xt_tmp/src/$release_name-$release_version")" \
  "$(commit_tree_without debian)"

# A second run of the target: the same bytes.
for file in "$release_zip" "$release_tar" "$release_dir/SHA256SUMS"; do cp "$file" "$xt_tmp/first-$(basename "$file")"; done
check "the release target again" cmake --build "$build" --target release
for file in "$release_zip" "$release_tar" "$release_dir/SHA256SUMS"; do
  check "$(basename "$file"): the same bytes from a second run" cmp "$xt_tmp/first-$(basename "$file")" "$file"
done

# --- As a Windows user gets it: unzipped into a fresh folder, both programs run from there.
unzipped=$xt_tmp/unzipped
rm -rf "$unzipped" && mkdir -p "$unzipped"
check "the zip unzips" unzip -q "$release_zip" -d "$unzipped"
check_is "the unzipped folder" "$(ls "$unzipped" | LC_ALL=C sort | tr '\n' ' ')" "LICENSE.txt Project1.exe README.txt cpureport.exe "
dump=$root/tests/data/intel-alderlake-i7-12800hx.txt
cp "$dump" "$unzipped/dump.txt"
# in_unzipped COMMAND...: COMMAND with the unzipped folder as its working folder.
in_unzipped() (cd "$unzipped" && "$@")
check_is "cpureport.exe --version from the zip" \
  "$(in_unzipped wine_bounded 120 wine cpureport.exe --version 2>/dev/null | tr -d '\r')" "cpureport $release_version"
in_unzipped wine_bounded 120 wine cpureport.exe --fields --replay dump.txt >"$xt_tmp/unzipped.out" 2>/dev/null
check "cpureport.exe --replay from the zip" cmp "$xt_tmp/unzipped.out" "${dump%.txt}.fields"
# README.txt's help is what cpureport.exe prints (in the console, with CR LF).
in_unzipped wine_bounded 120 wine cpureport.exe --help >"$xt_tmp/help.out" 2>/dev/null
check "README.txt holds cpureport.exe --help as it prints it" contains "$xt_tmp/help.out" "$xt_tmp/README.txt"

# The window, started from that folder: its title, then closed with status 0.
(cd "$unzipped" && exec wine Project1.exe >/dev/null 2>&1) &
pid=$!
xt_pids+=("$pid")
if wb_main_window; then
  check_grep "the zip's window is titled $window_title" "$(xprop -id "$win" _NET_WM_NAME)" \
    -F "_NET_WM_NAME(UTF8_STRING) = \"$window_title\""
  wb_close
  check_is "the zip's window closes with status" "$xt_status" 0
else
  kill "$pid" 2>/dev/null
fi
