#!/usr/bin/env bash
# The web folder (make web, and the web tests): its libraries, the module and page, and the demo
# folder packed with its files' times.
#   scripts/build-web.sh NATIVE_BUILD WEB_BUILD JOBS
# NATIVE_BUILD holds the built demo maker (tools/retroview-make-demo). Emscripten's JavaScript
# tools find Debian's acorn through NODE_PATH.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 NATIVE_BUILD WEB_BUILD JOBS" >&2; exit 2; }
cd "$(dirname "$0")/.."
native=$1 web=$2 jobs=$3
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
scripts/build-web-deps.sh "$web/deps"
emcmake cmake -S . -B "$web" -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$web" -j"$jobs"
rm -rf "$web/demo"
"$native/tools/retroview-make-demo" "$web/demo" >/dev/null
scripts/pack-web-demo.py "$web/demo" "$web/demo.pack"
