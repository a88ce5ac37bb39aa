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

now_ns() { date +%s%N; }
