#!/usr/bin/env bash
# Renders the hicolor PNGs from the scalable icon, into this folder's hicolor/ tree or into the
# hicolor/ tree under $1. CI renders into a temporary folder and compares with what is committed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here}"
svg="$here/hicolor/scalable/apps/io.github.nulbase.Nulbase.svg"
for size in 16 32 48 64 128 256; do
  mkdir -p "$out/hicolor/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$out/hicolor/${size}x${size}/apps/io.github.nulbase.Nulbase.png" "$svg"
done
