#!/usr/bin/env bash
# A whole tree at once: retroview --export-tree against what a user would write without it, in
# one run on the same machine.
#
#   bench/export_tree_vs_parallel.sh [-r ROUNDS] [-n FILES] [-b BUILD_DIR]
#
# 1. The demo folder and the corpus together, --jobs = the processors, against a shell loop
#    under GNU parallel with as many jobs: ffmpeg (GIF with palettegen and paletteuse) for every
#    animation, pcxtoppm | pnmtopng for every picture. Goal: at least 5 times faster.
# 2. A tree of FILES (default 2000) generated files (pictures and short animations in nested
#    folders): --jobs 8 against --jobs 1. Goal: at least 6 times the throughput.
# 3. Memory: the largest resident size of one worker, the export of the largest file of the
#    tree as its own process (a worker is that export, forked from a parent that holds only the
#    list of files), and of the parent alone. Goal: under 20 MB a worker.
#
# Each round runs every contender once, interleaved, into a fresh folder; the median time of
# the rounds is reported with the lowest and highest. --force is not needed: every output
# folder starts empty.
set -euo pipefail

rounds=3
generated=2000
build=""
while getopts "r:n:b:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    n) generated=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-r ROUNDS] [-n FILES] [-b BUILD_DIR]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

. "$(dirname "$0")/bench_lib.sh"
maker="$build/tools/retroview-make-demo"
need_built "$viewer" "$maker"
need_tools ffmpeg pcxtoppm pnmtopng parallel python3 /usr/bin/time

make_scratch
cores=$(nproc)

tree="$scratch/tree"
"$maker" "$tree/demo" >/dev/null
[ -d "$repo/../shared/corpus" ] && cp -r "$repo/../shared/corpus" "$tree/corpus"

# time_ms COMMAND...: the wall time of one run, in ms.
time_ms() {
  local start end
  start=$(now_ns)
  "$@" >/dev/null 2>&1 || true
  end=$(now_ns)
  echo $(((end - start) / 1000000))
}

# The user's loop: one job a file, the output beside the same relative path.
by_hand() {
  local out=$1
  (cd "$tree" && find . -type f \( -iname '*.fli' -o -iname '*.pcx' \) -print0) |
    parallel -0 -j "$cores" --no-notice '
      f={}; o='"$out"'/${f%.*}; mkdir -p "$(dirname "$o")"
      case "$f" in
        *.[Ff][Ll][Ii]) ffmpeg -v quiet -y -i '"$tree"'/"$f" -filter_complex "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse" "$o.gif" ;;
        *) pcxtoppm '"$tree"'/"$f" 2>/dev/null | pnmtopng > "$o.png" 2>/dev/null ;;
      esac || true'
}

summary() {  # NAME FILE: median (lowest to highest) of the times in FILE
  printf "  %-34s %7s ms  (%s to %s)\n" "$1" "$(median < "$2")" "$(sort -g "$2" | head -1)" "$(sort -g "$2" | tail -1)"
}

echo "1. demo folder and corpus, $(find "$tree" -type f | wc -l) files, $cores jobs, $rounds rounds"
for ((r = 0; r < rounds; r++)); do
  rm -rf "$scratch/a" "$scratch/b"
  time_ms "$viewer" --export-tree "$scratch/a" --jobs "$cores" "$tree" >> "$scratch/tree.ms"
  time_ms by_hand "$scratch/b" >> "$scratch/hand.ms"
done
summary "retroview --export-tree" "$scratch/tree.ms"
summary "ffmpeg / pcxtoppm under parallel" "$scratch/hand.ms"
awk -v a="$(median < "$scratch/tree.ms")" -v b="$(median < "$scratch/hand.ms")" \
  'BEGIN { printf "  retroview is %.1f times as fast (goal: 5)\n", b / (a > 0 ? a : 1) }'

gen="$scratch/generated"
python3 - "$gen" "$generated" <<'PY'
import os, struct, sys
root, count = sys.argv[1], int(sys.argv[2])

