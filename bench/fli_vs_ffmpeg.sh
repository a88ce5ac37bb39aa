#!/bin/sh
# Whole-file FLI decoding throughput of retroview's headless host against ffmpeg's FLIC decoder,
# on the same files in one run: frames per second of each, and the ratio per file and overall.
#
#   bench/fli_vs_ffmpeg.sh [-p PASSES] [-b BUILD_DIR] [FILE.FLI ...]
#
# Without files it takes every FLI of ../shared/corpus/fli. Each retroview run starts the
# program on a folder holding only that file, opens it from the list with Enter, lets it play
# PASSES passes at the file's own speed, stops it with a key and ends with Esc. The headless host
# runs on its virtual clock, so the frame delays cost no real time, but the player's busy wait
# still reads the clock as it would, and program start-up, the list and the mode sets are
# counted, as ffmpeg's start-up is. ffmpeg decodes the file PASSES times (-stream_loop) into
# the null muxer.
#
# The headless script that plays a file, as this script writes it for each file:
#
#   key Enter                 open the only entry of the list (the FLI file)
#   wait MS                   machine time for PASSES passes: frames x (Speed x 13.95 ms, on
#                             whole retrace periods of 14.268 ms), plus start-up
#   key Space                 the viewer's frame callback stops after the next frame
#   until-mode 3 20000        back in the text mode of the list
#   key Esc                   leave the list: the program ends
#
# retroview decodes 1 + PASSES x N frames (frame 1 once, then passes from frame 2 through the
# ring frame), ffmpeg PASSES x (N + 1); the frame rates below use those counts.
set -eu

passes=3
build=""
while getopts "p:b:" opt; do
  case $opt in
    p) passes=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-p PASSES] [-b BUILD_DIR] [FILE ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
[ -n "$build" ] || build="$repo/build"
viewer="$build/src/retroview"
[ -x "$viewer" ] || { echo "$0: $viewer not found: build first (make build)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "$0: ffmpeg not found (Debian package ffmpeg)" >&2; exit 1; }

if [ $# -eq 0 ]; then
  set -- "$repo"/../shared/corpus/fli/*.FLI
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

now_ns() { date +%s%N; }

# Little-endian 16-bit word of a file at a byte offset.
word_at() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }

printf '%-14s %7s %13s %13s %8s\n' file frames retroview_fps ffmpeg_fps ratio
total_r_ns=0
total_f_ns=0
total_r_frames=0
total_f_frames=0
for file in "$@"; do
  name=$(basename "$file")
  if [ "$(word_at "$file" 4)" != "44817" ]; then  # 0xAF11
    echo "$name: not an FLI file, skipped" >&2
    continue
  fi
  frames=$(word_at "$file" 6)
  speed=$(word_at "$file" 16)
  # A frame is shown at the first retrace after its delay (Speed x 65 units of 256 PIT clocks).
  wait_ms=$(awk -v n="$frames" -v s="$speed" -v p="$passes" 'BEGIN {
    period = 14.268; delay = (s * 65 + 1) * 256 * 1000 / 1193182;
    per_frame = (int(delay / period) + 1) * period;
    printf "%d", (1 + p * n) * per_frame + 500 }')

  # One folder per file: the list then holds that file only, and Enter opens it. The copy is
  # writable, since a read-only file cannot be opened with the viewer's access mode.
  dir="$scratch/root-$name"
  mkdir -p "$dir"
  cp "$file" "$dir/$name"
  chmod u+w "$dir/$name"
  printf 'key Enter\nwait %s\nkey Space\nuntil-mode 3 20000\nkey Esc\n' "$wait_ms" > "$scratch/play-$name.script"

  start=$(now_ns)
  "$viewer" --host headless --clock virtual --root "$dir" --script "$scratch/play-$name.script" "$dir" \
    >/dev/null 2>&1 || { echo "$0: retroview failed on $name" >&2; exit 1; }
  r_ns=$(($(now_ns) - start))
  start=$(now_ns)
  ffmpeg -v error -stream_loop $((passes - 1)) -i "$file" -f null - >/dev/null 2>&1 ||
    { echo "$0: ffmpeg failed on $name" >&2; exit 1; }
  f_ns=$(($(now_ns) - start))

  r_frames=$((1 + passes * frames))
  f_frames=$((passes * (frames + 1)))
  total_r_ns=$((total_r_ns + r_ns))
  total_f_ns=$((total_f_ns + f_ns))
  total_r_frames=$((total_r_frames + r_frames))
  total_f_frames=$((total_f_frames + f_frames))
  awk -v name="$name" -v n="$r_frames" -v rn="$r_frames" -v rt="$r_ns" -v fn="$f_frames" -v ft="$f_ns" 'BEGIN {
    r = rn * 1e9 / rt; f = fn * 1e9 / ft;
    printf "%-14s %7d %13.0f %13.0f %8.2f\n", name, n, r, f, r / f }'
done
awk -v rn="$total_r_frames" -v rt="$total_r_ns" -v fn="$total_f_frames" -v ft="$total_f_ns" 'BEGIN {
  if (rt == 0 || ft == 0) exit;
  r = rn * 1e9 / rt; f = fn * 1e9 / ft;
  printf "%-14s %7d %13.0f %13.0f %8.2f\n", "all", rn, r, f, r / f }'
