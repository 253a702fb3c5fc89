#!/usr/bin/env bash
# The Debian source package built as a distribution builds it, in a fresh chroot of one release
# (scripts/release-matrix.sh makes it and runs this inside, as root, on a clone in /src):
#   1. the build dependencies from debian/control, and nothing else of this project's;
#   2. the upstream tarball of the commit (as `git archive` makes it), the source package and
#      its binary packages built by dpkg-buildpackage as a normal user, with no network;
#   3. lintian --pedantic on the .changes (info tags shown): no error, warning or pedantic tag;
#   4. autopkgtest (debian/tests) against the packages just built, installed into the chroot;
#   5. a second build in another folder, with DEB_BUILD_OPTIONS=nocheck: the same bytes.
# Each step prints one line with its time; the first that fails ends the run with status 1.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=${MBT_PACKAGE_WORK:-/var/tmp/package}
user=${MBT_PACKAGE_USER:-builder}
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8

step_start=$SECONDS
step() { echo "package: $1 ($((SECONDS - step_start)) s)"; step_start=$SECONDS; }
die() {
  echo "package: FAIL: $1" >&2
  [ -z "${2:-}" ] || tail -n 40 "$2" >&2
  exit 1
}
# quietly LOG COMMAND...: COMMAND's output goes to LOG, shown only when it fails.
quietly() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || die "$* (status $?)" "$log"
}

rm -rf "$work" && mkdir -p "$work"
chown "$user:" "$work"
quietly "$work/apt.log" apt-get update -q
quietly "$work/apt.log" apt-get install -y -q --no-install-recommends \
  build-essential dpkg-dev fakeroot git xz-utils lintian autopkgtest appstream
quietly "$work/build-dep.log" apt-get build-dep -y -q --no-install-recommends "$src"
step "build dependencies installed"

name=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Source)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
upstream=${version%-*}
orig=$work/${name}_$upstream.orig.tar.xz
git -C "$src" archive --format=tar --prefix="$name-$upstream/" HEAD | xz -9 -T1 -c >"$orig" ||
  die "git archive of $src"
tar -tJf "$orig" | grep -q "^$name-$upstream/debian/" && die "the upstream tarball holds debian/"

# build DIR [DEB_BUILD_OPTIONS]: the source package and its binaries in DIR, offline, as $user.
build() {
  local dir=$work/$1 tree=$work/$1/$name-$upstream
  mkdir -p "$dir"
  cp "$orig" "$dir/"
  tar -xJf "$orig" -C "$dir"
  cp -a "$src/debian" "$tree/"
  chown -R "$user:" "$dir"
  # A network namespace of its own: only a loopback device, and that one down.
  quietly "$dir/build.log" unshare -n -- runuser -u "$user" -- \
    env -C "$tree" DEB_BUILD_OPTIONS="parallel=$(nproc) ${2:-}" dpkg-buildpackage -us -uc
}
build first
changes=$work/first/${name}_${version}_$(dpkg --print-architecture).changes
[ -f "$changes" ] || die "no $changes" "$work/first/build.log"
step "built offline: $(cd "$work/first" && ls -- *.deb *.dsc | tr '\n' ' ')"

# lintian's AppStream tag only says that the validator found something; the validation is done
# here instead, where the one warning AppStream 1.0 (Debian 13) gives for a build without a home
# page (the default: the project has none yet) can be lowered to an info.
suppressed=()  # Debian 12's lintian has no such tag
lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1 &&
  suppressed=(--suppress-tags appstream-metadata-validation-failed)
runuser -u "$user" -- lintian --pedantic --display-info --display-experimental \
  --fail-on error,warning,pedantic "${suppressed[@]}" "$changes" >"$work/lintian.log" 2>&1
status=$?
sed 's/^/lintian: /' "$work/lintian.log"
[ $status = 0 ] || die "lintian (status $status)"
dpkg-deb -x "$work/first/${name}_${version}_$(dpkg --print-architecture).deb" "$work/tree"
lowered=""
if ! grep -qr '<url type="homepage">' "$work/tree/usr/share/metainfo"; then
  known=$(appstreamcli validate --no-net --override=url-homepage-missing=info /dev/null 2>&1)
  [[ $known == *"not recognized"* ]] || lowered=--override=url-homepage-missing=info
fi
appstreamcli validate-tree --no-net --pedantic ${lowered:+"$lowered"} "$work/tree" >"$work/appstream.log" 2>&1 ||
  die "appstreamcli validate-tree of the window's package" "$work/appstream.log"
step "lintian clean; AppStream valid${lowered:+ (url-homepage-missing lowered: no home page)}"

# autopkgtest installs the built packages (and the tests' own dependencies) before it tests.
autopkgtest --output-dir="$work/autopkgtest" "$changes" -- null >"$work/autopkgtest.log" 2>&1
status=$?
grep -E '^(replay|window) +(PASS|FAIL|SKIP)|^(ok|FAIL):' "$work/autopkgtest.log" | sed 's/^/autopkgtest: /'
[ $status = 0 ] || die "autopkgtest (status $status)" "$work/autopkgtest.log"
for package in cpureport "$name"; do
  dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed ||
    die "$package is not installed after autopkgtest"
done
step "installed; autopkgtest passed"

# One name everywhere in the installed packages: the command is the package's name; the ID that
# names the desktop entry names its icon, the AppStream component and the entry it launches.
files=$(dpkg -L "$name" cpureport)
entry=$(grep -m1 '^/usr/share/applications/.*\.desktop$' <<<"$files")
id=$(basename "$entry" .desktop)
metainfo=/usr/share/metainfo/$id.metainfo.xml
wrong=""
while IFS='|' read -r what got want; do
  [ "$got" = "$want" ] || wrong+=" $what '$got' (wanted '$want');"
done <<ROWS
commands in /usr/bin|$(grep '^/usr/bin/.' <<<"$files" | sort | tr '\n' ' ')|/usr/bin/cpureport /usr/bin/$name$(printf ' ')
desktop entry's Exec|$(sed -n 's/^Exec=//p' "$entry")|$name
desktop entry's Icon|$(sed -n 's/^Icon=//p' "$entry")|$id
icons not named by the ID|$(grep '^/usr/share/icons/.*/apps/' <<<"$files" | grep -v "/$id\.[a-z]*\$")|
AppStream id|$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")|$id
AppStream launchable|$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")|$id.desktop
manual pages|$(grep '^/usr/share/man/man1/.' <<<"$files" | sort | tr '\n' ' ')|/usr/share/man/man1/cpureport.1.gz /usr/share/man/man1/$name.1.gz$(printf ' ')
ROWS
[ -z "$wrong" ] || die "names:$wrong"
step "one name everywhere: $name, $id"

build second nocheck
different=""
for file in "$work"/first/*.deb "$work"/first/*.dsc "$work"/first/*.debian.tar.*; do
  cmp -s "$file" "$work/second/${file##*/}" || different+=" ${file##*/}"
done
[ -z "$different" ] || die "built again (nocheck, in another folder), these differ:$different"
step "built again in another folder with nocheck: the same bytes"
