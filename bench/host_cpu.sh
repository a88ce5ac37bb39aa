#!/bin/bash
# Processor time the real-clock hosts cost: per second of a 70 frames-a-second animation and
# per second of an idle file list, for the window host (under Xvfb) and the terminal host (under
# tmux), and the time from start to the first list.
#
#   bench/host_cpu.sh [-b BUILD_DIR] [-s SECONDS] [-H window|terminal|both]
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
# list's frame is in the pane; the window host until its window is mapped (Xvfb gives no cheap
# way to read the window back).
set -eu

build=""
seconds=10
which_hosts=both
while getopts "b:s:H:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    s) seconds=$OPTARG ;;
    H) which_hosts=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-s SECONDS] [-H window|terminal|both]" >&2; exit 2 ;;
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
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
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

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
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

report() {  # report HOST START_MS IDLE PLAYING
  printf '%-9s start to first list %5d ms   idle list %4d ms/s   70 fps playback %4d ms/s\n' "$@"
}

pane_has() { tmux capture-pane -t "$session" -p | grep -q "$1"; }

run_terminal() {
  command -v tmux >/dev/null || { echo "host_cpu: tmux is missing" >&2; return 1; }
  local start pid first idle playing
  start=$(now_ms)
  tmux new-session -d -s "$session" -x 120 -y 40 \
    "cd '$anim' && COLORTERM=truecolor exec '$viewer' --host terminal"
  wait_for 20 pane_has '╔' || { echo "host_cpu: the terminal host showed no list" >&2; return 1; }
  first=$(( $(now_ms) - start ))
  pid=$(tmux list-panes -t "$session" -F '#{pane_pid}')
  idle=$(measure "$pid")
  tmux send-keys -t "$session" End
  sleep 0.2
  tmux send-keys -t "$session" Enter
  wait_for 10 pane_has '▀' || { echo "host_cpu: the animation did not start" >&2; return 1; }
  playing=$(measure "$pid")
  tmux send-keys -t "$session" Space
  wait_for 10 pane_has '╔' || true
  tmux send-keys -t "$session" Escape
  wait_for 10 sh -c "! kill -0 $pid 2>/dev/null" || true
  tmux kill-session -t "$session" 2>/dev/null || true
  report terminal "$first" "$idle" "$playing"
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
  start=$(now_ms)
  (cd "$anim" && DISPLAY=$display SDL_AUDIODRIVER=dummy exec "$viewer" --host window >/dev/null 2>&1) &
  pid=$!
  wait_for 20 sh -c "DISPLAY=$display xdotool search --onlyvisible --name '^retroview' >/dev/null 2>&1" ||
    { echo "host_cpu: the window host opened no window" >&2; return 1; }
  first=$(( $(now_ms) - start ))
  sleep 0.5  # the list is drawn at the first present after the window appears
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
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  report window "$first" "$idle" "$playing"
}

case $which_hosts in
  window) run_window ;;
  terminal) run_terminal ;;
  both) run_window; run_terminal ;;
  *) echo "host_cpu: -H takes window, terminal or both" >&2; exit 2 ;;
esac
