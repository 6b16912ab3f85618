#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing nulbase need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcomedi-dev libfftw3-dev
  libtomlplusplus-dev nlohmann-json3-dev libfmt-dev zlib1g-dev libdeflate-dev
  libqt6sql6-sqlite libqt6sql6-psql postgresql libpq-dev libsqlite3-dev
  xvfb xauth fonts-liberation2 fonts-dejavu-core
  openbox xdotool
  clang-format locales
)
# "package": also what making and checking the Debian package needs.
if [ "${1:-}" = package ]; then
  packages+=(dpkg-dev file lintian desktop-file-utils appstream librsvg2-bin)
fi
# "comedi-kernel": also what the kernel-driver stage needs (scripts/test-comedi-kernel.sh): QEMU
# to boot Debian's kernel, a static busybox for its initramfs.
if [ "${1:-}" = comedi-kernel ]; then
  packages+=(qemu-system-x86 busybox-static)
fi
# "compare": also the Python peers bench/compare.py runs the benchmarks beside.
if [ "${1:-}" = compare ]; then
  packages+=(python3-numpy python3-pandas util-linux)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  # Without sudo (a Debian install given a root password has none) the install cannot go on;
  # say so before anything fails half-way.
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup-debian.sh: these Debian packages are missing: ${missing[*]}" >&2
    echo "Installing them needs root, and sudo is not installed. Either run this same command" >&2
    echo "as root (su - first), or install sudo, add yourself to the sudo group and run it again." >&2
    exit 1
  fi
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update
# sudo resets the environment, so the front end is passed through it, not before it.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
