#!/usr/bin/env bash
# Makes the README's pictures again: the demo folder is written afresh, and the headless host,
# on its virtual clock, walks the file list with scripted keys and takes each picture. The same
# tree gives the same PNG files, byte for byte.
#
#   scripts/screenshots.sh            BUILD (default build) is built first if the programs are missing
#   OUT=dir scripts/screenshots.sh    writes somewhere else than docs/screenshots
#   KEEP=1 scripts/screenshots.sh     keeps the demo folder and the scripts, and says where
set -euo pipefail

cd "$(dirname "$0")/.."
build=${BUILD:-build}
out=${OUT:-docs/screenshots}
viewer=$build/src/retroview
maker=$build/tools/retroview-make-demo

if [ ! -x "$viewer" ] || [ ! -x "$maker" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target retroview retroview-make-demo
fi

work=$(mktemp -d)
if [ -n "${KEEP:-}" ]; then
  echo "screenshots: working in $work" >&2
else
  trap 'rm -rf "$work"' EXIT
fi
demo=$work/demo
"$maker" "$demo"

# The list shows every entry's date and time, which are the files' modification times in local
# time: both are pinned, so that the list looks the same on every machine and every day.
export TZ=UTC
find "$demo" -exec touch -h -d '1993-03-07 13:05:00' {} +

# Where NAME stands in the list of DIR: the list sorts the lower-case names in character-code
# order, with ".." for the parent (the root has none). Every name the pictures are taken of is
# already a DOS name, so it shows as itself.
entry_index() {
  local dir=$1 name=$2
  { [ "$dir" = "$demo" ] || echo ..; ls -A "$dir"; } | tr '[:upper:]' '[:lower:]' | LC_ALL=C sort |
    awk -v want="$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')" '$0 == want { print NR - 1; found = 1 } END { exit !found }'
}

# Script lines that move the highlight to NAME in DIR. The BIOS keyboard buffer holds 15 keys, so
# the presses go in tens, each run let through before the next.
select_entry() {
  local dir=$1 name=$2 n count
  n=$(entry_index "$dir" "$name") || { echo "screenshots: $name is not in $dir" >&2; exit 1; }
  echo "key Home"
  while [ "$n" -gt 0 ]; do
    count=$((n > 10 ? 10 : n))
    echo "key Down x$count"
    echo "until-idle"
    n=$((n - count))
  done
}

# Opens the directory NAME of DIR.
enter_directory() {
  select_entry "$1" "$2"
  echo "key Enter"
  echo "until-idle"
}

# run SHOT [OPTIONS...]: the viewer on the demo folder, drive C: being the folder itself, with
# the script written for SHOT.
run() {
  local shot=$1
  shift
  "$viewer" --host headless --clock virtual "$@" --script "$work/$shot.txt" "$demo" ||
    { echo "screenshots: the run for $shot.png failed (status $?); KEEP=1 keeps its script" >&2; exit 1; }
}

mkdir -p "$work/shots"
shots=$work/shots

# The file list, in the folder of pictures, on the one that the CGA shot shows.
{
  echo "until-idle"
  enter_directory "$demo" PICTURES
  select_entry "$demo/PICTURES" RINGS.P41
  echo "until-idle"
  echo "shot $shots/list.png"
  echo "key Esc"
} >"$work/list.txt"
run list

# An animation frame: CYCLE.FLI a little more than a second in, on the machine's clock.
{
  echo "until-idle"
  enter_directory "$demo" ANIM
  select_entry "$demo/ANIM" CYCLE.FLI
  echo "key Enter"
  echo "until-mode 13"
  echo "wait 1200"
  echo "shot $shots/animation.png"
  # The key that stops an animation also reaches the list, which leaves on Esc.
  echo "key Esc"
} >"$work/animation.txt"
run animation

# picture SHOT FILE MODE DISPLAY: one picture of the folder PICTURES, on a PC with that display,
# checked to have come up in the mode it is meant to show.
picture() {
  local shot=$1 file=$2 mode=$3 display=$4
  {
    echo "until-idle"
    enter_directory "$demo" PICTURES
    select_entry "$demo/PICTURES" "$file"
    echo "key Enter"
    echo "until-mode $mode"
    echo "until-idle"
    echo "shot $shots/$shot.png"
    # A picture takes the key that ends it; the second leaves the list.
    echo "key Esc"
    echo "until-mode 3"
    echo "key Esc"
  } >"$work/$shot.txt"
  run "$shot" --display "$display"
}

picture cga RINGS.P41 04 cga   # mode 04h, CGA palette 1
picture ega CITY.P16 10 ega    # mode 10h, 640 x 350 in the EGA's 16 of 64 colours
picture vga SUNSET.PCX 13 vga  # mode 13h, 256 colours from the file's palette

mkdir -p "$out"
for shot in list animation cga ega vga; do
  cp "$shots/$shot.png" "$out/$shot.png"
  echo "$out/$shot.png"
done
