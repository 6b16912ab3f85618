#!/usr/bin/env bash
# The test suites that need no Qt GUI (export, library, simulator, comedi, analysis, component,
# and every later one built without the GUI), built with ThreadSanitizer into their own folder
# and run; any report fails the run. Qt's GUI is left out: its libraries are not built for
# ThreadSanitizer, and their own worker threads are all it would report.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TSAN_BUILD_DIR:-$root/build-tsan}"
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNULBASE_TSAN=ON -DNULBASE_BUILD_GUI=OFF -DNULBASE_BUILD_BENCH=OFF -DBUILD_TESTING=ON "$@"
cmake --build "$build_dir" --parallel
# halt_on_error ends a test at its first report, with a status ctest counts as a failure.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# The script tests run no program of ours built here.
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" -E '^Scripts\.'
