#!/usr/bin/env bash
# Runs the fuzz targets side by side, each for the given time, and keeps every input that
# crashed, leaked or timed out.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     (default: 600 seconds, every target)
#
# Environment: FUZZBUILD (default build-fuzz), WORKERS (processes per target, default 1),
# SHARED (the shared folder with corpus/, default ../shared), NO_BUILD=1 to skip `make fuzz`.
#
# Seeds are made afresh for every run; what a run learns stays in $FUZZBUILD/corpus so the
# next run goes on from there; logs go to $FUZZBUILD/logs. Inputs that broke a target land in
# fuzz/crashes/<target>/ (not committed: a small one that shows a fault belongs in
# tests/malformed/ with its test).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
build=${FUZZBUILD:-$repo/build-fuzz}
shared=${SHARED:-$repo/../shared}
workers=${WORKERS:-1}

if [ "${NO_BUILD:-0}" != 1 ]; then
  make -C "$repo" fuzz >/dev/null
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/*_fuzz; do targets+=("$(basename "$exe")"); done
fi

# Largest input per target: whole small files, and enough of a frame or picture to matter.
max_len() {
  case "$1" in
    dos_names_fuzz | dos_drive_fuzz) echo 4096 ;;
    fli_chunks_fuzz) echo 65539 ;;
    *) echo 131072 ;;
  esac
}

# Seeds of this run only, so that runs of different targets can go side by side.
mkdir -p "$build/logs"
seed_root=$(mktemp -d "$build/seeds.XXXXXX")
trap 'rm -rf "$seed_root"' EXIT
"$build/fuzz/fuzz_make_seeds" "$seed_root" "$shared/corpus" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

pids=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  crashes="$repo/fuzz/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  seeds=()
  [ -d "$seed_root/$target" ] && seeds=("$seed_root/$target")
  fork=()
  [ "$workers" -gt 1 ] && fork=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  (
    cd "$build"
    "$build/fuzz/$target" "$corpus" "${seeds[@]}" "${fork[@]}" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
      -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" \
      >"$build/logs/$target.log" 2>&1
  ) &
  pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done

for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)
  # A forked run has no final stats of its own; its last status line has the total.
  [ -n "$execs" ] || execs=$(grep -o '^#[0-9]*' "$log" | tr -d '#' | tail -n 1 || true)
  found=$(find "$repo/fuzz/crashes/$target" -type f | wc -l)
  echo "$target: ${execs:-?} runs, $found kept input(s) in fuzz/crashes/$target"
  [ "$found" -eq 0 ] || status=1
done
exit $status
