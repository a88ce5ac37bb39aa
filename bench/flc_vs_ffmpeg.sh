#!/usr/bin/env bash
# FLC decoding throughput of retroview's headless host against ffmpeg's FLIC decoder, single-
# threaded, on the same files in one run.
#
#   bench/flc_vs_ffmpeg.sh [-r ROUNDS] [-f FRAMES] [-b BUILD_DIR] [FILE ...]
#
# Without files it takes every FLC of ../shared/corpus/flc and a generated 640 x 480 file of
# 1000 frames (retroview-make-flc). Each file is played as a copy with speed 0 in its header:
# a frame at every retrace on the virtual clock, as fast as the host can decode and draw. retroview
# plays it as many passes as make about FRAMES frames (--loops; default 2000), ffmpeg decodes it
# as many times (-stream_loop) to the null muxer.
#
# As bench/fli_vs_ffmpeg.sh: start-up is taken out by a run of each program on a 1-frame copy
# (the header and the first frame), frames are counted (retroview: frame 1 and FrameCount a
# pass; ffmpeg: its framecrc lines), and rounds interleave, the median reported with the lowest
# and highest.
set -euo pipefail

rounds=5
target=2000
build=""
while getopts "r:f:b:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    f) target=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-r ROUNDS] [-f FRAMES] [-b BUILD_DIR] [FILE ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

. "$(dirname "$0")/bench_lib.sh"
maker="$build/tools/retroview-make-flc"
need_built "$viewer" "$maker"
need_tools ffmpeg python3

make_scratch
if [ $# -eq 0 ]; then
  "$maker" 640 480 1000 "$scratch/GEN640.FLC"
  set -- "$repo"/../shared/corpus/flc/* "$scratch/GEN640.FLC"
fi

# make_flc_variant SOURCE DEST FRAMES: a copy with speed 0 and, with FRAMES 1, only its first
# frame (found by walking past a prefix chunk), no ring frame and the frame offsets 0.
make_flc_variant() {
  python3 - "$@" <<'PY'
import struct, sys
source, dest, frames = sys.argv[1], sys.argv[2], sys.argv[3]
data = bytearray(open(source, "rb").read())
struct.pack_into("<I", data, 16, 0)
if frames == "1":
    at = 128
    size, kind = struct.unpack_from("<IH", data, at)
    if kind == 0xF100:
        at += size
    first = struct.unpack_from("<I", data, at)[0]
    data = data[:at + first]
    struct.pack_into("<I", data, 0, len(data))
    struct.pack_into("<H", data, 6, 1)
    struct.pack_into("<II", data, 80, 0, 0)
open(dest, "wb").write(data)
PY
}

retroview_run() {
  local start
  start=$(now_ns)
  "$viewer" --host headless --clock virtual --loops "$3" --root "$1" --script "$2" "$1" >/dev/null 2>&1 ||
    { echo "$0: retroview failed on $1" >&2; exit 1; }
  echo $(($(now_ns) - start))
}

ffmpeg_run() {
  local start
  start=$(now_ns)
  ffmpeg -v error -threads 1 -stream_loop "$2" -i "$1" -threads 1 -f null - >/dev/null 2>&1 ||
    { echo "$0: ffmpeg failed on $1" >&2; exit 1; }
  echo $(($(now_ns) - start))
}

# A file ffmpeg decodes no frame of (HOPPER.FLI, whose only frame ends past the file) counts 0.
ffmpeg_frames() { ffmpeg -v error -threads 1 -stream_loop "$2" -i "$1" -f framecrc - 2>/dev/null | grep -vc '^#' || true; }

# The script: choose the file, let its mode be set, wait out the passes (mode 3 comes back
# after the last).
printf 'key Enter\nwait 5\nuntil-mode 3 3600000\nkey Esc\n' > "$scratch/play.script"

cases=()
for file in "$@"; do
  name=$(basename "$file")
  if [ "$(word_at "$file" 4)" != 44818 ]; then
    echo "$name: not an FLC file, skipped" >&2
    continue
  fi
  frames=$(word_at "$file" 6)
  passes=$(((target + frames - 1) / frames))
  case_dir="$scratch/case.$name"
  mkdir -p "$case_dir/full" "$case_dir/one"
  make_flc_variant "$file" "$case_dir/full/$name" all
  make_flc_variant "$file" "$case_dir/one/$name" 1
  echo "$passes" > "$case_dir/passes"
  echo $((1 + passes * frames)) > "$case_dir/full.rframes"
  echo 2 > "$case_dir/one.rframes"  # frame 1, and frame 1 again as the one pass
  ffmpeg_frames "$case_dir/full/$name" $((passes - 1)) > "$case_dir/full.fframes"
  ffmpeg_frames "$case_dir/one/$name" 0 > "$case_dir/one.fframes"
  cases+=("$name")
done

for ((round = 1; round <= rounds; ++round)); do
  for c in "${cases[@]}"; do
    case_dir="$scratch/case.$c"
    passes=$(cat "$case_dir/passes")
    echo "$(retroview_run "$case_dir/full" "$scratch/play.script" "$passes") $(retroview_run "$case_dir/one" "$scratch/play.script" 1)" \
      >> "$case_dir/r.times"
    echo "$(ffmpeg_run "$case_dir/full/$c" $((passes - 1))) $(ffmpeg_run "$case_dir/one/$c" 0)" >> "$case_dir/f.times"
  done
done

net_rates() {
  awk -v full="$1" -v one="$2" '{ d = $1 - $2; printf "%.1f\n", (d > 0 ? (full - one) * 1e9 / d : 0) }' "$3" | sort -g
}

printf '%-16s %7s %7s %24s %24s %7s\n' file r_frames f_frames 'retroview/s (min-max)' 'ffmpeg/s (min-max)' ratio
for c in "${cases[@]}"; do
  case_dir="$scratch/case.$c"
  r_frames=$(($(cat "$case_dir/full.rframes") - $(cat "$case_dir/one.rframes")))
  f_frames=$(($(cat "$case_dir/full.fframes") - $(cat "$case_dir/one.fframes")))
  net_rates "$(cat "$case_dir/full.rframes")" "$(cat "$case_dir/one.rframes")" "$case_dir/r.times" > "$case_dir/r.rates"
  net_rates "$(cat "$case_dir/full.fframes")" "$(cat "$case_dir/one.fframes")" "$case_dir/f.times" > "$case_dir/f.rates"
  r_med=$(median < "$case_dir/r.rates")
  f_med=$(median < "$case_dir/f.rates")
  awk -v c="$c" -v rn="$r_frames" -v fn="$f_frames" -v rm="$r_med" -v fm="$f_med" \
    -v rlo="$(head -1 "$case_dir/r.rates")" -v rhi="$(tail -1 "$case_dir/r.rates")" \
    -v flo="$(head -1 "$case_dir/f.rates")" -v fhi="$(tail -1 "$case_dir/f.rates")" 'BEGIN {
      printf "%-16s %7d %7d %9.0f (%6.0f-%6.0f) %9.0f (%6.0f-%6.0f) %7.2f\n", c, rn, fn, rm, rlo, rhi, fm, flo, fhi, (fm > 0 ? rm / fm : 0) }'
done
