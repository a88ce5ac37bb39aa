#!/bin/bash
# Processor time the real-clock hosts cost, and how soon they show the file list, each figure
# beside its goal: per second of a 70 frames-a-second animation (under 100 ms/s, a tenth of one
# core) and per second of an idle file list (under 10 ms/s), for the window host (under Xvfb)
# and the terminal host (under tmux); the time from start to the first shown list (under
# 100 ms); and, from bench/host_wait_bench when it is built, a program on the real clock that
# only tests for a key, or only waits for the retrace, while nothing happens (under 10 ms/s).
#
#   bench/host_cpu.sh [-b BUILD_DIR] [-s SECONDS] [-H window|terminal|both] [-r REFERENCE_VIEWER]
#
# The terminal host is measured with block symbols (in 24-bit, 256 and 16 colours) and with every
# image protocol forced (kitty, iterm, sixel) on a 1280 x 960 picture; -r names another build's
# retroview (one that drew half blocks, say) measured the same way beside it.
#
# The demo folder is made afresh by retroview-make-demo; the animation is its ANIM/TURBO.FLI,
# whose speed 0 shows a frame at every vertical retrace (70 a second). Each run starts the viewer
# in ANIM, waits for the list, measures SECONDS of the idle list, chooses the last entry (End,
# Enter: TURBO.FLI), measures SECONDS of playback, stops it with a key and leaves with Esc.
#
# Processor time is user + system time of the retroview process from /proc/PID/stat (what
# getrusage reports), read before and after each phase; the figure is milliseconds of processor
# time per second of wall time (10 ms/s = 1 per cent of one core). The terminal figures count
# retroview only, not tmux drawing the output. Start to first list: the terminal host until the
# list's frame is in the pane; the window host until its window is mapped, which it is at its
# first picture, the list (with xev the moment is seen as it happens; without it, by polling).
set -eu

build=""
reference=""
seconds=10
which_hosts=both
while getopts "b:s:H:r:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    r) reference=$OPTARG ;;
    s) seconds=$OPTARG ;;
    H) which_hosts=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-s SECONDS] [-H window|terminal|both] [-r REFERENCE_VIEWER]" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "$build" ]; then
  for candidate in "$here/build" "$here"/build-*; do
    if [ -x "$candidate/src/retroview" ] && [ -x "$candidate/tools/retroview-make-demo" ]; then
      build=$candidate
      break
    fi
  done
fi
[ -d "$build" ] || { echo "host_cpu: no build directory; build first (or give -b BUILD_DIR)" >&2; exit 2; }
build=$(cd "$build" && pwd)
viewer="$build/src/retroview"
make_demo="$build/tools/retroview-make-demo"
for tool in "$viewer" "$make_demo"; do
  [ -x "$tool" ] || { echo "host_cpu: $tool is missing; build first (or give -b BUILD_DIR)" >&2; exit 2; }
done

work=$(mktemp -d)
session="retroview-bench-$$"
xvfb_pid=""
xev_pid=""
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  [ -n "$xev_pid" ] && kill "$xev_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Interrupted, the script still takes its tmux session and Xvfb with it.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
"$make_demo" "$work/demo" >/dev/null
anim="$work/demo/ANIM"

# Bash 5 tells the time without starting a process.
if [ -n "${EPOCHREALTIME:-}" ]; then
  now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $(( t / 1000 )); }
else
  now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
fi
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ticks_per_second=$(getconf CLK_TCK)

# Processor milliseconds per wall second of retroview over the next $seconds.
measure() {
  local pid=$1 before after start end
  before=$(cpu_ticks "$pid")
  start=$(now_ms)
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  end=$(now_ms)
  echo $(( (after - before) * 1000 * 1000 / ticks_per_second / (end - start) ))
}

wait_for() {  # wait_for SECONDS COMMAND...: until COMMAND succeeds
  local limit=$(( $(now_ms) + $1 * 1000 ))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$limit" ] || return 1
    sleep 0.01
  done
}

