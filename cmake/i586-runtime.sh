#!/usr/bin/env bash
# The parts of the cross toolchain's prebuilt runtime that end up in the Windows programs and
# use instructions a Pentium lacks (CMOV, FCOMI: Debian builds them for the Pentium Pro),
# rebuilt from Debian's own sources for the toolchain that is installed, into this build tree:
#   i586-runtime.sh DIR              DIR/lib: copies of the runtime archives with those members
#                                    rebuilt for i586, and crt2.o / crt2u.o; the link searches it
#                                    first (-B DIR/lib -L DIR/lib)
#   i586-runtime.sh --faithful DIR   rebuilds the same members for the toolchain's own default
#                                    processor into DIR/faithful and checks that each equals the
#                                    prebuilt one instruction for instruction
# Sources: GCC's from gcc-N-source (N the installed compiler's major version); mingw-w64's from a
# local copy of Debian's (MBT_MINGW_SOURCE: the build's MBT_MINGW_SOURCE_DIR, or the cache that
# fetch-mingw-sources.sh fills, the one step that needs the network; with MBT_MINGW_FETCH=1 it
# is run first where the cache is empty). Nothing outside DIR (and that cache) is written.
set -euo pipefail

faithful=0
[ "${1:-}" = --faithful ] && { faithful=1; shift; }
[ $# = 1 ] || { echo "usage: i586-runtime.sh [--faithful] DIR" >&2; exit 2; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
target=i686-w64-mingw32
# The build's compiler (MBT_MINGW_CXX, as the toolchain file chose it; else the one of the last
# rebuild here) and its C twin.
cxx=${MBT_MINGW_CXX:-$(cat "$dir/compiler" 2>/dev/null || echo $target-g++)}
echo "$cxx" >"$dir/compiler"
cc=${cxx%g++*}gcc${cxx##*g++} ar=$target-ar objdump=$target-objdump
threads=$($cc -v 2>&1 | sed -n 's/^Thread model: //p')  # win32 or posix
version=$($cc -dumpversion)  # "12-win32"
major=${version%%[.-]*}
gcc_lib=$($cc -print-libgcc-file-name | xargs dirname)
mingw_lib=$(dirname "$($cc -print-file-name=libmingwex.a)")
if [ $faithful = 1 ]; then
  out=$dir/faithful march=()  # the toolchain's default: -march=pentiumpro -mtune=generic
else
  out=$dir/lib march=(-march=i586 -mtune=generic)
fi

# archive  member  source  language and flags (those of the library's own build)
members() {
  local cxx11="libstdc++-v3/src/c++11" supc="libstdc++-v3/libsupc++"
  cat <<EOF
libstdc++ string-inst.o $cxx11/string-inst.cc c++ -std=gnu++11 -fno-implicit-templates
libstdc++ cow-string-inst.o $cxx11/cow-string-inst.cc c++ -std=gnu++11 -fno-implicit-templates
libstdc++ random.o $cxx11/random.cc c++ -std=gnu++11 -fno-implicit-templates
libstdc++ system_error.o $cxx11/system_error.cc c++ -std=gnu++11 -fno-implicit-templates
libstdc++ tree.o libstdc++-v3/src/c++98/tree.cc c++ -std=gnu++98 -fno-implicit-templates
libstdc++ cp-demangle.o libiberty/cp-demangle.c c -DIN_GLIBCPP_V3 -Ilibiberty -Iinclude
EOF
  local m
  for m in eh_alloc eh_catch eh_personality eh_terminate new_op vmi_class_type_info; do
    echo "libstdc++ $m.o $supc/$m.cc c++ -fno-implicit-templates"
  done
  for m in unwind-dw2 unwind-dw2-fde emutls; do
    echo "libgcc_eh $m.o libgcc/$m.c libgcc"
  done
  local ex=lib32_libmingwex_a crt=mingw-w64-crt
  cat <<EOF
libmingwex ${ex}-mingw_pformat.o $crt/stdio/mingw_pformat.c mingwex
libmingwex ${ex}-mingw_vsnprintf.o $crt/stdio/mingw_vsnprintf.c mingwex
libmingwex ${ex}-gdtoa.o $crt/gdtoa/gdtoa.c mingwex
libmingwex ${ex}-misc.o $crt/gdtoa/misc.c mingwex
libmingwex ${ex}-gmisc.o $crt/gdtoa/gmisc.c mingwex
libmingwex ${ex}-getopt.o $crt/misc/getopt.c mingwex
libmingw32 lib32_libmingw32_a-pesect.o $crt/crt/pesect.c mingw32
libmingw32 lib32_libmingw32_a-pseudo-reloc.o $crt/crt/pseudo-reloc.c mingw32
libmsvcrt lib32_libmsvcrt_common_a-mbrtowc.o $crt/misc/mbrtowc.c msvcrt
libmsvcrt lib32_libmsvcrt_common_a-wcrtomb.o $crt/misc/wcrtomb.c msvcrt
- crt2.o $crt/crt/crtexe.c mingw32
- crt2u.o $crt/crt/ucrtexe.c mingw32
EOF
  # The posix thread model's libstdc++ calls winpthreads.
  [ "$threads" = posix ] || return 0
  for m in cond mutex rwlock sched thread; do
    echo "libpthread libwinpthread_la-$m.o mingw-w64-libraries/winpthreads/src/$m.c winpthreads"
  done
}

# --- Sources, unpacked once into DIR/src.
# The GCC sources must be those the compiler was built from (its package's Built-Using).
check_gcc_source() {
  local package built source
  package=$(dpkg -S "$(readlink -f "$(command -v "$cc")")" | cut -d: -f1)
  built=$(dpkg-query -W -f='${Built-Using}' "$package" | sed -n "s/.*gcc-$major (= \([^)]*\)).*/\1/p")
  source=$(dpkg-query -W -f='${Version}' "gcc-$major-source" 2>/dev/null || true)
  if [ "$built" != "$source" ]; then
    echo "i586-runtime: $package is built from gcc-$major $built, but gcc-$major-source is '$source'" >&2
    exit 1
  fi
}
gcc_sources() {
  local tree=$dir/src/gcc
  [ -f "$tree/.done" ] && return
  local tarball
  tarball=$(ls /usr/src/gcc-"$major"/gcc-*.tar.* 2>/dev/null | head -n1)
  [ -n "$tarball" ] || { echo "i586-runtime: no /usr/src/gcc-$major (install gcc-$major-source)" >&2; exit 1; }
  rm -rf "$tree" && mkdir -p "$tree"
  tar -xf "$tarball" -C "$tree" --strip-components=1 --wildcards \
    '*/libstdc++-v3/src/*' '*/libstdc++-v3/libsupc++/*' '*/libiberty/*' '*/include/*' '*/libgcc/*'
  touch "$tree/.done"
}
# mingw_tree COPY: the mingw-w64 tree of a local copy of its sources (an unpacked tree, a folder
# holding one, or a folder with the .dsc and tarballs, unpacked into DIR/src/unpack).
mingw_tree() {
  local copy=$1 found
  if [ -d "$copy/mingw-w64-crt" ]; then echo "$copy"; return; fi
  found=$(ls -d "$copy"/mingw-w64*/mingw-w64-crt 2>/dev/null | head -n1)
  if [ -n "$found" ]; then dirname "$found"; return; fi
  local unpack=$dir/src/unpack dsc orig
  rm -rf "$unpack" && mkdir -p "$unpack"
  dsc=$(ls "$copy"/mingw-w64_*.dsc 2>/dev/null | head -n1)
  orig=$(ls "$copy"/mingw-w64_*.orig.tar.* 2>/dev/null | head -n1)
  if [ -n "$dsc" ]; then
    dpkg-source -x "$dsc" "$unpack/mingw-w64" >"$unpack.log" 2>&1 || {
      echo "i586-runtime: dpkg-source cannot unpack $dsc: $(tail -n1 "$unpack.log")" >&2; exit 1; }
  elif [ -n "$orig" ]; then
    tar -xf "$orig" -C "$unpack"
  fi
  found=$(ls -d "$unpack"/mingw-w64*/mingw-w64-crt 2>/dev/null | head -n1)
  [ -n "$found" ] && dirname "$found"
}
# mingw_sources: the sources of the installed mingw-w64 from the local copy MBT_MINGW_SOURCE
# (the build's MBT_MINGW_SOURCE_DIR, else the fetch step's cache, which the fetch step fills
# first when MBT_MINGW_FETCH is 1), copied into DIR/src/mingw-w64 as far as they are rebuilt
# (so that no path outside DIR goes into the debugging information). Nothing here uses the
# network.
mingw_sources() {
  local tree=$dir/src/mingw-w64 copy=${MBT_MINGW_SOURCE:-} version from got
  version=$(dpkg-query -W -f='${source:Version}' mingw-w64-common)
  # --faithful, or a rebuild from the same copy: the tree there already.
  if [ -f "$tree/.done" ] && { [ -z "$copy" ] || [ "$(cat "$tree/.done")" = "$copy $version" ]; }; then
    return
  fi
  [ -n "$copy" ] || { echo "i586-runtime: no local copy of mingw-w64's sources named (MBT_MINGW_SOURCE)" >&2; exit 1; }
  if [ ! -e "$copy" ] && [ "${MBT_MINGW_FETCH:-0}" = 1 ]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/fetch-mingw-sources.sh" "$copy" || exit 1
  fi
  from=$(mingw_tree "$copy") || true
  if [ -z "$from" ]; then
    echo "i586-runtime: $copy holds no sources of mingw-w64 $version (an unpacked \`apt-get source mingw-w64=$version\`, or its .dsc and tarballs); set MBT_MINGW_SOURCE_DIR to one, or empty for the fetch-mingw-sources step's cache" >&2
    exit 1
  fi
  # Debian's tree names its version: it must be the installed one.
  got=$(sed -n '1s/^mingw-w64 (\([^)]*\)).*/\1/p' "$from/debian/changelog" 2>/dev/null || true)
  if [ -n "$got" ] && [ "$got" != "$version" ]; then
    echo "i586-runtime: $from holds mingw-w64 $got's sources, but $version is installed" >&2
    exit 1
  fi
  rm -rf "$tree" && mkdir -p "$tree/mingw-w64-libraries"
  cp -a "$from/mingw-w64-crt" "$tree/"
  cp -a "$from/mingw-w64-libraries/winpthreads" "$tree/mingw-w64-libraries/"
  rm -rf "$dir/src/unpack" "$dir/src/unpack.log"
  echo "$copy $version" >"$tree/.done"
}

# --- libgcc's build-tree headers: what its configure and GCC's build write for this target.
libgcc_headers() {
  local gen=$dir/gen/libgcc src=$dir/src/gcc/libgcc
  mkdir -p "$gen"
  printf '#ifndef USED_FOR_TARGET\n#define USED_FOR_TARGET\n#endif\n#include "auto-host.h"\n' >"$gen/tconfig.h"
  printf '#define HAVE_GETIPINFO 1\n#define SIZEOF_DOUBLE 8\n#define SIZEOF_LONG_DOUBLE 12\n#define HAVE_STDINT_H 1\n#define HAVE_STDLIB_H 1\n#define HAVE_STRING_H 1\n#define HAVE_INTTYPES_H 1\n#define HAVE_SYS_TYPES_H 1\n#define HAVE_SYS_STAT_H 1\n#define HAVE_UNISTD_H 1\n#define STDC_HEADERS 1\n' >"$gen/auto-target.h"
  : >"$gen/libgcc_tm.h"
  case $threads in
    win32) cp "$src/config/i386/gthr-win32.h" "$gen/gthr-default.h" ;;
    *) cp "$src/gthr-$threads.h" "$gen/gthr-default.h" ;;
  esac
  cp "$src/unwind-generic.h" "$gen/unwind.h"
  cp "$src/config/i386/w32-unwind.h" "$gen/md-unwind-support.h"
}

