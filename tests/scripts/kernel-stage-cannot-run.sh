#!/usr/bin/env bash
# scripts/test-comedi-kernel.sh where it cannot run: it fails with a message that says why,
# never passing silently. Stand-ins take the place of QEMU, busybox, CMake and apt.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A PATH of the plain tools the script uses and the stand-ins; no QEMU unless a case adds it.
bin="$work/bin"
mkdir "$bin"
for tool in bash grep awk dirname mkdir rm mv ls head find cat tr cp chmod ln timeout; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
stand_in() {
  printf '#!%s\n%s\n' "$BASH" "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
stand_in dpkg-query "echo 'install ok installed'"                  # every package is there
stand_in cmake "exit 0"
stand_in apt-cache "echo 'linux-image-amd64'; echo '  Depends: linux-image-6.1.0-99-amd64'"
stand_in apt-get "echo 'E: Failed to fetch linux-image-6.1.0-99-amd64' >&2; exit 100"
stand_in busybox "exit 0"
stand_in ldd "echo '	not a dynamic executable'; exit 1"            # busybox is static

run_case() {
  local name="$1" expected="$2"
  local status=0
  BUILD_DIR="$work/build" PATH="$bin" "$BASH" "$script" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 1 ] || ! grep -q "$expected" "$work/err" ||
    grep -q "command not found" "$work/err"; then
    echo "FAIL ($name): status $status, expected 1 and \"$expected\""
    echo "--- stdout"; cat "$work/out"
    echo "--- stderr"; cat "$work/err"
    exit 1
  fi
}

run_case "no QEMU" "cannot run: qemu-system-x86_64 is missing (Debian package qemu-system-x86)"
stand_in qemu-system-x86_64 "exit 0"
mkdir -p "$work/build"
echo 'COMEDILIB_FOUND:INTERNAL=' >"$work/build/CMakeCache.txt"
run_case "no comedilib" "cannot run: this build has no comedilib"
echo 'COMEDILIB_FOUND:INTERNAL=1' >"$work/build/CMakeCache.txt"
run_case "no kernel package" \
  "cannot run: the kernel package linux-image-6.1.0-99-amd64 could not be downloaded"
echo "PASS"