failed_goals=0
goal() {  # goal HOST WHAT FIGURE UNIT LIMIT: one line, the figure beside its goal
  local verdict=met
  [ "$3" -lt "$5" ] || { verdict="NOT MET"; failed_goals=$(( failed_goals + 1 )); }
  printf '%-9s %-26s %6s %-5s goal under %4s %-5s %s\n' "$1" "$2" "$3" "$4" "$5" "$4" "$verdict"
}

report() {  # report HOST START_MS IDLE PLAYING [PLAYING_GOAL]
  goal "$1" "start to first list" "$2" ms 100
  goal "$1" "idle list" "$3" ms/s 10
  goal "$1" "70 fps playback" "$4" ms/s "${5:-100}"
}

pane_has() { tmux capture-pane -t "$session" -p | grep -q "$1"; }

# run_terminal LABEL VIEWER COLS ROWS PLAYING_GOAL [GRAPHICS] [COLOURS]: one terminal run in a tmux
# pane of COLS x ROWS, with --terminal-graphics GRAPHICS when given, in 24-bit colour or, with
# COLOURS 256 or 16, in the terminal's palette (no COLORTERM; for 16 a TERM that says so).
run_terminal() {
  command -v tmux >/dev/null || { echo "host_cpu: tmux is missing" >&2; return 1; }
  local label=$1 program=$2 cols=$3 rows=$4 playing_goal=$5 graphics=${6:-} colours=${7:-truecolor}
  local start pid first idle playing
  local graphics_option="" colour_env="env COLORTERM=truecolor"
  [ -n "$graphics" ] && graphics_option="--terminal-graphics $graphics"
  case $colours in
    256) colour_env="env -u COLORTERM" ;;
    16) colour_env="env -u COLORTERM TERM=xterm-16color" ;;
  esac
  start=$(now_ms)
  tmux new-session -d -s "$session" -x "$cols" -y "$rows" \
    "cd '$anim' && exec $colour_env '$program' --host terminal $graphics_option"
  wait_for 20 pane_has '╔' || { echo "host_cpu: the terminal host showed no list" >&2; return 1; }
  first=$(( $(now_ms) - start ))
  pid=$(tmux list-panes -t "$session" -F '#{pane_pid}')
  idle=$(measure "$pid")
  tmux send-keys -t "$session" End
  sleep 0.2
  tmux send-keys -t "$session" Enter
  wait_for 10 sh -c "! tmux capture-pane -t '$session' -p | grep -q '╔'" ||
    { echo "host_cpu: the animation did not start" >&2; return 1; }
  playing=$(measure "$pid")
  tmux send-keys -t "$session" Space
  wait_for 10 pane_has '╔' || true
  tmux send-keys -t "$session" Escape
  wait_for 10 sh -c "! kill -0 $pid 2>/dev/null" || true
  tmux kill-session -t "$session" 2>/dev/null || true
  report "$label" "$first" "$idle" "$playing" "$playing_goal"
}

# The terminal host as tmux has it (block symbols, 120 x 40) in 24-bit, 256 and 16 colours, the
# half blocks of a reference build given with -r beside it, then every image protocol forced on a
# 1280 x 960 picture: a pane of 128 x 49 cells, which tmux gives no size in pixels, so that the
# host takes its 10 x 20 cell (sixel keeps off the bottom row). tmux drops the images; what they
# cost retroview is counted. Goal for the images: under a quarter of one core while playing.
run_terminals() {
  run_terminal terminal "$viewer" 120 40 100
  run_terminal term-256 "$viewer" 120 40 100 "" 256
  run_terminal term-16 "$viewer" 120 40 100 "" 16
  [ -n "$reference" ] && run_terminal reference "$reference" 120 40 100
  local protocol
  for protocol in kitty iterm sixel; do
    run_terminal "$protocol" "$viewer" 128 49 250 "$protocol"
  done
}

free_display() {
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$(( n + 1 )); done
  echo ":$n"
}

