#!/usr/bin/env bash
# The release matrix, in a fresh, minimal chroot of each Debian release, on a clean clone of this
# checkout's HEAD (changes not committed are not in it):
#   - the Debian source package, built as a distribution builds it (scripts/package-check.sh:
#     no network, lintian, autopkgtest, built twice), in a copy of the chroot as debootstrap
#     left it;
#   - on each release but this machine's own, the test command (`bash scripts/test.sh`).
# The releases' chroots are made at once, then every stage runs at once, each in a chroot of its
# own; each stage's output is printed whole when it ends, with its time and status.
# CI runs it after the test command's own run on the machine itself.
#   sudo bash scripts/release-matrix.sh [RELEASE...]     # default: bookworm trixie
# The package source is the one this machine's apt configuration names; the chroots live in a
# temporary folder that is removed afterwards. MBT_MATRIX_CACHE=DIR keeps the downloaded
# packages there between runs; MBT_MATRIX_KEEP=1 keeps the chroots (their path is printed);
# MBT_MATRIX_PACKAGE_ONLY=1 builds the source packages and runs no test command.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
releases=("${@:-bookworm trixie}")
read -r -a releases <<<"${releases[*]}"
[ "$(id -u)" -eq 0 ] || { echo "release-matrix.sh: needs root (debootstrap, mount, chroot)" >&2; exit 2; }
bash scripts/deps.sh matrix
commit=$(git rev-parse HEAD)

# apt_sources: "URI SUITE" for every enabled deb entry of this machine's apt configuration,
# one-line (sources.list, *.list) and deb822 (*.sources) alike.
apt_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -E 's/#.*//; s/\[[^]]*\]//' "$f" | awk '$1 == "deb" && NF >= 3 { print $2, $3 }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Stanzas are separated by blank lines; a field's values may go on over indented lines.
    awk 'function flush(  u, s) { if (types ~ / deb( |$)/ && enabled != "no")
                                    for (u = 0; u < nu; u++) for (s = 0; s < ns; s++) print uri[u], suite[s]
                                  types = ""; enabled = ""; nu = ns = 0 }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         /^[^ \t]/ { key = tolower($1); sub(/:$/, "", key); $1 = "" }
         { for (i = 1; i <= NF; i++) {
             if ($i == "") continue
             if (key == "types") types = types " " $i
             else if (key == "uris") uri[nu++] = $i
             else if (key == "suites") suite[ns++] = $i
             else if (key == "enabled") enabled = tolower($i) } }
         END { flush() }' "$f"
  done
}
# mirror SUFFIX: the URI this machine takes its own release's suite (plus SUFFIX) from.
host_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror() { apt_sources | awk -v s="$host_release$1" '$2 == s { print $1; exit }'; }
main_mirror=$(mirror "")
security_mirror=$(mirror -security)
[ -n "$main_mirror" ] || { echo "release-matrix.sh: apt names no source for $host_release" >&2; exit 1; }

