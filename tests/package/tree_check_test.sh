#!/usr/bin/env bash
# scripts/package and scripts/release refuse a build tree that cannot make the
# product, before they install, configure or build anything: each is run as
# the README gives it (no tree named, so build/) in a copy of scripts/ beside
# a build/ whose CMakeCache.txt has the setting of the case, and must stop
# with status 1, name the setting, and leave the cache as it was.
# Usage: tests/package/tree_check_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r scripts "$work/"
mkdir "$work/build"
touch "$work/key"

fail() { echo "tree check test FAILED: $*" >&2; exit 1; }

# Each case: the cache's lines, and what the refusal must name.
cases=(
  "TREVOLAN_GUI:BOOL=OFF|TREVOLAN_GUI=OFF"
  "TREVOLAN_GUI:BOOL=0|TREVOLAN_GUI=0"
  "TREVOLAN_GUI:BOOL=false|TREVOLAN_GUI=false"
  "TREVOLAN_GUI:BOOL=ON TREVOLAN_SANITIZE:BOOL=ON|TREVOLAN_SANITIZE=ON"
  "TREVOLAN_SANITIZE:BOOL=1|TREVOLAN_SANITIZE=1"
  "TREVOLAN_GUI:BOOL=ON TREVOLAN_FUZZ:BOOL=YES|TREVOLAN_FUZZ=YES"
)
commands=(
  "scripts/package"
  "scripts/release --notice-server updates.example.com --download https://dl.example.com/t key 0.2.0 release"
)
for case in "${cases[@]}"; do
  lines=${case%|*}
  named=${case#*|}
  tr ' ' '\n' <<<"$lines" >"$work/build/CMakeCache.txt"
  cp "$work/build/CMakeCache.txt" "$work/cache-before"
  for command in "${commands[@]}"; do
    status=0
    # shellcheck disable=SC2086  # the command's words
    (cd "$work" && $command) >"$work/stdout" 2>"$work/stderr" </dev/null || status=$?
    [ "$status" -eq 1 ] || fail "$command with $lines: status $status ($(cat "$work/stderr"))"
    grep -q "build is configured with $named, .* cannot make the product" "$work/stderr" ||
      fail "$command with $lines said: $(cat "$work/stderr")"
    cmp -s "$work/build/CMakeCache.txt" "$work/cache-before" || fail "$command with $lines changed the cache"
    [ ! -s "$work/stdout" ] || fail "$command with $lines printed: $(cat "$work/stdout")"
  done
done
echo "tree check test: passed"
