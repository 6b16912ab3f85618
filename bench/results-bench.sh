#!/usr/bin/env bash
# Runs the results database's benchmark on SQLite and on a throwaway PostgreSQL server that
# flushes to its disk as a real one does; the server is stopped and removed afterwards.
#   bench/results-bench.sh BUILD_DIR [benchmark options]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: $0 BUILD_DIR [benchmark options]}"
shift
state="$(mktemp -u "${TMPDIR:-/tmp}/nulbase-bench-pg.XXXXXX")"
NULBASE_PG_FSYNC=on bash "$root/scripts/pg-test-cluster.sh" start "$state"
trap 'bash "$root/scripts/pg-test-cluster.sh" stop "$state"' EXIT
NULBASE_BENCH_PG_URL="$(sed -n 2p "$state")" "$build/bench/bench_results" "$@"
