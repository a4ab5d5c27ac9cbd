#!/usr/bin/env bash
# Start to main window, median of 5 runs, in two cases: the notice server
# refusing connections, and no notice server host. Runs on a private Xvfb
# display.
# Usage: startup_bench.sh <notice test program> <node.so>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
component=$2

if [ -z "${DISPLAY:-}" ] || [ -z "${TREVOLAN_BENCH_DISPLAY:-}" ]; then
  TREVOLAN_BENCH_DISPLAY=1 exec "$here/../../tests/app/with_xvfb.sh" "$0" "$@"
fi

# A loopback port nothing listens on: connections are refused at once.
refusing="127.0.0.1:9"
if (exec 3<>/dev/tcp/127.0.0.1/9) 2>/dev/null; then
  echo "port 9 accepts connections here; pick another refusing port" >&2
  exit 1
fi

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

"$here/start_to_window.sh" "$program" "$component" "" >/dev/null  # warm-up
for label in "refusing:$refusing" "empty:"; do
  host=${label#*:}
  times=()
  for _ in 1 2 3 4 5; do
    times+=("$("$here/start_to_window.sh" "$program" "$component" "$host")")
  done
  echo "${label%%:*} host: ${times[*]} ms; median $(printf '%s\n' "${times[@]}" | median) ms"
done
