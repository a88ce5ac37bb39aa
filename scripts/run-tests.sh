#!/usr/bin/env bash
# Builds one configured build folder and runs its tests, as make test does for each build: what
# passes is kept out of sight, what fails is shown as it happens (a compiler's message, a failing
# test's output), and a short summary ends it. The whole output is kept in the build folder:
# BUILD/build.log and BUILD/test.log.
#
#   scripts/run-tests.sh NAME BUILD JOBS TIMEOUT    NAME names the build in the summary ("release")
#
# The status is that of the build, else of ctest: non-zero when anything failed.
set -uo pipefail

[ $# -eq 4 ] || { echo "usage: $0 NAME BUILD JOBS TIMEOUT" >&2; exit 2; }
name=$1 build=$2 jobs=$3 timeout=$4
build_log=$build/build.log
test_log=$build/test.log

# The build's progress lines; everything else (errors, warnings, CMake's own messages) is shown.
cmake --build "$build" -j"$jobs" 2>&1 | tee "$build_log" |
  grep -Ev '^\[ *[0-9]+%\] |^Scanning dependencies of target |^Consolidate compiler generated dependencies'
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "$name build: the build failed (status $status); its whole output is in $build_log"
  exit "$status"
fi

# ctest's lines of tests that start, pass or are skipped are left out; a failing test's line and
# the output after it, and the summary, are shown. The list of the tests that did not run (the
# skipped ones) becomes a count.
(cd "$build" && ctest --output-on-failure --no-tests=error -j"$jobs" --timeout "$timeout") 2>&1 | tee "$test_log" |
  awk '
    /^ *Start +[0-9]+: / { failing = 0; next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      failing = !($0 ~ /(Passed|Skipped) +[0-9.]+ sec$/)
      if (failing) print
      next
    }
    /^[0-9]+% tests passed/ { summary = 1 }
    summary && /^The following tests did not run:/ { listing = 1; next }
    listing && /^\t/ { skipped++; next }
    { listing = 0 }
    failing || summary || !/^ *$/ { print }
    END { if (skipped) print "tests skipped: " skipped " (their reasons are in the log)" }'
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ]; then
  echo "$name build: every test passed; the whole output is in $test_log"
else
  echo "$name build: tests failed (ctest status $status); the whole output is in $test_log"
fi
exit "$status"
