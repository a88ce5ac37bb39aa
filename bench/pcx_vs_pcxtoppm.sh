#!/bin/sh
# Whole-file display time of retroview's headless host against netpbm's pcxtoppm, on the same
# PCX files in one run, with the ratio per file and over all of them.
#
#   bench/pcx_vs_pcxtoppm.sh [-n RUNS] [-b BUILD_DIR] [FILE.PCX ...]
#
# Without files it takes the demo pictures (written with retroview-make-demo into a scratch
# folder) and the shown layouts of the corpus in ../shared/corpus/pcx. Each retroview run starts
# the program on a folder holding only that picture, opens it from the list with Enter, waits
# until the picture stands still, leaves it with a key and ends with Esc: program start-up, the
# list, the display and the way back are all counted, as pcxtoppm's start-up and decode are.
# The headless host runs on its virtual clock, so the waits cost no real time.
set -eu

runs=5
build=""
while getopts "n:b:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-b BUILD_DIR] [FILE ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
[ -n "$build" ] || build="$repo/build"
viewer="$build/src/retroview"
maker="$build/tools/retroview-make-demo"
for tool in "$viewer" "$maker"; do
  [ -x "$tool" ] || { echo "$0: $tool not found: build first (make build)" >&2; exit 1; }
done
command -v pcxtoppm >/dev/null || { echo "$0: pcxtoppm not found (Debian package netpbm)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

if [ $# -eq 0 ]; then
  "$maker" "$scratch/demo" >/dev/null
  set -- "$scratch/demo/PICTURES/SUNSET.PCX" "$scratch/demo/PICTURES/TITLE.P18" \
    "$scratch/demo/PICTURES/CITY.P16" "$scratch/demo/PICTURES/RINGS.P41" "$scratch/demo/PICTURES/MOIRE.P6"
  corpus="$repo/../shared/corpus/pcx"
  for f in ALLEGRO.PCX MYSHA.PCX DEMOMAP.PCX CGABW.PCX CGAFSD.PCX; do
    [ -f "$corpus/$f" ] && set -- "$@" "$corpus/$f"
  done
fi

cat > "$scratch/script" <<'SCRIPT'
key Enter
until-idle 20000
key Space
until-mode 3 20000
key Esc
SCRIPT

now_ns() { date +%s%N; }

# Mean wall time in microseconds of running "$@" $runs times.
time_runs() {
  start=$(now_ns)
  i=0
  while [ $i -lt "$runs" ]; do
    "$@" >/dev/null 2>&1 || { echo "$0: failed: $*" >&2; exit 1; }
    i=$((i + 1))
  done
  end=$(now_ns)
  echo $(((end - start) / 1000 / runs))
}

printf '%-14s %10s %12s %12s %8s\n' file bytes retroview_us pcxtoppm_us ratio
total_r=0
total_p=0
for file in "$@"; do
  name=$(basename "$file")
  # One folder per picture: the list then holds that picture only, and Enter opens it. The
  # copy is writable, since a read-only file cannot be opened with the viewer's access mode.
  dir="$scratch/root-$name"
  mkdir -p "$dir"
  cp "$file" "$dir/$name"
  chmod u+w "$dir/$name"
  r=$(time_runs "$viewer" --host headless --root "$dir" --script "$scratch/script" "$dir")
  p=$(time_runs pcxtoppm "$file")
  total_r=$((total_r + r))
  total_p=$((total_p + p))
  printf '%-14s %10s %12s %12s %8s\n' "$name" "$(wc -c < "$file")" "$r" "$p" \
    "$(awk -v a="$r" -v b="$p" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
printf '%-14s %10s %12s %12s %8s\n' all "" "$total_r" "$total_p" \
  "$(awk -v a="$total_r" -v b="$total_p" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
