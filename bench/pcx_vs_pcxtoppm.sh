#!/usr/bin/env bash
# Time to show a PCX picture and write it as a PNG: retroview's headless host (the picture
# opened from the list, shown, shot, left with a key) against netpbm (pcxtoppm F | pnmtopng),
# on the same files in one run, with the ratio per file.
#
#   bench/pcx_vs_pcxtoppm.sh [-r ROUNDS] [-k SHOWS] [-n BATCH] [-b BUILD_DIR] [FILE.PCX ...]
#
# Without files it takes the demo pictures (written with retroview-make-demo into a scratch
# folder) and every picture of ../shared/corpus/pcx that retroview shows (a file it refuses, or
# does not take for a picture by its name, is skipped with a note).
#
# Honest figures:
# - Start-up is taken out. retroview runs twice a round on a folder holding only the picture:
#   once showing and shooting it SHOWS times in a row (default 20) and once not at all (the list
#   only, then Esc); the net time of one picture is the difference over SHOWS. netpbm runs BATCH
#   times (default 10) on the file and as often on a 1 by 1 PCX; its net time is the difference
#   over BATCH (a single pair of process starts varies by more than the work they do).
# - PNG writing is on both sides: retroview's shot, netpbm's pnmtopng.
# - Runs interleave (each round runs every file with both programs), and the median over the
#   rounds is reported with the lowest and highest.
set -euo pipefail

rounds=7
shows=20
batch=10
build=""
while getopts "r:k:n:b:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    k) shows=$OPTARG ;;
    n) batch=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-r ROUNDS] [-k SHOWS] [-n BATCH] [-b BUILD_DIR] [FILE ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

. "$(dirname "$0")/bench_lib.sh"
maker="$build/tools/retroview-make-demo"
need_built "$viewer" "$maker"
need_tools pcxtoppm pnmtopng python3

make_scratch

if [ $# -eq 0 ]; then
  "$maker" "$scratch/demo" >/dev/null
  for f in "$scratch"/demo/PICTURES/*; do
    [ -f "$f" ] && set -- "$@" "$f"
  done
  for f in "$repo"/../shared/corpus/pcx/*; do
    [ -f "$f" ] && set -- "$@" "$f"
  done
fi

# A 1 by 1 two-colour PCX: what netpbm's start-up costs.
python3 - "$scratch/tiny.pcx" <<'PY'
import struct, sys
header = struct.pack("<BBBBHHHHHH48sBBHH58s", 10, 5, 1, 1, 0, 0, 0, 0, 72, 72, bytes(48), 0, 1, 2, 1, bytes(58))
open(sys.argv[1], "wb").write(header + bytes([0, 0]))
PY


# show_script SHOWS SHOT: the picture opened, shown, shot and left SHOWS times, then Esc.
show_script() {
  local i
  for ((i = 0; i < $1; ++i)); do
    printf 'key Enter\nuntil-idle 20000\nshot %s\nkey Space\nuntil-mode 3 20000\n' "$2"
  done
  printf 'until-idle 20000\nkey Esc\n'
}

run_ns() {
  local start
  start=$(now_ns)
  "$@" >/dev/null 2>&1 || { echo "$0: failed: $*" >&2; exit 1; }
  echo $(($(now_ns) - start))
}

netpbm_png() { pcxtoppm "$1" | pnmtopng > "$2"; }

netpbm_batch() {
  local i
  for ((i = 0; i < batch; ++i)); do
    netpbm_png "$1" "$2" || return 1
  done
}

files=()
for file in "$@"; do
  name=$(basename "$file")
  dir="$scratch/root-$name"
  mkdir -p "$dir"
  # One folder per picture: the list then holds it alone, and Enter opens it. The copy is
  # writable, since a read-only file cannot be opened with the viewer's access mode.
  cp "$file" "$dir/$name"
  chmod u+w "$dir/$name"
  show_script "$shows" "$scratch/$name.shot.png" > "$scratch/$name.full"
  show_script 0 "" > "$scratch/$name.none"
  # Only what retroview shows as a picture is compared: the first show must leave text mode.
  printf 'key Enter\nuntil-idle 20000\nstate %s\nkey Space\nuntil-mode 3 20000\nkey Esc\n' \
    "$scratch/$name.json" > "$scratch/$name.check"
  if ! "$viewer" --host headless --root "$dir" --script "$scratch/$name.check" "$dir" >/dev/null 2>&1 ||
    grep -q '"mode": 3,' "$scratch/$name.json"; then
    echo "$name: not shown by retroview, skipped" >&2
    continue
  fi
  if ! netpbm_png "$file" "$scratch/$name.netpbm.png" 2>/dev/null; then
    echo "$name: refused by pcxtoppm, skipped" >&2
    continue
  fi
  files+=("$name")
done

for ((round = 1; round <= rounds; ++round)); do
  for name in "${files[@]}"; do
    dir="$scratch/root-$name"
    full=$(run_ns "$viewer" --host headless --root "$dir" --script "$scratch/$name.full" "$dir")
    none=$(run_ns "$viewer" --host headless --root "$dir" --script "$scratch/$name.none" "$dir")
    echo "$(((full - none) / shows))" >> "$scratch/$name.r"
    file=$dir/$name
    one=$(run_ns netpbm_batch "$file" "$scratch/$name.netpbm.png")
    tiny=$(run_ns netpbm_batch "$scratch/tiny.pcx" "$scratch/tiny.png")
    echo "$(((one - tiny) / batch))" >> "$scratch/$name.p"
  done
done

# stats FILE: median, lowest and highest of the net times, in microseconds.
stats() {
  sort -g "$1" | awk '{ v[NR] = $1 / 1000 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.0f %.0f %.0f", m, v[1], v[NR] }'
}

printf '%-14s %9s %24s %24s %7s\n' file bytes 'retroview_us (min-max)' 'netpbm_us (min-max)' speedup
for name in "${files[@]}"; do
  read -r rm rlo rhi <<< "$(stats "$scratch/$name.r")"
  read -r pm plo phi <<< "$(stats "$scratch/$name.p")"
  awk -v n="$name" -v b="$(wc -c < "$scratch/root-$name/$name")" -v rm="$rm" -v rlo="$rlo" -v rhi="$rhi" \
    -v pm="$pm" -v plo="$plo" -v phi="$phi" 'BEGIN {
      printf "%-14s %9d %8d (%6d-%6d) %8d (%6d-%6d) %7.2f\n", n, b, rm, rlo, rhi, pm, plo, phi, (rm > 0 ? pm / rm : 0) }'
done
