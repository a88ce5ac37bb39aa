#!/usr/bin/env bash
# Runs one fixed set of headless runs with two builds and compares what they wrote, file by file:
# a change meant to keep behaviour (a reshaping, a speed-up) should show no difference at all.
#
#   scripts/behaviour-check.sh OLD_BUILD NEW_BUILD   run both, compare, name every differing run
#   scripts/behaviour-check.sh BUILD                 run one build and keep its outputs and manifest
#
# A build is a build folder (its program is BUILD/src/retroview) or the program itself. The demo
# folder is made once per check by OLD_BUILD's demo maker (BUILD/tools/retroview-make-demo), so
# that both builds read the same files.
#
# The inputs, copied into the work folder so that every build sees them at the same paths:
#   demo/     the demo folder, its times pinned (as scripts/screenshots.sh does)
#   corpus/   the fli, flc and pcx folders of the corpus ($RETROVIEW_CORPUS, else ../shared/corpus
#             beside the repository), made writable, so that a build that passes over read-only
#             files still plays them and the comparison covers their pictures
#
# The runs (every one on the headless host and the virtual clock, with --trace, its standard
# output, standard error and exit status kept):
#   speed-S/FILE        every animation (.FLI, .FLC, .CEL) with --speed S for S in 0 1 2 3 5 50
#                       65535, and speed-own/FILE at the file's own speed: 1.5 s of it, a shot,
#                       state and text, then a key, and the list it comes back to
#   record-png/FILE     every animation recorded for 3 s into numbered PNGs (and sound.wav)
#   record-gif/FILE     the same into one GIF (and its WAV where sound was heard)
#   show-CLASS/FILE     every file, on each display class (vga ega cga mcga pga mono): chosen at
#                       once, 1 s later a shot, state and text, a key, and the list after it
#   list-CLASS/DIR      every folder of both, on each display class: the list, End, the list again
#   export-gif/FILE, export-png/FILE, export-aspect/FILE
#                       every file exported to .gif, to .png, and with --aspect to .png
#
# Every run's machine time is bounded by its script: its waits, the time limits of its until-mode
# and until-idle lines, and the 10 s the host grants after a script ends; an export plays a file
# once. TIMEOUT seconds of real time (default 120) stop a run that still hangs: its status is then
# 137.
#
# Environment:
#   JOBS=N        runs at once (default: half the processors, at most 8)
#   OUT=DIR       the work folder (default: a new temporary one, removed after a check without
#                 differences unless KEEP=1)
#   KEEP=1        keep the work folder
#   BEHAVIOUR_CHECK_NEW_ARGS="..."   options put before the file of every NEW_BUILD run, to see
#                 that the check notices a change (such as "--speed 7")
#
# Needs bash, coreutils, findutils and python3 (for the first differing line or pixel): all in
# scripts/install-deps.sh check.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
speeds=(0 1 2 3 5 own 50 65535)
classes=(vga ega cga mcga pga mono)

# ---- One run, started by xargs: behaviour-check.sh --run PROGRAM OUTROOT SPECROOT ID [ARGS...]
if [ "${1:-}" = "--run" ]; then
  program=$2 outroot=$3 run_root=$4 id=$5
  shift 5
  extra=("$@")
  mapfile -t args <"$run_root/$id@/args"
  dir=$outroot/$id@
  mkdir -p "$dir"
  cd "$dir"
  # The file or folder a run opens is its last argument; the extra options go before it.
  last=${args[-1]}
  unset 'args[-1]'
  status=0
  TZ=UTC timeout -s KILL "${TIMEOUT:-120}" "$program" "${args[@]}" "${extra[@]}" "$last" \
    >stdout.txt 2>stderr.txt </dev/null || status=$?
  echo "$status" >status.txt
  exit 0
fi

die() { echo "behaviour-check: $*" >&2; exit 2; }

program_of() {
  if [ -d "$1" ]; then
    [ -x "$1/src/retroview" ] || die "$1 holds no src/retroview"
    echo "$(cd "$1" && pwd)/src/retroview"
  else
    [ -x "$1" ] || die "$1 is not a program"
    echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  fi
}

maker_of() {
  local build=$1
  [ -d "$build" ] || build=$(dirname "$(dirname "$1")")
  [ -x "$build/tools/retroview-make-demo" ] || die "$build holds no tools/retroview-make-demo"
  echo "$build/tools/retroview-make-demo"
}