flags_for() {  # flags_for KIND: compiler and flags of one kind of member
  local crt=$dir/src/mingw-w64/mingw-w64-crt
  local crt_flags=(-pipe -D_CRTBLD -D_WIN32_WINNT=0x0f00 -D__MSVCRT_VERSION__=0x700
    -D__USE_MINGW_ANSI_STDIO=0 -m32 -I"$dir/gen/crt" -I"$crt/include" -g -O2 -fno-PIE)
  case $1 in
    c++) echo "$cxx -g -O2 -ffunction-sections -fdata-sections -I$dir/src/gcc/libstdc++-v3/libsupc++ -I$dir/src/gcc/libgcc" ;;
    c) echo "$cc -g -O2 $(libstdcxx_config)" ;;
    libgcc) echo "$cc -g -O2 -DIN_GCC -DCROSS_DIRECTORY_STRUCTURE -DIN_LIBGCC2 -fbuilding-libgcc
      -fno-stack-protector -I$dir/gen/libgcc -I$dir/src/gcc/libgcc
      -I$gcc_lib/plugin/include -I$dir/src/gcc/include -DUSE_EMUTLS -fexceptions" ;;
    mingwex) echo "$cc ${crt_flags[*]}" ;;
    mingw32) echo "$cc ${crt_flags[*]} -D_SYSCRT=1 -DCRTDLL=1" ;;
    msvcrt) echo "$cc ${crt_flags[*]} -D__LIBMSVCRT__" ;;
    # winpthreads prints through msvcrt's own printf (its Makefile.am), not mingw's C99 one.
    winpthreads) echo "$cc -g -O2 -DWIN32_LEAN_AND_MEAN -I$dir/gen/crt
      -I$dir/src/mingw-w64/mingw-w64-libraries/winpthreads/include -DIN_WINPTHREAD -DWINPTHREAD_DBG=1
      -D__USE_MINGW_ANSI_STDIO=0" ;;
  esac
}

