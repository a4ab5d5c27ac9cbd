#!/usr/bin/env bash
# Start to window visible, in one interleaved run: the program (notice server
# refusing connections, and no notice server host) beside four yardsticks: a
# bare Qt Widgets window of the same size, the same window with two blank web
# views, the bare window with one line of Chinese text (its first text loads
# the font configuration), and that in a program that links and readies
# libcurl, which the program's version check needs before its window. Every
# round starts each once, in an order that turns from round to round; the
# medians are printed with the program's time as a ratio to each yardstick,
# and each yardstick's as a ratio to the bare window. Runs on a private Xvfb
# display.
# Usage: startup_bench.sh <notice test program> <node.so> <bare window> <bare window with web views>
#                         <window with text> <window with text and libcurl> [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
component=$2
bare=$3
bareWeb=$4
text=$5
textCurl=$6
rounds=${7:-15}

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
  "bare window with two blank web views" "bare window with a line of text" "bare window with a line of text and libcurl")
short=("refusing" "no host" "bare" "bare+web" "text" "text+curl")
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
  4) "$here/start_to_window.sh" "startup baseline" "$text" ;;
  5) "$here/start_to_window.sh" "startup baseline" "$textCurl" ;;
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
  printf '%-46s median %5d ms of%s\n' "${names[c]}:" "${medians[c]}" "${times[c]}"
done
for c in 0 1; do
  for y in 2 3 4 5; do
    awk -v name="${names[c]}" -v p="${medians[c]}" -v y="${medians[y]}" -v yardstick="${names[y]}" \
      'BEGIN { printf "%s: %.2f x the %s\n", name, p / y, yardstick }'
  done
done
for y in 3 4 5; do
  awk -v y="${medians[y]}" -v b="${medians[2]}" -v yardstick="${names[y]}" \
    'BEGIN { printf "%s: %.2f x the bare window\n", yardstick, y / b }'
done
