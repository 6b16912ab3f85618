#!/usr/bin/env bash
# Builds the Debian package of the program (release build, no tests or benchmarks) into
# ./build-package (or $BUILD_DIR). Prints only the package's path on stdout, the rest on stderr.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build-package}"

{
  bash "$root/scripts/setup-debian.sh" package

  # Debian's own compiler and linker flags, hardening included.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  ldflags="$(dpkg-buildflags --get LDFLAGS)"

  cmake -S "$root" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DBUILD_TESTING=OFF -DNULBASE_BUILD_BENCH=OFF -DNULBASE_DEBIAN_DOCS=ON "$@"
  cmake --build "$build_dir"
  rm -f "$build_dir"/nulbase_*.deb
  (cd "$build_dir" && cpack -G DEB)
} >&2
ls "$build_dir"/nulbase_*.deb