# libstdc++'s own config.h, as far as the C parts need it: its headers, as c++config.h records.
libstdcxx_config() {
  local config
  config=$("$cxx" -print-file-name=include/c++)/$target/bits/c++config.h
  sed -n 's/^#define _GLIBCXX_\(HAVE_[A-Z]*_H\) 1$/-D\1=1/p' "$config" | tr '\n' ' '
}

prebuilt() {  # prebuilt ARCHIVE: the installed archive's path ("-": crt2.o's folder)
  case $1 in
    libstdc++ | libgcc_eh) echo "$gcc_lib/$1.a" ;;
    -) echo "$mingw_lib" ;;
    *) echo "$mingw_lib/$1.a" ;;
  esac
}

# normalised OBJECT: its code as text, without addresses, bytes or file offsets, and named by
# global symbols only (the prebuilt archives keep no others).
normalised() {
  local copy=$1.global
  "$target-objcopy" --strip-unneeded "$1" "$copy"
  "$objdump" -d -r --no-show-raw-insn "$copy" | sed -n '/^Disassembly/,$p' |
    sed -E 's/^ *[0-9a-f]+:\t//; s/^[0-9a-f]+ </</; s/\b[0-9a-f]+ <([^>]*)>/<\1>/g' | grep -v '^$'
}

