#!/usr/bin/env bash
# The thumbnailer as a file manager calls it (retroview --thumbnail SIZE INPUT OUTPUT.png, the
# Exec line of data/retroview.thumbnailer), on every file of the demo folder and the corpus:
# the median wall time of ROUNDS calls a file, the whole process from start to exit, at the
# sizes file managers ask for. Goal: under 50 ms for every file.
#
#   bench/thumbnail_time.sh [-r ROUNDS] [-b BUILD_DIR]
set -euo pipefail

rounds=5
build=""
while getopts "r:b:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-r ROUNDS] [-b BUILD_DIR]" >&2; exit 2 ;;
  esac
done

. "$(dirname "$0")/bench_lib.sh"
maker="$build/tools/retroview-make-demo"
need_built "$viewer" "$maker"

make_scratch
"$maker" "$scratch/demo" >/dev/null
folders=("$scratch/demo")
[ -d "$repo/../shared/corpus" ] && folders+=("$repo/../shared/corpus")

worst=0
worst_file=""
while IFS= read -r -d '' file; do
  for size in 128 256; do
    : > "$scratch/times"
    for ((r = 0; r < rounds; r++)); do
      start=$(now_ns)
      "$viewer" --thumbnail "$size" "$file" "$scratch/t.png" >/dev/null 2>&1 || true
      end=$(now_ns)
      echo $(((end - start) / 1000)) >> "$scratch/times"
    done
    us=$(median < "$scratch/times")
    us=${us%.*}
    if ((us > worst)); then
      worst=$us
      worst_file="$file at $size"
    fi
  done
done < <(find "${folders[@]}" -type f \( -iname '*.fli' -o -iname '*.pcx' -o -iname '*.p[0-9]*' \) -print0)
awk -v us="$worst" -v f="${worst_file#"$scratch"/}" \
  'BEGIN { printf "slowest thumbnail: %.1f ms (%s); goal: under 50 ms\n", us / 1000, f }'
