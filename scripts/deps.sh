#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that the named jobs need, asking apt only for what is
# missing. Jobs: build (the programs, for X11 and Wayland), headless (showing the window with no display), test, and
# wine (cross-building the Windows programs and running them under 32-bit Wine, with qemu-user
# where this machine cannot run 32-bit programs itself), matrix (the release matrix's chroots).
set -euo pipefail

# The GCC source package the cross compiler is built from (gcc-12-source on Debian 12, gcc-14-source
# on 13), for rebuilding parts of its runtime for i586: the installed compiler's, else apt's.
mingw_gcc_source() {
  { dpkg-query -W -f='Built-Using: ${Built-Using}\n' g++-mingw-w64-i686-win32 2>/dev/null ||
    apt-cache show g++-mingw-w64-i686-win32 2>/dev/null; } |
    sed -n 's/^Built-Using:.*\b\(gcc-[0-9][0-9]*\) (.*/\1-source/p' | head -n1
}

packages=()
for job in "$@"; do
  case $job in
    build) packages+=(cmake g++ make pkg-config libx11-dev libfontconfig-dev libfreetype-dev
                      fonts-dejavu-core fonts-wine librsvg2-bin libwayland-dev wayland-protocols
                      libxkbcommon-dev libdecor-0-dev libatk-bridge2.0-dev libatk1.0-dev
                      libglib2.0-dev
                      # what the window needs to run that no link shows, as the package has:
                      # a title bar where the compositor draws none (GNOME), a Hangul title
                      libdecor-0-plugin-1-cairo fonts-nanum) ;;
    headless) packages+=(xvfb xauth x11-utils xdotool imagemagick) ;;
    test) packages+=(libgtest-dev libgmock-dev libbenchmark-dev libxdamage-dev clang cpuid util-linux python3
                     x11-xserver-utils openbox wmctrl x11-apps desktop-file-utils dpkg-dev file checksec
                     fonts-liberation fonts-stix lintian appstream man-db imagemagick xclip
                     x11-xkb-utils sway grim wtype wl-clipboard weston libdecor-0-plugin-1-cairo
                     xwayland xfce4-clipman at-spi2-core python3-pyatspi python3-dbus dbus-daemon
                     dbus-bin clang-format shellcheck git
                     # the desktops people run: GNOME and KDE on Wayland, and X11 managers
                     gnome-shell mutter kwin-wayland kwin-x11 kwin-style-breeze xfwm4 fluxbox
                     icewm i3-wm libglib2.0-bin python3-gi gir1.2-gtk-3.0 fonts-nanum) ;;
    wine) packages+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 fonts-wine
                     python3 python3-pefile librsvg2-bin openbox wmctrl util-linux qemu-user-static
                     dpkg-dev xz-utils git unzip)
          gcc_source=$(mingw_gcc_source)
          if [ -n "$gcc_source" ]; then packages+=("$gcc_source"); else gcc_source=later; fi ;;
    matrix) packages+=(debootstrap git procps) ;;
    *) echo "deps.sh: unknown job '$job'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
# libFuzzer's runtime: its package name differs between releases; the metapackage is enough.
if [[ " $* " == *" test "* ]] && ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  missing+=(libclang-rt-dev)
fi
# Packages only some releases have (libdecor's GTK plugin, from Debian 13 on, which a user's
# window takes on GNOME): asked of apt's lists, after its update where anything is installed.
optional=()
[[ " $* " == *" test "* ]] && optional+=(libdecor-0-plugin-1-gtk)
optional_known() {
  local p
  for p in "${optional[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed && continue
    apt-cache show "$p" >/dev/null 2>&1 && echo "$p"
  done
  return 0
}
if [ ${#missing[@]} -eq 0 ] && [ "${gcc_source:-}" != later ]; then
  mapfile -t missing < <(optional_known)
  [ ${#missing[@]} -eq 0 ] && exit 0
  optional=()
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
[ "${gcc_source:-}" != later ] || missing+=("$(mingw_gcc_source)")
mapfile -t -O "${#missing[@]}" missing < <(optional_known)
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