build() {
  local obj=$out/obj
  mkdir -p "$obj" "$dir/gen/crt"
  : >"$dir/gen/crt/config.h"
  local archive member source kind extra pids=() jobs=${MBT_JOBS:-$(nproc)}
  while read -r archive member source kind extra; do
    if [ "$archive" != - ] && ! grep -qxF "$member" <("$ar" t "$(prebuilt "$archive")"); then
      echo "i586-runtime: $(prebuilt "$archive") has no member $member" >&2
      exit 1
    fi
    (
      cd "$dir/src/$(case $source in mingw-w64-*) echo mingw-w64 ;; *) echo gcc ;; esac)"
      # The build tree's path kept out of the debugging information, for reproducible programs.
      # shellcheck disable=SC2046
      $(flags_for "$kind") "${march[@]}" $extra -ffile-prefix-map="$dir"=/i586-runtime \
        -w -c "$source" -o "$obj/$archive-$member"
    ) &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
      wait "${pids[0]}"
      pids=("${pids[@]:1}")
    fi
  done < <(members)
  for pid in "${pids[@]}"; do wait "$pid"; done
  local a
  for a in $(members | awk '$1 != "-" {print $1}' | sort -u); do
    cp "$(prebuilt "$a")" "$out/$a.a.new"
    members | awk -v a="$a" '$1 == a {print $2}' | while read -r member; do
      # The prebuilt member's name, for the archive keeps its place and order.
      cp "$obj/$a-$member" "$obj/$member"
      (cd "$obj" && "$ar" r "$out/$a.a.new" "$member")
      rm "$obj/$member"
    done
    mv "$out/$a.a.new" "$out/$a.a"
  done
  cp "$obj/--crt2.o" "$out/crt2.o"
  cp "$obj/--crt2u.o" "$out/crt2u.o"
}

