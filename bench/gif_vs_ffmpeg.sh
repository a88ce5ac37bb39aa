#!/usr/bin/env bash
# Animations to GIF: retroview's --export against ffmpeg's own conversion (ffmpeg -i F.FLI
# F.gif) and against ffmpeg's best GIFs, a palette made for the whole animation first
# (palettegen, then paletteuse), on the same files in one run: time, file size, whether every
# frame is exact and how long the GIF plays.
#
#   bench/gif_vs_ffmpeg.sh [-r ROUNDS] [-n FRAMES] [-b BUILD_DIR] [FILE.FLI ...]
#
# Without files it takes every FLI of ../shared/corpus/fli and a generated animation of FRAMES
# frames (default 2000) of 320 x 200, full pictures of moving bars.
#
# Honest figures:
# - Start-up is taken out, as in fli_vs_ffmpeg.sh: each program also converts a 1-frame file
#   made from the same file (its header and first frame), and the net time of a round is the
#   time on the file less the time on its 1-frame copy.
# - Runs interleave: every round runs both programs on every file and its 1-frame copy once, so
#   a busy machine slows both alike; the median net time over the rounds is reported, with the
#   lowest and highest.
# - All write a GIF file from the same copy of the animation; ffmpeg as it is run by hand
#   (its defaults: the file's palette kept, its own threads) and with
#   -filter_complex "split[a][b];[a]palettegen[p];[b][p]paletteuse" (the "pg" columns);
#   retroview in one thread.
# - "exact" decodes each GIF again with ffmpeg, picture by picture, and holds the pictures
#   against the frames ffmpeg decodes from the FLI itself (in the DAC's 6 bits a colour, which
#   both widen to 8 bits in their own way), pictures that repeat the one before run together:
#   retroview's must be frames 1 to N (its loop brings back frame 1), ffmpeg's frames 1 to N + 1.
# - "play ms" adds up the GIF's delays; "pass ms" is what the header's speed asks of one pass
#   on a PC: N delays of Speed steps of 65 x 256 timer clocks (1193182 a second).
set -euo pipefail

rounds=5
generated=2000
build=""
while getopts "r:n:b:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    n) generated=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-r ROUNDS] [-n FRAMES] [-b BUILD_DIR] [FILE ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

. "$(dirname "$0")/bench_lib.sh"
need_built "$viewer"
need_tools ffmpeg python3

