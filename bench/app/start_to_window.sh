#!/usr/bin/env bash
# One start of the program, from its launch until its main window is shown,
# then the program is ended. Needs an X display (tests/app/with_xvfb.sh gives
# one). Prints the time in milliseconds.
# Usage: start_to_window.sh <program> <node.so> <notice server host, may be "">
set -euo pipefail
program=$1
component=$2
host=$3

work=$(mktemp -d)
cleanup() {
  if [ -n "${pid:-}" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/Desktop" "$work/run"
cp "$program" "$work/run/Trevolan"
cp "$component" "$work/run/node.so"

start=$(date +%s%N)
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$work/run/Trevolan" "$host" >"$work/log" 2>&1 &
pid=$!
until xdotool search --onlyvisible --pid "$pid" --name '^Trevolan（' >/dev/null 2>&1; do
  if ! kill -0 "$pid" 2>/dev/null; then
    cat "$work/log" >&2
    echo "the program ended before its window showed" >&2
    exit 1
  fi
  sleep 0.01
done
end=$(date +%s%N)
echo $(((end - start) / 1000000))
