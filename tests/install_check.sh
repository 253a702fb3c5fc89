#!/usr/bin/env bash
# What `cmake --install` lays down, the two .debs that CPack builds from it, and, as root, the
# packages installed with apt and purged again.
#   install_check.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for tool in cmake cpack dpkg-deb file man desktop-file-validate appstreamcli lintian compare; do
  command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
. "$source_dir/tests/lib/check.sh"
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
window_files=(bin/Project1 share/man/man1/Project1.1.gz share/applications/project1.desktop
  share/metainfo/org.example.motherboard_test.metainfo.xml
  share/icons/hicolor/scalable/apps/project1.svg
  share/doc/motherboard-test/copyright share/doc/motherboard-test/changelog.Debian.gz)
for size in $sizes; do window_files+=("share/icons/hicolor/${size}x$size/apps/project1.png"); done
wayland_module=
if [ -f "$build/project1-wayland.so" ]; then
  wayland_module=lib/motherboard-test/backends/project1-wayland.so
  window_files+=("$wayland_module")
fi
# The report on the AT-SPI2 bus, beside it.
if [ -f "$build/project1-atspi.so" ]; then
  window_files+=(lib/motherboard-test/backends/project1-atspi.so)
fi
cpureport_files=(bin/cpureport share/man/man1/cpureport.1.gz share/doc/cpureport/copyright
  share/doc/cpureport/changelog.Debian.gz)
completion=share/bash-completion/completions/cpureport
# The completion comes with the command-line options; until this build installs one, say so.
if grep -q "bash-completion/completions" "$build/cpureport/cmake_install.cmake"; then
  cpureport_files+=("$completion")
else
  echo "NOTE: this build installs no bash completion for cpureport; its checks are skipped"
  completion=
fi

# man_warnings PAGE: what man says about PAGE beyond the page itself, as lintian asks it.
man_warnings() {
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null
}

