#!/usr/bin/env bash
# Start to window visible, in one interleaved run: the program (notice server
# refusing connections, and no notice server host) beside three yardsticks: a
# bare Qt Widgets window of the same size, the same window with two blank web
# views, and the bare window in a program that links and readies libcurl,
# which the program's version check needs before its window. Every round
# starts each once, in an order that turns from round to round; the medians
# are printed with the program's time as a ratio to each yardstick. Runs on a
# private Xvfb display.
# Usage: startup_bench.sh <notice test program> <node.so> <bare window> <bare window with web views>
#                         <bare window with libcurl> [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
component=$2
bare=$3
bareWeb=$4
bareCurl=$5
rounds=${6:-15}

if [ -z "${DISPLAY:-}" ] || [ -z "${TREVOLAN_BENCH_DISPLAY:-}" ]; then
  TREVOLAN_BENCH_DISPLAY=1 exec "$here/../../tests/app/with_xvfb.sh" "$0" "$@"
fi

# A loopback port nothing listens on: connections are refused at once.
refusing="127.0.0.1:9"
if (exec 3<>/dev/tcp/127.0.0.1/9) 2>/dev/null; then
  echo "port 9 accepts connections here; pick another refusing port" >&2
  exit 1
fi

names=("Trevolan, notice server refusing" "Trevolan, no notice server host" "bare Qt Widgets window"
  "bare window with two blank web views" "bare window with libcurl")
short=("refusing" "no host" "bare" "bare+web" "bare+curl")
cases=${#names[@]}

# One start of case $1; prints milliseconds. The program starts from a fresh
# folder each time, with node.so beside it, as on its first start there.
startOnce() {
  case $1 in
  0 | 1)
    local run host=""
    run=$(mktemp -d)
    if [ "$1" = 0 ]; then host=$refusing; fi
    cp "$program" "$run/Trevolan"
    cp "$component" "$run/node.so"
    "$here/start_to_window.sh" "Trevolan（" "$run/Trevolan" "$host"
    rm -rf "$run"
    ;;
  2) "$here/start_to_window.sh" "startup baseline" "$bare" ;;
  3) "$here/start_to_window.sh" "startup baseline" "$bareWeb" ;;
  4) "$here/start_to_window.sh" "startup baseline" "$bareCurl" ;;
  esac
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for c in $(seq 0 $((cases - 1))); do startOnce "$c" >/dev/null; done  # warm-up: files in the page cache
declare -a times
for c in $(seq 0 $((cases - 1))); do times[c]=""; done
for round in $(seq 1 "$rounds"); do
  line="round $round:"
  for i in $(seq 0 $((cases - 1))); do
    c=$(((i + round) % cases))
    t=$(startOnce "$c")
    times[c]="${times[c]} $t"
    line="$line ${short[c]} $t ms;"
  done
  echo "$line"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

declare -a medians
for c in $(seq 0 $((cases - 1))); do
  # shellcheck disable=SC2086
  medians[c]=$(printf '%s\n' ${times[c]} | median)
  printf '%-40s median %5d ms of%s\n' "${names[c]}:" "${medians[c]}" "${times[c]}"
done
for c in 0 1; do
  awk -v name="${names[c]}" -v p="${medians[c]}" -v b="${medians[2]}" -v w="${medians[3]}" -v l="${medians[4]}" \
    'BEGIN { printf "%s: %.2f x the bare window, %.2f x the one with web views, %.2f x the one with libcurl\n", name, p / b, p / w, p / l }'
done
awk -v b="${medians[2]}" -v l="${medians[4]}" \
  'BEGIN { printf "bare window with libcurl: %.2f x the bare window\n", l / b }'
