#!/usr/bin/env bash
# FLI playback and recording throughput of retroview's headless host against ffmpeg's FLIC
# decoder and PNG encoder, on the same files in one run.
#
#   bench/fli_vs_ffmpeg.sh [-r ROUNDS] [-f FRAMES] [-F RECORD_FRAMES] [-b BUILD_DIR] [FILE.FLI ...]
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
# as make at least FRAMES frames (default 20000; RECORD_FRAMES, default 2000, for record), stops
# it with a key and ends with Esc; ffmpeg decodes the file as many times (-stream_loop).
#
# Honest figures:
# - Start-up is taken out: each program also runs on a 1-frame file made from the same file
#   (its header and first frame), in the same way, and the net rate of a round is
#   (count - count of the 1-frame run) / (time - time of the 1-frame run).
# - Frames are counted, not credited by a formula: retroview's by the player's own count, which
#   every timed run leaves in its trace (the "frames" event, plus frame 1); ffmpeg's from its
#   framecrc output.
# - Recording counts the pictures written, not the frames played: retroview writes a PNG at a
#   retrace only when the screen changed, ffmpeg one for every frame. Both are timed in wall
#   time and in processor time (user + system of every thread); the thread counts are printed:
#   ffmpeg runs with -threads 1, retroview with its machine thread and its PNG workers.
# - Runs are long enough for ffmpeg's net time to stand well above the noise of a run (the
#   spread is printed), and interleave: every round runs each program on each case once, so a
#   busy machine slows both alike; the median over the rounds is reported, with the lowest and
#   highest.
set -euo pipefail

rounds=5
target=20000
record_target=2000
build=""
while getopts "r:f:F:b:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    f) target=$OPTARG ;;
    F) record_target=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-r ROUNDS] [-f FRAMES] [-F RECORD_FRAMES] [-b BUILD_DIR] [FILE ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

. "$(dirname "$0")/bench_lib.sh"
need_built "$viewer"
need_tools ffmpeg python3
[ $# -gt 0 ] || set -- "$repo"/../shared/corpus/fli/*.FLI

make_scratch

# The machine time PASSES passes take, with room to spare (frames are counted afterwards).
play_ms() {
  awk -v n="$1" -v s="$2" -v p="$3" 'BEGIN {
    period = 14.268; delay = s * 65 * 256 * 1000 / 1193182;
    per_frame = (int(delay / period) + 1) * period;
    printf "%d", (1 + p * n) * per_frame + 100 }'
}

# retroview_run DIR SCRIPT KIND: one headless run; "wall_ns cpu_ns count" on stdout, the count
# being the frames the player showed, or for record the pictures written.
retroview_run() {
  local times count
  rm -rf "$1/rec" "$1/trace.jsonl"
  times=$(timed_run "$viewer" --host headless --clock virtual --root "$1" --script "$2" \
    --trace "$1/trace.jsonl" "$1") || { echo "$0: retroview failed on $1" >&2; exit 1; }
  if [ "$3" = record ]; then
    count=$(wc -l < "$1/rec/index.tsv")
  else
    count=$(played_in_trace "$1/trace.jsonl")
  fi
  echo "$times $count"
}

# ffmpeg_run FILE LOOPS OUT: OUT "null" or a folder for PNGs; "wall_ns cpu_ns count" on stdout,
# the count being the PNGs written (0 for null).
ffmpeg_run() {
  local times
  rm -rf "$3.d"
  if [ "$3" = null ]; then
    times=$(timed_run ffmpeg -v error -threads 1 -stream_loop "$2" -i "$1" -threads 1 -f null -) ||
      { echo "$0: ffmpeg failed on $1" >&2; exit 1; }
    echo "$times 0"
  else
    mkdir -p "$3.d"
    times=$(timed_run ffmpeg -v error -threads 1 -stream_loop "$2" -i "$1" -threads 1 "$3.d/%06d.png") ||
      { echo "$0: ffmpeg failed on $1" >&2; exit 1; }
    echo "$times $(find "$3.d" -name '*.png' | wc -l)"
  fi
}

ffmpeg_frames() {
  ffmpeg -v error -threads 1 -stream_loop "$2" -i "$1" -f framecrc - 2>/dev/null | grep -vc '^#'
}

# Cases: a folder each with the file and its 1-frame copy, their scripts and ffmpeg's counts.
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
    [ $kind = record ] && goal=$record_target
    passes=$(((goal + frames - 1) / frames))
    speed=""
    [ $kind = speed0 ] && speed=0
    case_dir="$scratch/$name.$kind"
    mkdir -p "$case_dir/full" "$case_dir/one"
    echo "$passes" > "$case_dir/passes"
    echo "$name" > "$case_dir/name"
    echo "$kind" > "$case_dir/kind"
    make_fli_variant "$file" "$case_dir/full/$name" "$speed" all
    make_fli_variant "$file" "$case_dir/one/$name" "$speed" 1
    ms=$(play_ms "$frames" "$(word_at "$case_dir/full/$name" 16)" "$passes")
    for part in full one; do
      wait_ms=$ms
      [ $part = one ] && wait_ms=0
      record=""
      [ $kind = record ] && record="record $case_dir/$part/rec"
      printf 'key Enter\nuntil-mode 13\n%s\nwait %s\nkey Space\nuntil-mode 3 20000\nkey Esc\n' \
        "$record" "$wait_ms" > "$case_dir/$part.script"
    done
    ffmpeg_frames "$case_dir/full/$name" $((passes - 1)) > "$case_dir/full.fframes"
    ffmpeg_frames "$case_dir/one/$name" 0 > "$case_dir/one.fframes"
    cases+=("$name.$kind")
  done
done

# Rounds: every case, both programs, the file and its 1-frame run, interleaved. A line of
# *.times: wall, processor time and count of the full run, then the same of the 1-frame run.
for ((round = 1; round <= rounds; ++round)); do
  for c in "${cases[@]}"; do
    case_dir="$scratch/$c"
    name=$(cat "$case_dir/name")
    kind=$(cat "$case_dir/kind")
    out=null
    [ "$kind" = record ] && out="$case_dir/ff"
    full=$(retroview_run "$case_dir/full" "$case_dir/full.script" "$kind")
    one=$(retroview_run "$case_dir/one" "$case_dir/one.script" "$kind")
    echo "$full $one" >> "$case_dir/r.times"
    passes=$(cat "$case_dir/passes")
    echo "$(ffmpeg_run "$case_dir/full/$name" $((passes - 1)) "$out") $(ffmpeg_run "$case_dir/one/$name" 0 "$out")" \
      >> "$case_dir/f.times"
  done
done

# net_rates COLUMN TIMES [FULL ONE]: the net count per second of each round, sorted, by wall
# time (COLUMN 1) or processor time (COLUMN 2); the counts from the runs, or FULL and ONE.
net_rates() {
  # A round whose file run was not slower than its 1-frame run says nothing: it counts as 0.
  awk -v col="$1" -v full="${3:-}" -v one="${4:-}" '{
    n = (full == "" ? $3 - $6 : full - one); d = $col - $(col + 3);
    printf "%.1f\n", (d > 0 ? n * 1e9 / d : 0) }' "$2" | sort -g
}