# check_tree ROOT: the installed files under ROOT (a prefix such as /usr) are whole and valid.
check_tree() {
  local root=$1 f size page
  for f in "${window_files[@]}" "${cpureport_files[@]}"; do check "$f installed" test -f "$root/$f"; done
  check "Project1 runs from bin" test -x "$root/bin/Project1"
  # The Wayland backend is found where it is installed: what fails is the connection.
  if [ -n "$wayland_module" ]; then
    check "Project1 finds its Wayland backend" grep -q "cannot connect to the Wayland compositor" \
      <(PROJECT1_DISPLAY=wayland WAYLAND_DISPLAY=absent "$root/bin/Project1" 2>&1)
  fi
  check "cpureport runs from bin" "$root/bin/cpureport" --help

  for page in cpureport Project1; do
    check "man -l renders $page(1) without warnings" test -z "$(man_warnings "$root/share/man/man1/$page.1.gz")"
    check "$page(1) names $page" grep -Eq "^ *$page +- " <(LC_ALL=C.UTF-8 man -l "$root/share/man/man1/$page.1.gz")
  done
  # Every option that --help offers is in the manual.
  local manual options option
  manual=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$root/share/man/man1/cpureport.1.gz" 2>/dev/null)
  options=$("$root/bin/cpureport" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
  check "cpureport --help names options" test -n "$options"
  for option in $options; do check "cpureport(1) documents $option" grep -q -- "$option" <<<"$manual"; done

  for size in $sizes; do
    check "icon at $size px" grep -q "PNG image data, $size x $size," \
      <(file "$root/share/icons/hicolor/${size}x$size/apps/project1.png")
  done
  check "scalable icon is the drawing" cmp "$root/share/icons/hicolor/scalable/apps/project1.svg" \
    "$source_dir/res/project1.svg"
  # MAINICON, the window's own icon, is the same drawing at 32 px (res/make_icon.py).
  check "MAINICON.ico is the 32 px icon" compare -metric AE \
    "$root/share/icons/hicolor/32x32/apps/project1.png" "$source_dir/res/MAINICON.ico" null:

  local desktop=$root/share/applications/project1.desktop
  check "desktop entry valid" desktop-file-validate "$desktop"
  for key in Comment Keywords "StartupWMClass=Project1" "Exec=Project1" "Icon=project1"; do
    check "desktop entry has $key" grep -q "^$key" "$desktop"
  done
  local metainfo=$root/share/metainfo/org.example.motherboard_test.metainfo.xml
  check "metainfo valid" appstreamcli validate --no-net --pedantic "$metainfo"
  check "metainfo launches the desktop entry" \
    grep -q '<launchable type="desktop-id">project1.desktop</launchable>' "$metainfo"

  if [ -n "$completion" ]; then
    check "completion is bash" bash -n "$root/$completion"
    check "completion completes cpureport" bash -c '. "$1" && complete -p cpureport' _ "$root/$completion"
  fi
}

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
check_tree "$tmp/usr"

# The packages, built into a directory of our own, not over the build's.
(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/deb" >"$tmp/cpack.log" 2>&1) ||
  fail "cpack: $(tail -3 "$tmp/cpack.log")"
debs=$(cd "$tmp/deb" && ls ./*.deb 2>/dev/null | sed 's|^\./||; s|_.*||' | tr '\n' ' ')
check "cpack builds the two packages, no other" test "$debs" = "cpureport motherboard-test "
cpureport_deb=$(ls "$tmp"/deb/cpureport_*.deb 2>/dev/null)
window_deb=$(ls "$tmp"/deb/motherboard-test_*.deb 2>/dev/null)
[ -n "$cpureport_deb" ] && [ -n "$window_deb" ] || { summary; exit 1; }

check "lintian: no error or warning" lintian --fail-on error,warning "$cpureport_deb" "$window_deb"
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
for program in Project1 cpureport; do
  check "$program is stripped" grep -q ", stripped" <(file "$tmp/unpacked/usr/bin/$program")
done
check_not "cpureport depends on nothing of X11 or fonts" grep -Eiq "x11|xcb|fontconfig|freetype|fonts-" \
  <(dpkg-deb -f "$cpureport_deb" Depends)
check "the window depends on libX11" grep -q "libx11" <(dpkg-deb -f "$window_deb" Depends)
check "the window depends on Wine's fonts (Tahoma)" grep -q "fonts-wine" <(dpkg-deb -f "$window_deb" Depends)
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
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "NOTE: not root; the packages are not installed"
  summary
  exit
fi
for package in cpureport motherboard-test; do
  if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qvx not-installed; then
    echo "NOTE: $package is installed on this machine; the packages are not installed again"
    summary
    exit
  fi
done
installed=(cpureport motherboard-test)
if DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$cpureport_deb" "$window_deb" >"$tmp/apt.log" 2>&1; then
  check_tree /usr
  check "cpureport --help from /usr/bin" /usr/bin/cpureport --help
  check "man finds cpureport(1)" test "$(man -w cpureport)" = /usr/share/man/man1/cpureport.1.gz
  # What the dependencies brought, installed without recommendations as above.
  check "a face with Hangul for the title" grep -q . <(fc-list ':lang=ko' family)
  if [ -n "$wayland_module" ]; then
    check "a libdecor plugin for the title bar" \
      compgen -G "/usr/lib/*/libdecor/plugins-1/libdecor-*.so"
  fi
  owned=$(dpkg -L cpureport motherboard-test)
  "${apt[@]}" purge cpureport motherboard-test >>"$tmp/apt.log" 2>&1 || fail "apt-get purge: $(tail -3 "$tmp/apt.log")"
  installed=()
  for package in cpureport motherboard-test; do
    check_not "dpkg -L $package after the purge" dpkg -L "$package"
  done
  left=$(while read -r path; do [ -f "$path" ] || [ -L "$path" ] && echo "$path"; done <<<"$owned")
  check "no file of theirs is left" test -z "$left"
  for dir in /usr/share/doc/cpureport /usr/share/doc/motherboard-test; do
    check "$dir is gone" test ! -e "$dir"
  done
else
  fail "apt-get install: $(tail -5 "$tmp/apt.log")"
fi
summary