run_window() {
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "host_cpu: Xvfb and xdotool are needed for the window host" >&2; return 1; }
  local display start pid first idle playing
  display=$(free_display)
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  wait_for 10 sh -c "DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1" ||
    { echo "host_cpu: Xvfb did not start" >&2; return 1; }
  local watching=""
  if command -v xev >/dev/null; then
    # xev reports every window mapped on the screen as it happens.
    mkfifo "$work/maps"
    stdbuf -oL xev -display "$display" -root -event substructure >"$work/maps" 2>/dev/null &
    xev_pid=$!
    exec 3<"$work/maps"
    watching=yes
    sleep 0.2
  fi
  start=$(now_ms)
  (cd "$anim" && DISPLAY=$display SDL_AUDIODRIVER=dummy exec "$viewer" --host window >/dev/null 2>&1) &
  pid=$!
  if [ -n "$watching" ]; then
    local line mapped=""
    while read -r -t 20 line <&3; do
      case $line in MapNotify*) mapped=yes; break ;; esac
    done
    [ -n "$mapped" ] || { echo "host_cpu: the window host opened no window" >&2; return 1; }
    first=$(( $(now_ms) - start ))
    exec 3<&-
    kill "$xev_pid" 2>/dev/null || true
    xev_pid=""
  else
    wait_for 20 sh -c "DISPLAY=$display xdotool search --onlyvisible --name '^retroview' >/dev/null 2>&1" ||
      { echo "host_cpu: the window host opened no window" >&2; return 1; }
    first=$(( $(now_ms) - start ))
  fi
  sleep 0.5  # past the start and the redraw after the window's first exposure
  idle=$(measure "$pid")
  DISPLAY=$display xdotool key End
  sleep 0.2
  DISPLAY=$display xdotool key Return
  sleep 1
  playing=$(measure "$pid")
  DISPLAY=$display xdotool key space
  sleep 0.5
  DISPLAY=$display xdotool key Escape
  wait_for 10 sh -c "! kill -0 $pid 2>/dev/null" || kill "$pid" 2>/dev/null || true
  report window "$first" "$idle" "$playing"
  window_display=$display  # kept for the waiting-program figures
}

# A program that only tests for a key, or only waits for the retrace, on the real clock: the
# processor time host_wait_bench counts, as ms/s, and the retraces its waits missed.
run_waits() {  # run_waits DISPLAY (empty: no window)
  local bench="$build/bench/host_wait_bench"
  [ -x "$bench" ] || { echo "(build bench/host_wait_bench for the waiting-program figures)"; return 0; }
  local filter=.
  case $which_hosts in
    window) filter=Window ;;
    terminal) filter=Terminal ;;
  esac
  DISPLAY=$1 "$bench" --benchmark_filter="$filter" 2>/dev/null | awk '$1 ~ /Loop/ { print }' >"$work/waits"
  local name host loop cpu missed
  while read -r name _ _ cpu _ _ rest; do
    host=$(echo "${name%%/*}" | tr 'A-Z' 'a-z')
    loop=${name#*/}
    loop=${loop%%/*}
    missed=$(echo "$rest" | sed -n 's/.*missed=\([0-9]*\).*/\1/p')
    case $loop in
      KeyTestLoop) goal "$host" "key test loop" "$(printf '%.0f' "$cpu")" ms/s 10 ;;
      RetraceLoop) goal "$host" "retrace wait loop" "$(printf '%.0f' "$cpu")" ms/s 10
                   echo "          (retraces missed in $(( 3 * 70 )): ${missed:-?})" ;;
    esac
  done <"$work/waits"
}

window_display=""
case $which_hosts in
  window) run_window ;;
  terminal) run_terminals ;;
  both) run_window; run_terminals ;;
  *) echo "host_cpu: -H takes window, terminal or both" >&2; exit 2 ;;
esac
run_waits "$window_display"
[ "$failed_goals" -eq 0 ] || echo "host_cpu: $failed_goals goal(s) not met"

