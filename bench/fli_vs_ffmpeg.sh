#!/usr/bin/env bash
# FLI playback and recording throughput of retroview's headless host against ffmpeg's FLIC
# decoder and PNG encoder, single-threaded, on the same files in one run.
#
#   bench/fli_vs_ffmpeg.sh [-r ROUNDS] [-f FRAMES] [-b BUILD_DIR] [FILE.FLI ...]
#
# Without files it takes every FLI of ../shared/corpus/fli. Three cases a file:
#
#   speed 0   a copy of the file with Speed 0 in its header: frames as fast as the retrace
#             allows on the virtual clock; ffmpeg decodes to the null muxer
#   own       the file as it is, at its own speed; ffmpeg as above
#   record    the file at its own speed with `record DIR` on; ffmpeg writes every frame as a
#             palette PNG (ffmpeg -threads 1 -i F -threads 1 DIR/%06d.png)
#
# retroview starts on a folder holding only the file, opens it with Enter, plays as many passes
# as make about FRAMES frames (default 2000; 500 for record), stops it with a key and ends with
# Esc; ffmpeg decodes the file as many times (-stream_loop).
#
# Honest figures:
# - Start-up is taken out: each program also runs on a 1-frame file made from the same file
#   (its header and first frame), in the same way, and the net rate of a round is
#   (frames - frames of the 1-frame run) / (time - time of the 1-frame run).
# - Frames are counted, not credited by a formula: for retroview from the recording of an
#   untimed run of the same script (a deterministic run on the virtual clock), each picture one
#   frame, and a gap of n frame intervals n frames (a frame that repeats the one before leaves
#   no picture); for ffmpeg from its framecrc output.
# - Runs interleave: every round runs each program on each case once, so a busy machine slows
#   both alike; the median over the rounds is reported, with the lowest and highest.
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
need_built "$viewer"
need_tools ffmpeg python3
[ $# -gt 0 ] || set -- "$repo"/../shared/corpus/fli/*.FLI

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

# The machine time PASSES passes take, with room to spare (frames are counted afterwards).
play_ms() {
  awk -v n="$1" -v s="$2" -v p="$3" 'BEGIN {
    period = 14.268; delay = s * 65 * 256 * 1000 / 1193182;
    per_frame = (int(delay / period) + 1) * period;
    printf "%d", (1 + p * n) * per_frame + 100 }'
}

# frames_in_index FILE: the frames a recording's index stands for.
frames_in_index() {
  awk -F'\t' '{ t[NR] = $2 } END {
    if (NR < 2) { print NR; exit }
    min = 0; for (i = 2; i <= NR; ++i) { d = t[i] - t[i-1]; if (min == 0 || d < min) min = d }
    n = 1; for (i = 2; i <= NR; ++i) n += int((t[i] - t[i-1]) / min + 0.5)
    print n }' "$1"
}

# retroview_run DIR SCRIPT: one headless run; its wall time in ns on stdout.
retroview_run() {
  local start
  start=$(now_ns)
  "$viewer" --host headless --clock virtual --root "$1" --script "$2" "$1" >/dev/null 2>&1 ||
    { echo "$0: retroview failed on $1" >&2; exit 1; }
  echo $(($(now_ns) - start))
}

# ffmpeg_run FILE LOOPS OUT: OUT "null" or a folder for PNGs; its wall time in ns on stdout.
ffmpeg_run() {
  local start
  rm -rf "$3.d"
  start=$(now_ns)
  if [ "$3" = null ]; then
    ffmpeg -v error -threads 1 -stream_loop "$2" -i "$1" -threads 1 -f null - >/dev/null 2>&1
  else
    mkdir -p "$3.d"
    ffmpeg -v error -threads 1 -stream_loop "$2" -i "$1" -threads 1 "$3.d/%06d.png" >/dev/null 2>&1
  fi || { echo "$0: ffmpeg failed on $1" >&2; exit 1; }
  echo $(($(now_ns) - start))
}

ffmpeg_frames() {
  ffmpeg -v error -threads 1 -stream_loop "$2" -i "$1" -f framecrc - 2>/dev/null | grep -vc '^#'
}

