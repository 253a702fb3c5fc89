#!/usr/bin/env bash
# What `cmake --install` lays down, the two .debs that CPack builds from it, and, as root, the
# packages installed with apt and purged again.
#   install_check.sh BUILD_DIR
# The build's identity comes from CTest's environment: MBT_NAME (the packages), MBT_COMMAND (the
# window's command) and MBT_APP_ID (desktop entry, icon, AppStream component, Wayland app id).
set -u
build=$(cd "$1" && pwd)
: "${MBT_NAME:?}" "${MBT_COMMAND:?}" "${MBT_APP_ID:?}"
id=$MBT_APP_ID
source_dir=$(cd "$(dirname "$0")/.." && pwd)
. "$source_dir/tests/lib/check.sh"
require_tool cmake cpack dpkg-deb file man desktop-file-validate appstreamcli lintian compare
tmp=$(mktemp -d)
# cmake --install and cpack rewrite the build's install manifests, which uninstall a real install.
mkdir "$tmp/manifests" && cp -p "$build"/install_manifest*.txt "$tmp/manifests" 2>/dev/null
installed=()  # the packages this test installed, purged again on any exit
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -q --no-install-recommends)
cleanup() {
  [ ${#installed[@]} -eq 0 ] || "${apt[@]}" purge "${installed[@]}" >/dev/null 2>&1 ||
    echo "FAIL: could not purge ${installed[*]}"
  rm -f "$build"/install_manifest*.txt
  cp -p "$tmp"/manifests/* "$build" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

sizes="16 24 32 48 64 128 256"
window_files=("bin/$MBT_COMMAND" "share/man/man1/$MBT_COMMAND.1.gz" "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml" "share/icons/hicolor/scalable/apps/$id.svg"
  "share/doc/$MBT_NAME/copyright" "share/doc/$MBT_NAME/changelog.Debian.gz"
  "share/lintian/overrides/$MBT_NAME")
for size in $sizes; do window_files+=("share/icons/hicolor/${size}x$size/apps/$id.png"); done
wayland_module=
if [ -f "$build/project1-wayland.so" ]; then
  wayland_module=lib/$MBT_NAME/backends/project1-wayland.so
  window_files+=("$wayland_module")
fi
# The report on the AT-SPI2 bus, beside it.
if [ -f "$build/project1-atspi.so" ]; then
  window_files+=("lib/$MBT_NAME/backends/project1-atspi.so")
fi
cpureport_files=(bin/cpureport share/man/man1/cpureport.1.gz share/doc/cpureport/copyright
  share/doc/cpureport/changelog.Debian.gz share/lintian/overrides/cpureport)
completion=share/bash-completion/completions/cpureport
# The completion comes with the command-line options; until this build installs one, its checks
# are skipped, visibly, and the rest goes on.
if grep -q "bash-completion/completions" "$build/cpureport/cmake_install.cmake"; then
  cpureport_files+=("$completion")
else
  echo "SKIP: bash completion: this build installs none for cpureport"
  completion=
fi

# no_homepage_override METAINFO: for a build without a home page (the default: the project has
# none yet), the option that lowers AppStream 1.0's warning of that to an info, where the
# validator knows the tag (Debian 13; Debian 12's does not warn of it, nor knows it).
no_homepage_override() {
  grep -q '<url type="homepage">' "$1" && return 0
  local known
  known=$(appstreamcli validate --no-net --override=url-homepage-missing=info /dev/null 2>&1)
  [[ $known == *"not recognized"* ]] || echo --override=url-homepage-missing=info
}
# man_warnings PAGE: what man says about PAGE beyond the page itself, as lintian asks it.
# shellcheck disable=SC2069  # its stderr alone is wanted: the page itself goes to /dev/null
man_warnings() {
  # shellcheck disable=SC2069  # standard error alone is the output
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null
}

# check_tree ROOT: the installed files under ROOT (a prefix such as /usr) are whole and valid.
check_tree() {
  local root=$1 f size page
  for f in "${window_files[@]}" "${cpureport_files[@]}"; do check_file "$f installed" -f "$root/$f"; done
  check_file "$MBT_COMMAND runs from bin" -x "$root/bin/$MBT_COMMAND"
  # The Wayland backend is found where it is installed: what fails is the connection.
  if [ -n "$wayland_module" ]; then
    check_grep "$MBT_COMMAND finds its Wayland backend" \
      "$(PROJECT1_DISPLAY=wayland WAYLAND_DISPLAY=absent "$root/bin/$MBT_COMMAND" 2>&1)" \
      "cannot connect to the Wayland compositor"
  fi
  check "cpureport runs from bin" "$root/bin/cpureport" --help

  for page in cpureport "$MBT_COMMAND"; do
    check_eq "man -l renders $page(1) without warnings" "$(man_warnings "$root/share/man/man1/$page.1.gz")" ""
    check_grep "$page(1) names $page" "$(LC_ALL=C.UTF-8 man -l "$root/share/man/man1/$page.1.gz")" -E "^ *$page +- "
  done
  # Every option that --help offers is in the manual.
  local manual options option
  manual=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$root/share/man/man1/cpureport.1.gz" 2>/dev/null)
  options=$("$root/bin/cpureport" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
  check_ne "cpureport --help names options" "$options" ""
  for option in $options; do check_grep "cpureport(1) documents $option" "$manual" -- "$option"; done

  for size in $sizes; do
    check_grep "icon at $size px" "$(file "$root/share/icons/hicolor/${size}x$size/apps/$id.png")" \
      "PNG image data, $size x $size,"
  done
  check "scalable icon is the drawing" cmp "$root/share/icons/hicolor/scalable/apps/$id.svg" \
    "$source_dir/res/project1.svg"
  # MAINICON, the window's own icon, is the same drawing at 32 px (res/make_icon.py).
  check "MAINICON.ico is the 32 px icon" compare -metric AE \
    "$root/share/icons/hicolor/32x32/apps/$id.png" "$source_dir/res/MAINICON.ico" null:

  local desktop=$root/share/applications/$id.desktop
  check "desktop entry valid" desktop-file-validate "$desktop"
  for key in Comment Keywords "StartupWMClass=Project1" "Name=Motherboard Test" "Name\[ko\]=마더보드 테스트"; do
    check_grep "desktop entry has $key" "$(cat "$desktop")" "^$key"
  done
  local metainfo=$root/share/metainfo/$id.metainfo.xml
  local lowered
  lowered=$(no_homepage_override "$metainfo")
  check "metainfo valid" appstreamcli validate --no-net --pedantic ${lowered:+"$lowered"} "$metainfo"

  if [ -n "$completion" ]; then
    check "completion is bash" bash -n "$root/$completion"
    check "completion completes cpureport" bash -c '. "$1" && complete -p cpureport' _ "$root/$completion"
  fi
}

# check_names ROOT: every name a tree of the window's files alone (an install or a package) gives
# the program, read where it is, is the one the build was given: the ID, the command, the
# package's folders.
check_names() {
  local root=$1 what got want icon
  local desktop metainfo
  desktop=$(ls "$root"/share/applications/*.desktop) metainfo=$(ls "$root"/share/metainfo/*.xml)
  # shellcheck disable=SC2010  # the names are the build's own, none with a newline
  while IFS='|' read -r what got want; do
    check_is "name: $what" "$got" "$want"
  done <<ROWS
desktop entry's file|$(basename "$desktop" .desktop)|$id
desktop entry's Icon|$(sed -n 's/^Icon=//p' "$desktop")|$id
desktop entry's Exec|$(sed -n 's/^Exec=//p' "$desktop")|$MBT_COMMAND
AppStream file|$(basename "$metainfo" .metainfo.xml)|$id
AppStream id|$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")|$id
AppStream launchable|$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")|$id.desktop
AppStream binary|$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")|$MBT_COMMAND
command in bin|$(cd "$root/bin" && ls | grep -vx cpureport)|$MBT_COMMAND
manual page|$(cd "$root/share/man/man1" && ls | grep -vx cpureport.1.gz)|$MBT_COMMAND.1.gz
folders of the package|$(cd "$root/share/doc" && ls | grep -vx cpureport) $(ls "$root/lib")|$MBT_NAME $MBT_NAME
ROWS
  for icon in "$root"/share/icons/hicolor/*/apps/*; do
    check_is "name: icon $(basename "$(dirname "$(dirname "$icon")")")" "$(basename "${icon%.*}")" "$id"
  done
  # The Wayland app id is read off the window itself, in the compositors' tests.
}

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
check_tree "$tmp/usr"
check_names "$tmp/usr"

# The packages, built into a directory of our own, not over the build's.
(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/deb" >"$tmp/cpack.log" 2>&1) ||
  fail "cpack: $(tail -3 "$tmp/cpack.log") $(tail -n 8 "$tmp"/deb/_CPack_Packages/*/*/PreinstallOutput.log 2>/dev/null)"
debs=$(cd "$tmp/deb" && ls ./*.deb 2>/dev/null | sed 's|^\./||; s|_.*||' | tr '\n' ' ')
check_is "cpack builds the two packages, no other" "$debs" "cpureport $MBT_NAME "
cpureport_deb=$(ls "$tmp"/deb/cpureport_*.deb 2>/dev/null)
window_deb=$(ls "$tmp"/deb/"$MBT_NAME"_*.deb 2>/dev/null)
[ -n "$cpureport_deb" ] && [ -n "$window_deb" ] || { summary; exit 1; }

# lintian's AppStream tag is the validation above, which knows of the home page the project lacks
# (a tag that Debian 12's lintian has not: there it is not suppressed, there is nothing to).
suppressed=()
lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1 &&
  suppressed=(--suppress-tags appstream-metadata-validation-failed)
check "lintian: no error or warning" lintian --fail-on error,warning "${suppressed[@]}" \
  "$cpureport_deb" "$window_deb"
# deb_files DEB: the files it holds, as paths under /usr, one a line.
deb_files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub("^\\./usr/", "", $6); print $6 }' | sort; }
check "cpureport package holds its files, no other" \
  diff <(deb_files "$cpureport_deb") <(printf '%s\n' "${cpureport_files[@]}" | sort)
check "window package holds its files, no other" \
  diff <(deb_files "$window_deb") <(printf '%s\n' "${window_files[@]}" | sort)
for deb in "$cpureport_deb" "$window_deb"; do
  check "$(basename "$deb"): Debian version" grep -Eqx '[0-9]+\.[0-9]+\.[0-9]+-[0-9]+' \
    <(dpkg-deb -f "$deb" Version)
  dpkg-deb -x "$deb" "$tmp/unpacked"
done
check_names "$tmp/unpacked/usr"
check_is "name: the window's package" "$(dpkg-deb -f "$window_deb" Package)" "$MBT_NAME"
for program in "$MBT_COMMAND" cpureport; do
  check_grep "$program is stripped" "$(file "$tmp/unpacked/usr/bin/$program")" ", stripped"
done
check_not "cpureport depends on nothing of X11 or fonts" grep -Eiq "x11|xcb|fontconfig|freetype|fonts-" \
  <(dpkg-deb -f "$cpureport_deb" Depends)
check_grep "the window depends on libX11" "$(dpkg-deb -f "$window_deb" Depends)" "libx11"
check_grep "the window depends on Wine's fonts (Tahoma)" "$(dpkg-deb -f "$window_deb" Depends)" "fonts-wine"
# The title is Hangul; the window manager draws it in whatever face fontconfig finds.
check_is "the window's dependency on a Hangul face" \
  "$(dpkg-deb -f "$window_deb" Depends | tr ',' '\n' | grep -o 'fonts-nanum.*')" \
  "fonts-nanum | fonts-noto-cjk | fonts-unfonts-core | fonts-baekmuk"
if [ -n "$wayland_module" ]; then
  # Without a plugin libdecor draws no title bar where the compositor draws none (GNOME).
  check_is "the window's dependency on a libdecor plugin" \
    "$(dpkg-deb -f "$window_deb" Depends | tr ',' '\n' | grep -o 'libdecor-0-plugin.*')" \
    "libdecor-0-plugin-1-gtk | libdecor-0-plugin-1"
  check_not "libdecor's plugin is no mere recommendation" grep -q libdecor \
    <(dpkg-deb -f "$window_deb" Recommends)
fi

# Installed with apt and purged, where this runs as root and neither package is installed yet.
# Only this last part is skipped where it cannot run: the tree and the packages are checked
# above, so the verdict is theirs, and the SKIP line says what was left out.
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "SKIP: installed with apt and purged: needs root and apt-get"
  summary
  exit
fi
# Every run on this machine installs and purges the same package names: one at a time. The lock
# is held from before the look at what is installed (another run's install is not this
# machine's) to the exit, after cleanup's purge; apt waits as long for dpkg's own lock.
lock=/run/lock/motherboard-test-install.lock lock_wait=600
mkdir -p "${lock%/*}"
exec 9>"$lock"
if ! flock -n 9; then
  echo "waiting up to $lock_wait s for $lock: another run installs the packages"
  flock -w "$lock_wait" 9 || {
    fail "installed with apt: $lock still held after $lock_wait s, by another run of this test"
    summary
    exit 1
  }
fi
for package in cpureport "$MBT_NAME"; do
  if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qvx not-installed; then
    echo "SKIP: installed with apt and purged: $package is installed on this machine already"
    summary
    exit
  fi
done
installed=(cpureport "$MBT_NAME")
if DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$cpureport_deb" "$window_deb" >"$tmp/apt.log" 2>&1; then
  check_tree /usr
  check "cpureport --help from /usr/bin" /usr/bin/cpureport --help
  check_eq "man finds cpureport(1)" "$(man -w cpureport)" /usr/share/man/man1/cpureport.1.gz
  # What the dependencies brought, installed without recommendations as above.
  check_grep "a face with Hangul for the title" "$(fc-list ':lang=ko' family)" .
  if [ -n "$wayland_module" ]; then
    check "a libdecor plugin for the title bar" \
      compgen -G "/usr/lib/*/libdecor/plugins-1/libdecor-*.so"
  fi
  owned=$(dpkg -L cpureport "$MBT_NAME")
  "${apt[@]}" purge cpureport "$MBT_NAME" >>"$tmp/apt.log" 2>&1 || fail "apt-get purge: $(tail -3 "$tmp/apt.log")"
  installed=()
  for package in cpureport "$MBT_NAME"; do
    check_not "dpkg -L $package after the purge" dpkg -L "$package"
  done
  left=$(while read -r path; do [ -f "$path" ] || [ -L "$path" ] && echo "$path"; done <<<"$owned")
  check_eq "no file of theirs is left" "$left" ""
  for dir in /usr/share/doc/cpureport "/usr/share/doc/$MBT_NAME"; do
    check_file "$dir is gone" ! -e "$dir"
  done
else
  fail "apt-get install: $(tail -5 "$tmp/apt.log")"
fi
summary