# compiler_of OBJECT: the major version of the GCC that compiled it ("GCC: (GNU) 13-win32" in
# its .comment section; none for members written in assembly).
compiler_of() {
  "$objdump" -s -j '.rdata$zzz' "$1" 2>/dev/null | grep -o 'GCC: (GNU) [0-9]*' | head -n1 | grep -o '[0-9]*$' || true
}
# interface OBJECT: the symbols it defines and the ones it needs, by name and kind.
interface() {
  "$target-nm" -g "$1" | awk 'NF { print $(NF - 1), $NF }' | sort
}
# check_faithful: each member rebuilt for the toolchain's default equals the prebuilt one, by its
# instructions where the same GCC compiled both; where Debian compiled the archive with another
# GCC than the installed one (mingw-w64's archives can be built by the previous GCC), code
# generation differs, and a member that differs must then define and need the same symbols.
check_faithful() {
  local archive member source kind extra status=0 ref=$out/ref same=0 older=0 theirs
  mkdir -p "$ref"
  while read -r archive member source kind extra; do
    if [ "$archive" = - ]; then
      cp "$mingw_lib/$member" "$ref/$archive-$member"
    else
      (cd "$ref" && "$ar" x "$(prebuilt "$archive")" "$member" && mv "$member" "$archive-$member")
    fi
    local a=$ref/$archive-$member b=$out/obj/$archive-$member
    if cmp -s <(normalised "$a") <(normalised "$b"); then
      same=$((same + 1))
      continue
    fi
    theirs=$(compiler_of "$a")
    if [ -n "$theirs" ] && [ "$theirs" != "$major" ]; then
      older=$((older + 1))
      cmp -s <(interface "$a") <(interface "$b") && continue
      echo "i586-runtime: $archive $member (GCC $theirs) rebuilt with GCC $major has other symbols:" >&2
      diff <(interface "$a") <(interface "$b") | head -n 5 >&2 || true
    else
      echo "i586-runtime: $archive $member rebuilt differs from the prebuilt one:" >&2
      diff <(normalised "$a") <(normalised "$b") | head -n 5 >&2 || true
    fi
    status=1
  done < <(members)
  [ $status = 0 ] || return 1
  local others=""
  [ $older = 0 ] || others="; $older compiled by Debian with another GCC define and need the same symbols"
  echo "i586-runtime: of $(members | wc -l) members rebuilt for the toolchain's default," \
    "$same equal the prebuilt ones instruction for instruction$others"
}

check_gcc_source
# mingw-w64's first: where there is no copy of them, the one line comes before GCC's long unpack.
mingw_sources
gcc_sources
libgcc_headers
build
[ $faithful = 0 ] || check_faithful