[ $# -eq 1 ] || [ $# -eq 2 ] || { sed -n '2,/^set -e/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2; }
old=$(program_of "$1")
new=
[ $# -eq 2 ] && new=$(program_of "$2")
maker=$(maker_of "$1")
corpus=${RETROVIEW_CORPUS:-$here/../../shared/corpus}
[ -d "$corpus" ] || die "no corpus at $corpus (set RETROVIEW_CORPUS)"
command -v python3 >/dev/null || die "python3 is needed (scripts/install-deps.sh check)"
jobs=${JOBS:-$(($(nproc) / 2))}
[ "$jobs" -ge 1 ] || jobs=1
[ -n "${JOBS:-}" ] || [ "$jobs" -le 8 ] || jobs=8

if [ -n "${OUT:-}" ]; then
  work=$OUT
  mkdir -p "$work"
  [ -z "$(ls -A "$work")" ] || die "$work is not empty"
  work=$(cd "$work" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/behaviour-check.XXXXXX")
fi

# ---- The inputs
"$maker" "$work/demo" >/dev/null
mkdir -p "$work/corpus"
for kind in fli flc pcx; do
  [ -d "$corpus/$kind" ] && cp -R "$corpus/$kind" "$work/corpus/$kind"
done
chmod -R u+w "$work/corpus"
find "$work/demo" "$work/corpus" -exec touch -h -d '1993-03-07 13:05:00' {} +

# ---- The runs: each is a folder runs/ID@ with its arguments, one a line, and its script. The @
# ends the run's name, whose folders may hold those of others (list-vga/demo, list-vga/demo/ANIM).
run_dirs=$work/runs
runs=()
# add ID SCRIPT ARG...: a run whose script is the text SCRIPT (none when empty).
add() {
  local id=$1 script=$2
  shift 2
  mkdir -p "$run_dirs/$id@"
  local args=(--host headless --clock virtual --trace trace.jsonl)
  if [ -n "$script" ]; then
    printf '%s\n' "$script" >"$run_dirs/$id@/script.txt"
    args+=(--script "$run_dirs/$id@/script.txt")
  fi
  printf '%s\n' "${args[@]}" "$@" >"$run_dirs/$id@/args"
  runs+=("$id")
}

play_script='until-mode 13 5000
wait 1500
shot playing.png
state playing.json
text playing.txt
key Space
until-mode 3 5000
until-idle 10000
shot list.png
text list.txt
state list.json
key Esc'
record_script() {
  printf '%s\n' 'until-mode 13 5000' "record $1" 'wait 3000' 'record off' 'key Space' \
    'until-mode 3 5000' 'key Esc'
}
show_script='wait 1000
shot shown.png
state shown.json
text shown.txt
key Space
wait 1000
shot after.png
text after.txt
key Esc'
list_script='until-idle 10000
shot list.png
text list.txt
state list.json
key End
until-idle 10000
text end.txt
key Esc'

cd "$work"
mapfile -t files < <(find demo corpus -type f | LC_ALL=C sort)
mapfile -t dirs < <(find demo corpus -type d | LC_ALL=C sort)
animations=()
for f in "${files[@]}"; do
  case ${f,,} in *.fli | *.flc | *.cel) animations+=("$f") ;; esac
done

for f in "${animations[@]}"; do
  for s in "${speeds[@]}"; do
    if [ "$s" = own ]; then
      add "speed-own/$f" "$play_script" "$work/$f"
    else
      add "speed-$s/$f" "$play_script" --speed "$s" "$work/$f"
    fi
  done
  add "record-png/$f" "$(record_script frames)" "$work/$f"
  add "record-gif/$f" "$(record_script anim.gif)" "$work/$f"
done
for c in "${classes[@]}"; do
  for f in "${files[@]}"; do add "show-$c/$f" "$show_script" --display "$c" "$work/$f"; done
  for d in "${dirs[@]}"; do add "list-$c/$d" "$list_script" --display "$c" "$work/$d"; done
done
for f in "${files[@]}"; do
  add "export-gif/$f" "" --export out.gif "$work/$f"
  add "export-png/$f" "" --export out.png "$work/$f"
  add "export-aspect/$f" "" --aspect --export out.png "$work/$f"
done

# run_all NAME PROGRAM [EXTRA...]: every run with PROGRAM into NAME/, then NAME.manifest: one
# line "SHA256  ID/FILE" for every file written, sorted.
run_all() {
  local name=$1 program=$2
  shift 2
  printf '%s\0' "${runs[@]}" |
    xargs -0 -P "$jobs" -I{} "$here/behaviour-check.sh" --run "$program" "$work/$name" "$run_dirs" {} "$@"
  (cd "$work/$name" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 sha256sum) \
    >"$work/$name.manifest"
}

started=$SECONDS
echo "behaviour-check: ${#runs[@]} runs a build, $jobs at once, in $work" >&2
run_all old "$old"
if [ -z "$new" ]; then
  echo "behaviour-check: ${#runs[@]} runs of $old in $((SECONDS - started)) s; manifest $work/old.manifest"
  exit 0
fi
read -r -a new_args <<<"${BEHAVIOUR_CHECK_NEW_ARGS:-}"
run_all new "$new" "${new_args[@]}"

# ---- The comparison: every run whose files or hashes differ is named with its first difference.
mapfile -t differing < <(
  diff old.manifest new.manifest | sed -n 's/^[<>] [0-9a-f]*  //p' | sed 's|@/.*||' | LC_ALL=C sort -u
)
# Each differing run's report is written to its own file, in parallel, and all are shown in order.
mkdir -p "$work/report"
# shellcheck disable=SC2016 # the quoted script is sh's, which expands its own arguments
for n in "${!differing[@]}"; do printf '%s\0%s\0' "$n" "${differing[$n]}"; done |
  xargs -0 -n 2 -P "$jobs" sh -c \
    '{ echo "DIFFERS $3"; python3 "$0" "$1/old/$3@" "$1/new/$3@" | sed "s/^/  /"; } >"$1/report/$2.txt"' \
    "$here/behaviour_diff.py" "$work"
for n in "${!differing[@]}"; do cat "$work/report/$n.txt"; done
echo "${#runs[@]} runs compared, ${#differing[@]} differed ($((SECONDS - started)) s)"
if [ ${#differing[@]} -gt 0 ] || [ -n "${KEEP:-}" ] || [ -n "${OUT:-}" ]; then
  echo "behaviour-check: outputs and manifests kept in $work" >&2
else
  rm -rf "$work"
fi
[ ${#differing[@]} -eq 0 ]
