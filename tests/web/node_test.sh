#!/usr/bin/env bash
# The web build's module under node, headless, against the native program: each case's command
# line and script run in both, on the same demo folder, and leave the same files, byte for byte,
# the same standard output and error, and the same exit status.
#   tests/web/node_test.sh NATIVE_RETROVIEW WEB_BUILD WORK_DIR
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 NATIVE_RETROVIEW WEB_BUILD WORK_DIR" >&2; exit 2; }
native=$(realpath "$1") web=$(realpath "$2") work=$(realpath -m "$3")
here=$(dirname "$(realpath "$0")")
export TZ=UTC
rm -rf "$work" && mkdir -p "$work/in"
cp -a "$web/demo" "$work/in/demo"

# name | options before the folder | script (\n between lines; empty: none)
cases=(
  "list-and-animation|--trace trace.jsonl|until-idle\nshot list.png\ntext list.txt\nkey Enter\nuntil-mode 13\nrecord frames\nwait 1500\nrecord off\nstate frame.json\nkey Esc"
  "sound|--trace trace.jsonl|key Home\nkey Down\nkey Enter\nuntil-idle\nkey Down x3\nuntil-idle\nkey Enter\nuntil-mode 13\nrecord sound\nwait 3000\nrecord off\nkey Esc\nkey Esc"
  "gif|--sound off|key Enter\nuntil-mode 13\nrecord bounce.gif\nwait 1000\nrecord off\nkey Esc\nkey Esc"
  "pictures|--display ega|key Home\nkey Down x6\nkey Enter\nuntil-idle\nkey Down x5\nkey Enter\nuntil-idle\nshot ega.png\nstate ega.json\nkey Esc\nuntil-idle\nkey Esc\nkey Esc"
  "script-runs-out||key Down"
  "export-gif|--export bounce.gif|"
  "export-png|--export welcome.png|"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name options script <<<"$entry"
  read -r -a args <<<"$options"
  target=demo
  case $name in
    export-gif) target=demo/BOUNCE.FLI ;;
    export-png) target=demo/WELCOME.PCX ;;
  esac
  for side in native web; do mkdir -p "$work/$name/$side"; done
  script_args=()
  if [ -n "$script" ]; then
    printf '%b\n' "$script" > "$work/in/$name.txt"
    script_args=(--script)
  fi
  headless=(--host headless)
  [[ $name == export-* ]] && headless=()
  (cd "$work/$name/native" &&
    "$native" "${headless[@]}" "${args[@]}" ${script_args[@]+"${script_args[@]}" "$work/in/$name.txt"} \
      "$work/in/$target" >../native.out 2>../native.err; echo $? >../native.status) || true
  status=0
  node "$here/run_in_node.cjs" "$web" "$work/in" "$work/$name/web" -- "${headless[@]}" "${args[@]}" \
    ${script_args[@]+"${script_args[@]}" "/in/$name.txt"} "/in/$target" >"$work/$name/web.out" \
    2>"$work/$name/web.err" || status=$?
  echo "$status" >"$work/$name/web.status"
  # The host paths differ (the native run's folder, the module's /in); the rest must not.
  sed -i "s|$work/in|/in|g" "$work/$name/native.err" "$work/$name/native.out"
  if [ -f "$work/$name/native/trace.jsonl" ]; then sed -i "s|$work/in|/in|g" "$work/$name/native/trace.jsonl"; fi
  if ! diff -r "$work/$name/native" "$work/$name/web" >"$work/$name/diff" ||
     ! diff "$work/$name/native.out" "$work/$name/web.out" >>"$work/$name/diff" ||
     ! diff "$work/$name/native.err" "$work/$name/web.err" >>"$work/$name/diff" ||
     ! diff "$work/$name/native.status" "$work/$name/web.status" >>"$work/$name/diff"; then
    echo "node test: $name differs from the native run:" >&2
    head -c 2000 "$work/$name/diff" >&2
    failures=$((failures + 1))
  fi
done
if [ "$failures" -gt 0 ]; then
  echo "node test: $failures of ${#cases[@]} cases differ" >&2
  exit 1
fi
echo "node test: ${#cases[@]} cases as the native program runs them"
