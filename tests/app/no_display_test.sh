#!/usr/bin/env bash
# Without a display, scripts/run and the program each stop with one line that
# says what works instead, and a failing status: no build, no window, no core
# dump from Qt.
# Usage: no_display_test.sh <program> <scripts/run>
set -uo pipefail
program=$1
run=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0

expect_one_line() {
  local name=$1 status=$2 wanted=$3
  if [ "$status" -ne 1 ]; then
    echo "$name: exit status $status, expected 1"
    failed=1
  fi
  if [ "$(wc -l <"$out/$name.err")" -ne 1 ] || ! grep -qF -- "$wanted" "$out/$name.err" ||
    ! grep -qF "trevolan-cli needs no display" "$out/$name.err"; then
    echo "$name: expected one line naming '$wanted' and trevolan-cli on stderr, got:"
    cat "$out/$name.err"
    failed=1
  fi
  if [ -s "$out/$name.out" ]; then
    echo "$name: wrote to stdout (a build or the program started):"
    head -5 "$out/$name.out"
    failed=1
  fi
}

env -u DISPLAY -u WAYLAND_DISPLAY "$run" >"$out/run.out" 2>"$out/run.err"
expect_one_line run $? "'xvfb-run scripts/run' works"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" >"$out/program.out" 2>"$out/program.err"
expect_one_line program $? "run it under xvfb-run"

exit $failed
