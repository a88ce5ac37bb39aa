#!/usr/bin/env bash
# The C libraries the web build links (zlib, libdeflate, giflib), compiled for the browser with
# emcc from Debian's own sources of the versions the native build uses:
#   scripts/build-web-deps.sh PREFIX
# leaves PREFIX/include and PREFIX/lib/lib{z,deflate,gif}.a. Debian ships these libraries only
# for the host, so they are built here, once: a library already in PREFIX is kept. The sources
# come through apt-get source (scripts/install-deps.sh web adds the deb-src entry it needs) and
# are unpacked with Debian's patches applied.
set -euo pipefail
prefix=$(realpath -m "${1:?usage: $0 PREFIX}")
work=$prefix/src
mkdir -p "$prefix/include" "$prefix/lib" "$work"
cflags=(-O2 -DNDEBUG)

# fetch PACKAGE: the unpacked source folder of PACKAGE, fetched and unpacked once.
fetch() {
  local package=$1 dir
  dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
  if [ -z "$dir" ]; then
    (cd "$work" && apt-get source -qq "$package" >/dev/null 2>"$work/$package.log") || {
      cat "$work/$package.log" >&2
      echo "$0: cannot fetch the source of $package (scripts/install-deps.sh web adds the deb-src entry)" >&2
      exit 1
    }
    dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
  fi
  echo "$dir"
}

# archive NAME DIR FLAGS... -- SOURCES...: PREFIX/lib/libNAME.a of SOURCES (under DIR).
archive() {
  local name=$1 dir=$2
  shift 2
  local flags=()
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  local objects=() source object
  mkdir -p "$work/obj-$name"
  for source in "$@"; do
    object=$work/obj-$name/$(basename "${source%.c}").o
    emcc "${cflags[@]}" "${flags[@]}" -c "$dir/$source" -o "$object"
    objects+=("$object")
  done
  rm -f "$prefix/lib/lib$name.a"
  emar rcs "$prefix/lib/lib$name.a" "${objects[@]}"
}

if [ ! -f "$prefix/lib/libz.a" ]; then
  dir=$(fetch zlib)
  archive z "$dir" -DHAVE_UNISTD_H -DHAVE_STDARG_H -- adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c \
    gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
  cp "$dir/zlib.h" "$dir/zconf.h" "$prefix/include/"
fi
if [ ! -f "$prefix/lib/libdeflate.a" ]; then
  dir=$(fetch libdeflate)
  (cd "$dir/lib" && ls ./*.c) > "$work/libdeflate.list"
  mapfile -t sources < <(sed 's|^\./|lib/|' "$work/libdeflate.list")
  archive deflate "$dir" -I"$dir" -- "${sources[@]}"
  cp "$dir/libdeflate.h" "$prefix/include/"
fi
if [ ! -f "$prefix/lib/libgif.a" ]; then
  dir=$(fetch giflib)
  archive gif "$dir" -- dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c \
    quantize.c
  cp "$dir/gif_lib.h" "$prefix/include/"
fi