# Cases: name, file, folder, script, 1-frame folder, 1-frame script, ffmpeg output kind.
cases=()
for file in "$@"; do
  name=$(basename "$file")
  if ! is_fli "$file"; then
    echo "$name: not an FLI file, skipped" >&2
    continue
  fi
  frames=$(word_at "$file" 6)
  for kind in speed0 own record; do
    goal=$target
    [ $kind = record ] && goal=$(((target + 3) / 4))
    passes=$(((goal + frames - 1) / frames))
    echo "$passes" > "$scratch/$name.$kind.passes"
    speed=""
    [ $kind = speed0 ] && speed=0
    case_dir="$scratch/$name.$kind"
    mkdir -p "$case_dir/full" "$case_dir/one"
    make_fli_variant "$file" "$case_dir/full/$name" "$speed" all
    make_fli_variant "$file" "$case_dir/one/$name" "$speed" 1
    ms=$(play_ms "$frames" "$(word_at "$case_dir/full/$name" 16)" "$passes")
    record=""
    [ $kind = record ] && record="record $case_dir/rec"
    for part in full one; do
      wait_ms=$ms
      [ $part = one ] && wait_ms=0
      printf 'key Enter\nuntil-mode 13\n%s\nwait %s\nkey Space\nuntil-mode 3 20000\nkey Esc\n' \
        "$record" "$wait_ms" > "$case_dir/$part.script"
      # The counting run: the same script with a recording, untimed.
      printf 'key Enter\nuntil-mode 13\nrecord %s\nwait %s\nrecord off\nkey Space\nuntil-mode 3 20000\nkey Esc\n' \
        "$case_dir/count-$part" "$wait_ms" > "$case_dir/count-$part.script"
      retroview_run "$case_dir/$part" "$case_dir/count-$part.script" >/dev/null
      frames_in_index "$case_dir/count-$part/index.tsv" > "$case_dir/$part.rframes"
    done
    loops=$((passes - 1))
    ffmpeg_frames "$case_dir/full/$name" "$loops" > "$case_dir/full.fframes"
    ffmpeg_frames "$case_dir/one/$name" 0 > "$case_dir/one.fframes"
    cases+=("$name.$kind")
  done
done

# Rounds: every case, both programs, the file and its 1-frame run, interleaved.
for ((round = 1; round <= rounds; ++round)); do
  for c in "${cases[@]}"; do
    case_dir="$scratch/$c"
    name=${c%.*}
    out=null
    [ "${c##*.}" = record ] && out="$case_dir/ff"
    echo "$(retroview_run "$case_dir/full" "$case_dir/full.script") $(retroview_run "$case_dir/one" "$case_dir/one.script")" \
      >> "$case_dir/r.times"
    passes=$(cat "$scratch/$c.passes")
    echo "$(ffmpeg_run "$case_dir/full/$name" $((passes - 1)) "$out") $(ffmpeg_run "$case_dir/one/$name" 0 "$out")" \
      >> "$case_dir/f.times"
  done
done

# net_rates FRAMES_FULL FRAMES_ONE TIMES: the net frames/s of each round, sorted.
net_rates() {
  # A round whose file run was not slower than its 1-frame run says nothing: it counts as 0.
  awk -v full="$1" -v one="$2" '{ d = $1 - $2; printf "%.1f\n", (d > 0 ? (full - one) * 1e9 / d : 0) }' "$3" |
    sort -g
}

printf '%-22s %7s %7s %24s %24s %7s\n' case r_frames f_frames 'retroview/s (min-max)' 'ffmpeg/s (min-max)' ratio
for c in "${cases[@]}"; do
  case_dir="$scratch/$c"
  r_frames=$(($(cat "$case_dir/full.rframes") - $(cat "$case_dir/one.rframes")))
  f_frames=$(($(cat "$case_dir/full.fframes") - $(cat "$case_dir/one.fframes")))
  net_rates "$(cat "$case_dir/full.rframes")" "$(cat "$case_dir/one.rframes")" "$case_dir/r.times" > "$case_dir/r.rates"
  net_rates "$(cat "$case_dir/full.fframes")" "$(cat "$case_dir/one.fframes")" "$case_dir/f.times" > "$case_dir/f.rates"
  r_med=$(median < "$case_dir/r.rates")
  f_med=$(median < "$case_dir/f.rates")
  awk -v c="$c" -v rn="$r_frames" -v fn="$f_frames" -v rm="$r_med" -v fm="$f_med" \
    -v rlo="$(head -1 "$case_dir/r.rates")" -v rhi="$(tail -1 "$case_dir/r.rates")" \
    -v flo="$(head -1 "$case_dir/f.rates")" -v fhi="$(tail -1 "$case_dir/f.rates")" 'BEGIN {
      printf "%-22s %7d %7d %9.0f (%6.0f-%6.0f) %9.0f (%6.0f-%6.0f) %7.2f\n", c, rn, fn, rm, rlo, rhi, fm, flo, fhi, rm / fm }'
done