# net_ms TIMES: the median net wall time of a program's rounds, in ms.
net_ms() { awk '{ print ($1 - $4) / 1e6 }' "$1" | median; }

# summary RATES: "median (lowest-highest)".
summary() { printf '%9.0f (%6.0f-%6.0f)' "$(median < "$1")" "$(head -1 "$1")" "$(tail -1 "$1")"; }

workers=$(awk -v n="$(nproc)" 'BEGIN { w = n - 1; print (w < 1 ? 1 : (w > 3 ? 3 : w)) }')
printf '%-22s %7s %7s %9s %26s %26s %7s\n' case r_count f_count 'f net ms' 'retroview/s (min-max)' \
  'ffmpeg/s (min-max)' ratio
for c in "${cases[@]}"; do
  case_dir="$scratch/$c"
  kind=$(cat "$case_dir/kind")
  f_full=$(cat "$case_dir/full.fframes")
  f_one=$(cat "$case_dir/one.fframes")
  r_count=$(awk 'NR == 1 { print $3 - $6 }' "$case_dir/r.times")
  if [ "$kind" = record ]; then
    f_count=$(awk 'NR == 1 { print $3 - $6 }' "$case_dir/f.times")
    net_rates 1 "$case_dir/f.times" > "$case_dir/f.wall"
    net_rates 2 "$case_dir/f.times" > "$case_dir/f.cpu"
  else
    f_count=$((f_full - f_one))
    net_rates 1 "$case_dir/f.times" "$f_full" "$f_one" > "$case_dir/f.wall"
    net_rates 2 "$case_dir/f.times" "$f_full" "$f_one" > "$case_dir/f.cpu"
  fi
  net_rates 1 "$case_dir/r.times" > "$case_dir/r.wall"
  net_rates 2 "$case_dir/r.times" > "$case_dir/r.cpu"
  ratio() { awk -v r="$(median < "$1")" -v f="$(median < "$2")" 'BEGIN { printf "%7.2f", (f > 0 ? r / f : 0) }'; }
  f_ms=$(net_ms "$case_dir/f.times")
  if [ "$kind" = record ]; then
    printf '%-22s %7d %7d %9.0f %s %s %s\n' "$c wall" "$r_count" "$f_count" "$f_ms" \
      "$(summary "$case_dir/r.wall")" "$(summary "$case_dir/f.wall")" "$(ratio "$case_dir/r.wall" "$case_dir/f.wall")"
    printf '%-22s %7s %7s %9s %s %s %s\n' "$c cpu" "" "" "" \
      "$(summary "$case_dir/r.cpu")" "$(summary "$case_dir/f.cpu")" "$(ratio "$case_dir/r.cpu" "$case_dir/f.cpu")"
  else
    printf '%-22s %7d %7d %9.0f %s %s %s\n' "$c" "$r_count" "$f_count" "$f_ms" \
      "$(summary "$case_dir/r.wall")" "$(summary "$case_dir/f.wall")" "$(ratio "$case_dir/r.wall" "$case_dir/f.wall")"
  fi
done
echo "counts: frames played (speed0, own) or PNGs written (record), net of the 1-frame run; f net ms: ffmpeg's median"
echo "net time; rates per second of wall time (record: also of processor time), ratio: retroview over ffmpeg."
echo "threads: ffmpeg 1 (-threads 1); retroview 1 (playback), 1 + $workers PNG workers (record)."
