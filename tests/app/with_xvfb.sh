#!/usr/bin/env bash
# Runs a command on a private Xvfb server: Xvfb picks a free display number
# itself (-displayfd), so tests never touch a display of the machine's.
# Usage: with_xvfb.sh <command> [arguments...]; TREVOLAN_XVFB_SCREEN sets the
# screen (1600x1000x24 unless given).
set -euo pipefail

workDir=$(mktemp -d)
cleanup() {
  if [ -n "${xvfbPid:-}" ]; then
    kill "$xvfbPid" 2>/dev/null || true
    wait "$xvfbPid" 2>/dev/null || true
  fi
  rm -rf "$workDir"
}
trap cleanup EXIT

exec 3>"$workDir/display"
Xvfb -displayfd 3 -screen 0 "${TREVOLAN_XVFB_SCREEN:-1600x1000x24}" -nolisten tcp -noreset >"$workDir/xvfb.log" 2>&1 &
xvfbPid=$!
exec 3>&-
for _ in $(seq 1 100); do
  if [ -s "$workDir/display" ]; then break; fi
  if ! kill -0 "$xvfbPid" 2>/dev/null; then cat "$workDir/xvfb.log" >&2; exit 1; fi
  sleep 0.1
done
if [ ! -s "$workDir/display" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$workDir/display")"
unset WAYLAND_DISPLAY
# Whatever Qt keeps in the user's folders stays in the work folder.
mkdir -m 700 "$workDir/runtime"
export XDG_RUNTIME_DIR="$workDir/runtime"
export XDG_DATA_HOME="$workDir/data"
export XDG_CACHE_HOME="$workDir/cache"
export XDG_CONFIG_HOME="$workDir/config"
export QT_QPA_PLATFORM=xcb
"$@"
