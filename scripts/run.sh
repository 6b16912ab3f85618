#!/usr/bin/env bash
# Installs what is missing, builds, and starts nulbase on the simulated board.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
bash "$root/scripts/build.sh" -DNULBASE_BUILD_BENCH=OFF -DBUILD_TESTING=OFF
exec "${BUILD_DIR:-$root/build}/app/nulbase" "$@"