make_scratch

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  files=("$repo"/../shared/corpus/fli/*.FLI)
  python3 - "$scratch/LONG.FLI" "$generated" <<'PY'
import struct, sys
path, count = sys.argv[1], int(sys.argv[2])
W, H = 320, 200

def runs(line):
    out, packets, x = bytearray(), 0, 0
    while x < len(line):
        n = 1
        while x + n < len(line) and line[x + n] == line[x] and n < 127:
            n += 1
        out += bytes([n, line[x]]); packets += 1; x += n
    return bytes([packets & 0xFF]) + out

def picture(f):
    data = bytearray()
    for y in range(H):
        bg = (y // 4 + f) % 192
        bar = 192 + (f * 3 + y // 25) % 64
        x = (f * 4 + y) % (W - 40)
        data += runs(bytes([bg]) * x + bytes([bar]) * 40 + bytes([bg]) * (W - 40 - x))
    return bytes(data)

def chunk(kind, data):
    if len(data) % 2: data += b"\0"
    return struct.pack("<IH", 6 + len(data), kind) + data

def frame(chunks):
    body = b"".join(chunks)
    return struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body

colours = bytearray()
for i in range(256):
    colours += bytes([(i * 5) % 64, (i * 3) % 64, 63 - i % 64])
frames = [frame([chunk(11, struct.pack("<HBB", 1, 0, 0) + colours), chunk(15, picture(0))])]
frames += [frame([chunk(15, picture(f))]) for f in range(1, count)]
frames.append(frame([chunk(15, picture(0))]))  # the ring frame: frame 1 again
body = b"".join(frames)
header = struct.pack("<IHHHHHHH", 128 + len(body), 0xAF11, count, W, H, 8, 0, 2).ljust(128, b"\0")
open(path, "wb").write(header + body)
PY
  files+=("$scratch/LONG.FLI")
fi

# The pictures of a file as ffmpeg decodes it, every one it gives (no frame dropped or doubled
# for a frame rate), one SHA-256 of its 6-bit colours a line.
pictures_of() {
  ffmpeg -v error -i "$1" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - | python3 -c '
import hashlib, sys
size = int(sys.argv[1]) * int(sys.argv[2]) * 3
while True:
    picture = sys.stdin.buffer.read(size)
    if len(picture) < size: break
    print(hashlib.sha256(bytes(b >> 2 for b in picture)).hexdigest())
' "$2" "$3"
}

# The delays of a GIF added up, in ms.
play_ms() {
  python3 - "$1" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
at = 13 + (3 << ((d[10] & 7) + 1) if d[10] & 0x80 else 0)
total = 0
def skip_blocks(at):
    while d[at]: at += d[at] + 1
    return at + 1
while at < len(d) and d[at] != 0x3B:
    if d[at] == 0x21:
        if d[at + 1] == 0xF9: total += d[at + 4] | d[at + 5] << 8
        at = skip_blocks(at + 2)
    elif d[at] == 0x2C:
        flags = d[at + 9]
        at += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
        at = skip_blocks(at + 1)
    else:
        break
print(total * 10)
PY
}

names=()
for file in "${files[@]}"; do
  name=$(basename "$file")
  if ! is_fli "$file"; then
    echo "$name: not an FLI file, skipped" >&2
    continue
  fi
  mkdir -p "$scratch/$name.d/one"
  cp "$file" "$scratch/$name.d/$name"
  make_fli_variant "$file" "$scratch/$name.d/one/$name" "" 1
  # The program opens its files for reading and writing.
  chmod u+w "$scratch/$name.d/$name" "$scratch/$name.d/one/$name"
  names+=("$name")
done

# retroview_ns FILE GIF, ffmpeg_ns FILE GIF: one conversion; its wall time in ns on stdout.
retroview_ns() {
  local start
  start=$(now_ns)
  "$viewer" --export "$2" "$1" >/dev/null 2>&1 || { echo "$0: retroview failed on $1" >&2; exit 1; }
  echo $(($(now_ns) - start))
}
ffmpeg_ns() {
  local start
  start=$(now_ns)
  ffmpeg -v error -y -i "$1" "$2" >/dev/null 2>&1 || { echo "$0: ffmpeg failed on $1" >&2; exit 1; }
  echo $(($(now_ns) - start))
}
palettegen_ns() {
  local start
  start=$(now_ns)
  ffmpeg -v error -y -i "$1" -filter_complex "split[a][b];[a]palettegen[p];[b][p]paletteuse" "$2" >/dev/null 2>&1 ||
    { echo "$0: ffmpeg (palettegen) failed on $1" >&2; exit 1; }
  echo $(($(now_ns) - start))
}

for ((round = 1; round <= rounds; ++round)); do
  for name in "${names[@]}"; do
    dir="$scratch/$name.d"
    full=$(retroview_ns "$dir/$name" "$dir/r.gif")
    one=$(retroview_ns "$dir/one/$name" "$dir/one/r.gif")
    echo $((full - one)) >> "$dir/r.times"
    full=$(ffmpeg_ns "$dir/$name" "$dir/f.gif")
    one=$(ffmpeg_ns "$dir/one/$name" "$dir/one/f.gif")
    echo $((full - one)) >> "$dir/f.times"
    full=$(palettegen_ns "$dir/$name" "$dir/p.gif")
    one=$(palettegen_ns "$dir/one/$name" "$dir/one/p.gif")
    echo $((full - one)) >> "$dir/p.times"
  done
done

ms() { awk '{ printf "%.1f", $1 / 1e6 }'; }
range() { sort -g "$1" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.1f-%.1f", lo / 1e6, hi / 1e6 }'; }

printf '%-14s %6s %20s %20s %6s %20s %6s %10s %10s %10s %5s %5s %5s %8s %8s %8s %8s\n' file frames 'retroview net ms' \
  'ffmpeg net ms' ratio 'pg net ms' 'pg r' 'r bytes' 'f bytes' 'pg bytes' 'r ok' 'f ok' 'pg ok' 'pass ms' 'r play' \
  'f play' 'pg play'
for name in "${names[@]}"; do
  dir="$scratch/$name.d"
  fli="$dir/$name"
  frames=$(word_at "$fli" 6)
  width=$(word_at "$fli" 8)
  height=$(word_at "$fli" 10)
  speed=$(word_at "$fli" 16)
  pictures_of "$fli" "$width" "$height" > "$dir/frames"
  uniq "$dir/frames" > "$dir/all"
  head -n "$frames" "$dir/frames" | uniq > "$dir/pass"  # frames 1 to N: the ring frame is the loop
  pictures_of "$dir/r.gif" "$width" "$height" | uniq > "$dir/r.pictures"
  pictures_of "$dir/f.gif" "$width" "$height" | uniq > "$dir/f.pictures"
  r_ok=no; cmp -s "$dir/r.pictures" "$dir/pass" && r_ok=yes
  f_ok=no; cmp -s "$dir/f.pictures" "$dir/all" && f_ok=yes
  pictures_of "$dir/p.gif" "$width" "$height" | uniq > "$dir/p.pictures"
  p_ok=no; cmp -s "$dir/p.pictures" "$dir/all" && p_ok=yes
  r_med=$(median < "$dir/r.times")
  f_med=$(median < "$dir/f.times")
  p_med=$(median < "$dir/p.times")
  pass=$(awk -v n="$frames" -v s="$speed" 'BEGIN { printf "%d", n * s * 65 * 256 * 1000 / 1193182 }')
  printf '%-14s %6d %8s (%s) %8s (%s) %6.2f %8s (%s) %6.2f %10d %10d %10d %5s %5s %5s %8s %8s %8s %8s\n' "$name" \
    "$frames" "$(echo "$r_med" | ms)" "$(range "$dir/r.times")" "$(echo "$f_med" | ms)" "$(range "$dir/f.times")" \
    "$(awk -v r="$r_med" -v f="$f_med" 'BEGIN { print (r > 0 ? f / r : 0) }')" \
    "$(echo "$p_med" | ms)" "$(range "$dir/p.times")" \
    "$(awk -v r="$r_med" -v f="$p_med" 'BEGIN { print (r > 0 ? f / r : 0) }')" \
    "$(stat -c %s "$dir/r.gif")" "$(stat -c %s "$dir/f.gif")" "$(stat -c %s "$dir/p.gif")" "$r_ok" "$f_ok" "$p_ok" \
    "$pass" "$(play_ms "$dir/r.gif")" "$(play_ms "$dir/f.gif")" "$(play_ms "$dir/p.gif")"
done
echo "net ms: time on the file less time on its 1-frame copy; ratio, pg r: ffmpeg's net time over retroview's,"
echo "plain and with palettegen/paletteuse (above 1: retroview is faster)"
