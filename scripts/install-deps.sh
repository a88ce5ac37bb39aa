#!/usr/bin/env bash
# Installs the Debian packages that retroview needs, by group:
#   demo   build and run the program and the demo maker (make demo, make install, make deb)
#   test   the tests and the benchmark programs, on top of demo (make test)
#   fuzz   the libFuzzer targets, built with clang (make fuzz)
#   bench  the comparison scripts in bench/ (ffmpeg, netpbm) and the benchmark programs
#   deb    the Debian package with the least library versions it needs (make deb)
#   scripts/install-deps.sh [GROUP ...]     no group: every group
# As root it installs what is missing; otherwise it prints the apt-get line to run.
set -euo pipefail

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
bench=(libbenchmark-dev ffmpeg netpbm python3)
deb=(dpkg-dev file)

[ $# -eq 0 ] && set -- demo test fuzz bench deb
packages=()
for group in "$@"; do
  case $group in
    demo) packages+=("${demo[@]}") ;;
    test) packages+=("${demo[@]}" "${test[@]}") ;;
    fuzz) packages+=("${demo[@]}" "${fuzz[@]}") ;;
    bench) packages+=("${demo[@]}" "${bench[@]}") ;;
    deb) packages+=("${demo[@]}" "${deb[@]}") ;;
    *) echo "$0: no package group '$group' (demo, test, fuzz, bench, deb)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "retroview needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "retroview: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "${missing[@]}" || {
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
