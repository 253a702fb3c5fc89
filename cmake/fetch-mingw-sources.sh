#!/usr/bin/env bash
# The one step of the Windows build that needs the network: Debian's sources of the installed
# mingw-w64 (the source package of mingw-w64-common), which i586-runtime.sh rebuilds parts of
# the runtime from, fetched with `apt-get source` into a cache folder:
#   fetch-mingw-sources.sh DIR     DIR: the .dsc, its tarballs and the unpacked tree
# The build runs it (`cmake --build build/windows --target fetch-mingw-sources`, or itself on the
# first build when no local copy is named); a build given MBT_MINGW_SOURCE_DIR never does. apt
# gets a sources list and state of its own beside DIR: the machine's apt configuration is not
# changed. A fetch that fails leaves nothing in DIR and prints one line saying what to do.
set -euo pipefail
[ $# = 1 ] || { echo "usage: fetch-mingw-sources.sh DIR" >&2; exit 2; }
dest=$1
version=$(dpkg-query -W -f='${source:Version}' mingw-w64-common 2>/dev/null) || {
  echo "fetch-mingw-sources: mingw-w64-common is not installed (scripts/deps.sh wine)" >&2
  exit 1
}
[ -f "$dest/.done" ] && exit 0
mkdir -p "$(dirname "$dest")"
work=$(mktemp -d "$dest.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$dest.log
apt=$work/apt fetch=$work/fetch

# apt_uri SUITE: the archive this machine's apt configuration takes SUITE from.
apt_uri() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | awk -v s="$1" '$2 == s { print $1; exit }'
}

# no_network: the one line for a fetch that cannot reach the archive.
no_network() {
  echo "fetch-mingw-sources: cannot fetch mingw-w64 $version's sources from $(sources_uri)" \
    "(no network?; apt's log: $log); where there is none, give a local copy:" \
    "cmake -DMBT_MINGW_SOURCE_DIR=DIR (an unpacked \`apt-get source mingw-w64=$version\`, or its .dsc and tarballs)" >&2
  exit 1
}
sources_uri() { awk '$1 == "deb-src" { print $3; exit }' "$apt/sources.list"; }

mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$fetch"
: >"$apt/status"
. /etc/os-release
key=/usr/share/keyrings/debian-archive-keyring.gpg
for suite in "$VERSION_CODENAME" "$VERSION_CODENAME-updates" "$VERSION_CODENAME-security"; do
  uri=$(apt_uri "$suite")
  [ -n "$uri" ] || case $suite in
    *-security) uri=http://deb.debian.org/debian-security ;;
    *) uri=http://deb.debian.org/debian ;;
  esac
  echo "deb-src [signed-by=$key] $uri $suite main"
done >"$apt/sources.list"
opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o "Dir::State=$apt" -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status"
  -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root -o Acquire::Retries=0 -q)
# apt-get update says 0 where some index could not be fetched; the index must be there.
apt-get "${opts[@]}" update >"$log" 2>&1 || true
ls "$apt"/lists/*Sources* >/dev/null 2>&1 || no_network

# upstream_tarball: where a mirror serves the upstream tarball but not Debian's own files of
# the source package (a partial mirror or cache), that tarball, checked against the SHA-256 of
# the index apt has just verified. Debian's patches touch only the tools and the build files,
# never the sources rebuilt from it; the faithfulness check proves the result.
upstream_tarball() {
  local record file sha directory uri
  record=$(apt-cache "${opts[@]}" showsrc mingw-w64 2>/dev/null |
    awk -v v="$version" 'NF == 0 { if (found) exit; r = ""; next } { r = r $0 "\n" }
                   $1 == "Version:" && $2 == v { found = 1 } END { if (found) printf "%s", r }')
  read -r sha file < <(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
      on && $3 ~ /\.orig\.tar\.[a-z0-9]+$/ { print $1, $3; exit }' <<<"$record") || true
  directory=$(awk '/^Directory:/ { print $2; exit }' <<<"$record")
  uri=$(sources_uri)
  uri=${uri%/}
  [ -n "${file:-}" ] && /usr/lib/apt/apt-helper "${opts[@]}" download-file \
    "$uri/$directory/$file" "$fetch/$file" "SHA256:$sha" >>"$log" 2>&1 || no_network
  echo "fetch-mingw-sources: Debian's files of mingw-w64 $version are not on the mirror; using its checked upstream tarball" >&2
  tar -xf "$fetch/$file" -C "$fetch"
}

(cd "$fetch" && apt-get "${opts[@]}" source "mingw-w64=$version" >>"$log" 2>&1) || upstream_tarball
touch "$fetch/.done"
rm -rf "$dest"
mv "$fetch" "$dest"
rm -f "$log"
echo "fetch-mingw-sources: mingw-w64 $version's sources in $dest" >&2
