# Shared by the comparison scripts of bench/, sourced once their options are read: where the
# repository and the build are, and the checks that the programs they compare are there.
bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
[ -n "${build:-}" ] || build="$repo/build"
viewer="$build/src/retroview"

# need_built PROGRAM...: ends the script when a program of the build is missing.
need_built() {
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "$0: $tool not found: build first (make build)" >&2; exit 1; }
  done
}

# need_tools NAME...: ends the script when a tool of the bench packages is missing.
need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$0: $tool not found (scripts/install-deps.sh bench)" >&2; exit 1; }
  done
}

# make_scratch: a new folder in $scratch, removed when the script ends or is stopped.
make_scratch() {
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT INT TERM
}

now_ns() { date +%s%N; }

# word_at FILE OFFSET: the little-endian 16-bit word at OFFSET of FILE.
word_at() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }

# is_fli FILE: whether FILE carries the FLI magic (AF11h) in its header.
is_fli() { [ "$(word_at "$1" 4)" = 44817 ]; }

# median: the median of the numbers on stdin, one a line, in any order.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# make_fli_variant SOURCE DEST SPEED FRAMES: a copy of an FLI file with its Speed (empty: as it
# is) and, with FRAMES 1, only its first frame and an empty ring frame: the file a program's
# start-up is timed on.
make_fli_variant() {
  python3 - "$@" <<'PY'
import struct, sys
source, dest, speed, frames = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
data = bytearray(open(source, "rb").read())
if speed:
    struct.pack_into("<H", data, 16, int(speed))
if frames == "1":
    first = struct.unpack_from("<I", data, 128)[0]
    ring = struct.pack("<IHH8x", 16, 0xF1FA, 0)
    data = data[:128 + first] + ring
    struct.pack_into("<I", data, 0, len(data))
    struct.pack_into("<H", data, 6, 1)
open(dest, "wb").write(data)
PY
}

# timed_run COMMAND...: runs COMMAND with its output dropped; prints its wall time and its
# processor time (user + system of every thread), both in ns, or fails with its status.
timed_run() {
  python3 -c '
import resource, subprocess, sys, time
start = time.perf_counter_ns()
status = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.perf_counter_ns() - start
used = resource.getrusage(resource.RUSAGE_CHILDREN)
print(wall, round((used.ru_utime + used.ru_stime) * 1e9))
sys.exit(status)
' "$@"
}

# The player's count of the frames it showed goes into the trace only when this asks for it.
export RETROVIEW_TRACE_COUNTS=1

# played_in_trace TRACE: the frames an animation showed, by the player's own count (the
# "frames" event at its end, which leaves out frame 1) and frame 1; 0 without one.
played_in_trace() {
  local played
  played=$(grep '"ev":"frames"' "$1" | tail -n 1 | sed 's/.*"played":\([0-9]*\).*/\1/')
  echo $(( ${played:--1} + 1 ))
}
