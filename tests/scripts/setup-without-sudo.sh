#!/usr/bin/env bash
# scripts/setup-debian.sh run by a user who is not root, on a machine without sudo, with a
# package missing: it stops with a message saying what to do, and runs no apt-get.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A PATH of stand-ins only: no sudo anywhere on it.
bin="$work/bin"
mkdir "$bin"
ln -s "$(command -v grep)" "$bin/grep"
printf '#!%s\nexit 1\n' "$BASH" >"$bin/dpkg-query"              # nothing is installed
printf '#!%s\necho 1000\n' "$BASH" >"$bin/id"                   # not root
printf '#!%s\ntouch "%s/apt-get-ran"\n' "$BASH" "$work" >"$bin/apt-get"
# Only the stand-ins written here: chmod through the grep link would reach /usr/bin.
chmod +x "$bin/dpkg-query" "$bin/id" "$bin/apt-get"

status=0
PATH="$bin" "$BASH" "$script" >"$work/out" 2>"$work/err" || status=$?

fail() {
  echo "FAIL: $*"
  echo "--- stdout"; cat "$work/out"
  echo "--- stderr"; cat "$work/err"
  exit 1
}
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
[ ! -e "$work/apt-get-ran" ] || fail "apt-get ran"
grep -q "sudo is not installed" "$work/err" || fail "no word of the missing sudo"
grep -q "as root" "$work/err" || fail "no word of what to do"
grep -q "fonts-liberation2" "$work/err" || fail "the missing packages are not named"
if grep -q "command not found" "$work/err"; then fail "a shell error instead of the message"; fi
echo "PASS"