work=""
cache=""
mounts=()
inside_pids() {  # the processes whose root is in a chroot under $1 (left by a failed test)
  local p
  for p in /proc/[0-9]*; do
    [[ "$(readlink "$p/root" 2>/dev/null)" == "$1"/* ]] && echo "${p#/proc/}"
  done
  return 0
}
# descendants PID: every process under PID, the deepest first.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    descendants "$child"
    echo "$child"
  done
}
cleanup() {
  local i pids
  # The stages still running (a debootstrap runs outside its chroot), then what is left inside.
  pids=$(descendants $$)
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
  # Again until none is left: a build may start new processes while the first ones end.
  for i in 1 2 3 4 5; do
    pids=$([ -z "$work" ] || inside_pids "$work")
    [ -n "$pids" ] || break
    kill -9 $pids 2>/dev/null || true
    sleep 1
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
  done
  mounts=()
  [ -n "$work" ] || return 0
  # Never remove a tree with anything still mounted inside it (a bound /dev among them).
  if grep -qF " $work/" /proc/self/mounts; then
    echo "release-matrix.sh: still mounted under $work; not removed" >&2
  elif [ "${MBT_MATRIX_KEEP:-0}" = 1 ]; then
    echo "release-matrix.sh: the chroots are kept in $work"
  else
    rm -rf --one-file-system "$work"
  fi
  work=""
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bind() {  # bind SOURCE TARGET: a bind mount, recorded for cleanup
  mkdir -p "$2"
  mount --bind "$1" "$2"
  mounts+=("$2")
}

# enter ROOT: what a build and the tests need of the system inside the chroot at ROOT mounted.
enter() {
  local root=$1
  mount -t proc proc "$root/proc" && mounts+=("$root/proc")
  bind /sys "$root/sys"
  bind /dev "$root/dev"
  bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 shm "$root/dev/shm" && mounts+=("$root/dev/shm")
  # qemu-user's registration, where 32-bit Wine needs it (made with the F flag, so that the
  # host's qemu-i386-static serves the chroot too).
  if [ -d /proc/sys/fs/binfmt_misc ]; then
    mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    mount -t binfmt_misc binfmt_misc "$root/proc/sys/fs/binfmt_misc" && mounts+=("$root/proc/sys/fs/binfmt_misc")
  fi
  [ -z "$cache" ] || bind "$cache" "$root/var/cache/apt/archives"
  git clone -q --no-local "$src" "$root/src"
  git -C "$root/src" checkout -q --detach "$commit"
}

# start ROOT LOG COMMAND [VAR=VALUE...]: COMMAND run by bash in /src of the chroot at ROOT, as
# root, as CI runs it, with the VARs, in the background, its output kept in LOG; the job's pid is
# left in $started.
start() {
  chroot "$1" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb CI=true ${FUZZ_SECONDS:+FUZZ_SECONDS=$FUZZ_SECONDS} "${@:4}" \
    bash -c "cd /src && $3" >"$2" 2>&1 &
  started=$!
}

# report RELEASE STEP STATUS: the step's line, printed and kept for the summary.
report() {
  summary+=("$1: $2, status $3")
  echo "== $1: $2, status $3"
  [ "$3" = 0 ] || failed=1
}

# debootstrap_release RELEASE: a fresh minimal chroot in $work/RELEASE/base, set up for the
# stages (run in the background, one release beside the other: the downloads take most of it).
debootstrap_release() {
  local release=$1 base=$work/$1/base cache=${MBT_MATRIX_CACHE:+$MBT_MATRIX_CACHE/$1}
  [ -z "$cache" ] || mkdir -p "$cache"
  debootstrap --variant=minbase --include=git,sudo,ca-certificates \
    ${cache:+--cache-dir="$cache"} "$release" "$base" "$main_mirror" >"$work/$release/debootstrap.log" 2>&1 ||
    return 1
  {
    echo "deb $main_mirror $release main"
    echo "deb-src $main_mirror $release main"
    echo "deb $main_mirror $release-updates main"
    [ -z "$security_mirror" ] || echo "deb $security_mirror $release-security main"
  } >"$base/etc/apt/sources.list"
  cp /etc/resolv.conf "$base/etc/resolv.conf"
  # A chroot starts no services; dpkg need not sync every file it writes.
  printf '#!/bin/sh\nexit 101\n' >"$base/usr/sbin/policy-rc.d" && chmod +x "$base/usr/sbin/policy-rc.d"
  echo force-unsafe-io >"$base/etc/dpkg/dpkg.cfg.d/unsafe-io"
  # A normal user with sudo, as the README's commands expect of a user who is not root.
  chroot "$base" useradd -m -s /bin/bash builder
  echo 'builder ALL=(ALL) NOPASSWD: ALL' >"$base/etc/sudoers.d/builder"
}

# MBT_MATRIX_SANITIZE_LABELS, a CTest label expression, narrows the sanitizer step of the other
# releases' test command (`^(unit|cli)$`: the tests that need no display); by default it runs
# every test, as on this machine's release.
other_release_sanitize=${MBT_MATRIX_SANITIZE_LABELS:-}

# The stages, each in a chroot of its own made from its release's fresh one, all at once: the
# source package of every release, and the test command on each release but this machine's.
# Most of each is waiting (downloads, servers, window tests), so side by side they take about
# as long as the longest. Each stage's output is printed whole when it ends.
work=$(mktemp -d "${TMPDIR:-/var/tmp}/mbt-matrix.XXXXXX")
summary=()
failed=0
declare -A boot_pid stage_of stage_log stage_t0
t0=$SECONDS
for release in "${releases[@]}"; do
  mkdir -p "$work/$release"
  echo "== $release: debootstrap from $main_mirror into $work/$release/base"
  debootstrap_release "$release" &
  boot_pid[$release]=$!
done
ready=()
for release in "${releases[@]}"; do
  if wait "${boot_pid[$release]}"; then
    summary+=("$release: debootstrap $((SECONDS - t0)) s")
    ready+=("$release")
  else
    tail -n 20 "$work/$release/debootstrap.log" >&2
    report "$release" "debootstrap failed" 1
  fi
done

pids=()
for release in "${ready[@]}"; do
  stages=(package)
  [ "$release" = "$host_release" ] || [ "${MBT_MATRIX_PACKAGE_ONLY:-0}" = 1 ] || stages+=(test)
  for stage in "${stages[@]}"; do
    root=$work/$release/$stage
    cp -a "$work/$release/base" "$root"
    # The downloaded packages' cache serves one chroot of a release: apt locks it.
    cache=""
    [ "$stage" != package ] || cache=${MBT_MATRIX_CACHE:+$MBT_MATRIX_CACHE/$release}
    enter "$root"
    if [ "$stage" = package ]; then
      echo "== $release: the source package of $commit"
      start "$root" "$work/$release/$stage.log" 'bash scripts/package-check.sh'
    else
      echo "== $release: bash scripts/test.sh on $commit"
      start "$root" "$work/$release/$stage.log" 'bash scripts/test.sh' \
        ${other_release_sanitize:+"MBT_SANITIZE_LABELS=$other_release_sanitize"}
    fi
    stage_of[$started]="$release $stage"
    stage_log[$started]=$work/$release/$stage.log
    stage_t0[$started]=$SECONDS
    pids+=("$started")
  done
done
declare -A stage_name=([package]="source package" [test]="test command")
while [ ${#pids[@]} -gt 0 ]; do
  status=0
  wait -n -p done_pid "${pids[@]}" || status=$?
  read -r release stage <<<"${stage_of[$done_pid]}"
  echo "== $release: ${stage_name[$stage]}, as it ran:"
  cat "${stage_log[$done_pid]}"
  report "$release" "${stage_name[$stage]} $((SECONDS - ${stage_t0[$done_pid]})) s" $status
  remaining=()
  for pid in "${pids[@]}"; do [ "$pid" = "$done_pid" ] || remaining+=("$pid"); done
  pids=("${remaining[@]}")
done
cleanup
printf '%s\n' "${summary[@]}"
exit $failed
