#!/usr/bin/env bash
# scripts/setup-debian.sh run by a user who is not root, through a sudo that resets the
# environment as the real one does: apt-get still gets the non-interactive front end.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bin="$work/bin"
mkdir "$bin"
ln -s "$(command -v grep)" "$bin/grep"
ln -s "$(command -v env)" "$bin/env"
printf '#!%s\nexit 1\n' "$BASH" >"$bin/dpkg-query"   # nothing is installed
printf '#!%s\necho 1000\n' "$BASH" >"$bin/id"        # not root
# sudo's env_reset: the command runs with a fresh environment.
printf '#!%s\nexec %s -i PATH="%s" "$@"\n' "$BASH" "$(command -v env)" "$bin" >"$bin/sudo"
printf '#!%s\necho "$1 DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-unset}" >>"%s/apt-get-runs"\n' \
  "$BASH" "$work" >"$bin/apt-get"
chmod +x "$bin/dpkg-query" "$bin/id" "$bin/sudo" "$bin/apt-get"

status=0
PATH="$bin" "$BASH" "$script" >"$work/out" 2>"$work/err" || status=$?

fail() {
  echo "FAIL: $*"
  echo "--- stdout"; cat "$work/out"
  echo "--- stderr"; cat "$work/err"
  echo "--- apt-get runs"; cat "$work/apt-get-runs" 2>/dev/null || true
  exit 1
}
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
grep -qx "install DEBIAN_FRONTEND=noninteractive" "$work/apt-get-runs" ||
  fail "apt-get install ran without the non-interactive front end"
echo "PASS"