def pcx(w, h, seed):
    head = bytearray(128)
    struct.pack_into("<BBBBHHHHHH", head, 0, 10, 5, 1, 8, 0, 0, w - 1, h - 1, 72, 72)
    head[65] = 1
    struct.pack_into("<HH", head, 66, w, 1)
    body = bytearray()
    for y in range(h):
        for x in range(w):
            v = (x // 8 + y // 8 + seed) & 0xFF
            if v >= 0xC0:
                body.append(0xC1)
            body.append(v)
    pal = bytes([12]) + bytes((i * 7 + seed) & 0xFF for i in range(768))
    return bytes(head) + bytes(body) + pal

def fli(frames, seed):
    def chunk(kind, data):
        return struct.pack("<IH", 6 + len(data), kind) + data
    colour = struct.pack("<HBB", 1, 0, 0) + bytes((i + seed) & 63 for i in range(768))
    out = bytearray()
    for f in range(frames + 1):
        line = bytes(((x + f * 4 + seed) // 16) & 0xFF for x in range(320))
        brun = bytearray()
        for y in range(200):
            brun.append(3)
            for i in range(3):
                part = line[i * 106:(i + 1) * 106 if i < 2 else 320]
                brun += struct.pack("<b", -len(part)) + part
        chunks = ([chunk(11, colour)] if f == 0 else []) + [chunk(15, bytes(brun))]
        body = b"".join(chunks)
        out += struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body
    head = bytearray(128)
    struct.pack_into("<IHHHHHHH", head, 0, 128 + len(out), 0xAF11, frames, 320, 200, 8, 0, 5)
    return bytes(head) + bytes(out)

for i in range(count):
    folder = os.path.join(root, "d%02d" % (i % 40), "e%d" % (i % 3))
    os.makedirs(folder, exist_ok=True)
    if i % 10 == 0:
        data, name = fli(4 + i % 5, i), "A%04d.FLI" % i
    else:
        data, name = pcx(64 + (i % 7) * 32, 40 + (i % 5) * 30, i), "P%04d.PCX" % i
    open(os.path.join(folder, name), "wb").write(data)
PY

echo "2. $generated generated files, $rounds rounds"
for ((r = 0; r < rounds; r++)); do
  rm -rf "$scratch/g1" "$scratch/g8"
  time_ms "$viewer" --export-tree "$scratch/g1" --jobs 1 "$gen" >> "$scratch/g1.ms"
  time_ms "$viewer" --export-tree "$scratch/g8" --jobs 8 "$gen" >> "$scratch/g8.ms"
done
summary "--jobs 1" "$scratch/g1.ms"
summary "--jobs 8" "$scratch/g8.ms"
awk -v a="$(median < "$scratch/g8.ms")" -v b="$(median < "$scratch/g1.ms")" \
  'BEGIN { printf "  --jobs 8 has %.1f times the throughput of --jobs 1 (goal: 6)\n", b / (a > 0 ? a : 1) }'

echo "3. memory"
# mb KB: kilobytes as megabytes.
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
for kind in fli pcx; do
  largest=$(find "$tree" "$gen" -type f -iname "*.$kind" -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
  [ -n "$largest" ] || continue
  out="$scratch/m.$([ $kind = fli ] && echo gif || echo png)"
  worker_kb=$(/usr/bin/time -f %M "$viewer" --export "$out" "$largest" 2>&1 >/dev/null | tail -1)
  echo "  one worker, the largest $kind ($(basename "$largest"), $(stat -c %s "$largest") bytes): $(mb "$worker_kb") MB (goal: under 20)"
done
rm -rf "$scratch/m"
whole_kb=$(/usr/bin/time -f %M "$viewer" --export-tree "$scratch/m" --jobs "$cores" "$tree" 2>&1 >/dev/null | tail -1)
echo "  the largest process of a whole run of the demo folder and corpus: $(mb "$whole_kb") MB"
