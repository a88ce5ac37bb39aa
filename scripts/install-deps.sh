#!/usr/bin/env bash
# Installs the Debian packages that retroview needs, by group:
#   demo   build and run the program and the demo maker (make demo, make install, make deb)
#   test   the tests and the benchmark programs, on top of demo (make test)
#   fuzz   the libFuzzer targets, built with clang (make fuzz)
#   bench  the comparison scripts in bench/ (ffmpeg, netpbm) and the benchmark programs
#   deb    the Debian package with the least library versions it needs (make deb)
#   check  scripts/behaviour-check.sh, which compares two builds' headless runs (python3)
#   web    the web build (make web) and its browser test: emscripten, node, chromium, and the
#          sources of the libraries it builds for the browser (a deb-src entry is added for them)
#   scripts/install-deps.sh [GROUP ...]     no group: every group
# As root it installs what is missing; otherwise it prints the apt-get line to run. When another
# process holds the package manager's lock (an unattended upgrade, another apt-get), it waits for
# it, LOCK_WAIT seconds at most (default 600), then says so and fails.
set -euo pipefail
lock_wait=${LOCK_WAIT:-600}

demo=(
  cmake g++ make pkg-config
  libsdl2-dev libdeflate-dev libpng-dev zlib1g-dev libgif-dev libchafa-dev
  console-data
)
test=(
  libgtest-dev libgmock-dev libbenchmark-dev libtiff-dev
  strace libsixel-bin desktop-file-utils shared-mime-info groff-base xvfb
)
fuzz=(clang libclang-rt-14-dev)
bench=(libbenchmark-dev ffmpeg netpbm python3 parallel time)
deb=(dpkg-dev file)
check=(python3)
web=(emscripten nodejs chromium dpkg-dev python3)

[ $# -eq 0 ] && set -- demo test fuzz bench deb check web
packages=()
want_sources=0
for group in "$@"; do
  case $group in
    demo) packages+=("${demo[@]}") ;;
    test) packages+=("${demo[@]}" "${test[@]}") ;;
    fuzz) packages+=("${demo[@]}" "${fuzz[@]}") ;;
    bench) packages+=("${demo[@]}" "${bench[@]}") ;;
    deb) packages+=("${demo[@]}" "${deb[@]}") ;;
    check) packages+=("${demo[@]}" "${check[@]}") ;;
    web) packages+=("${demo[@]}" "${web[@]}"); want_sources=1 ;;
    *) echo "$0: no package group '$group' (demo, test, fuzz, bench, deb, check, web)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The web build compiles zlib, libdeflate and giflib from Debian's own sources (apt-get source),
# which needs a deb-src entry beside the binary ones; it names the same archives.
sources_list=/etc/apt/sources.list.d/retroview-deb-src.sources
need_sources_entry=0
if [ "$want_sources" -eq 1 ] && ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_sources_entry=1
fi
[ ${#missing[@]} -eq 0 ] && [ "$need_sources_entry" -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "retroview needs these Debian packages; install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
  fi
  if [ "$need_sources_entry" -eq 1 ]; then
    echo "retroview's web build needs the Debian source archives (a deb-src entry): run $0 web as root" >&2
  fi
  exit 1
fi

# apt_get ARGS...: apt-get, waiting while another process holds the lock, until lock_wait seconds
# after the first call. apt waits for the lock of dpkg itself (DPkg::Lock::Timeout); a lock it
# does not wait for (that of the package lists, during an update) is tried again every 2 s.
deadline=$((SECONDS + lock_wait))
apt_get() {
  local errors status
  errors=$(mktemp)
  while :; do
    status=0
    { apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" 2>&1 1>&3 3>&- |
      tee "$errors" >&2; } 3>&1 || status=$?
    if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$errors"; then
      rm -f "$errors"
      return "$status"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      local holder
      holder=$(grep -o 'held by process [0-9]* ([^)]*)' "$errors" | tail -n 1 || true)
      rm -f "$errors"
      echo "retroview: the package manager is busy: its lock is still ${holder:-held by another process}" \
        "after ${lock_wait} s; run $0 again once that has finished (LOCK_WAIT=SECONDS waits longer)" >&2
      exit 1
    fi
    sleep 2
  done
}

if [ "$need_sources_entry" -eq 1 ]; then
  # Each binary entry of the deb822 lists again, as deb-src.
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] && [ "$list" != "$sources_list" ] && sed 's/^Types:.*/Types: deb-src/' "$list"
    echo
  done > "$sources_list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > /etc/apt/sources.list.d/retroview-deb-src.list
  fi
  apt_get update -qq
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "retroview: installing ${missing[*]}" \
  "(waiting up to ${lock_wait} s while another process holds the package manager's lock)"
export DEBIAN_FRONTEND=noninteractive
apt_get install -y -qq --no-install-recommends "${missing[@]}" || {
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
}
