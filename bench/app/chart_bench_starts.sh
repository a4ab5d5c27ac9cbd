#!/usr/bin/env bash
# The first analysis after start, over several starts: chart_bench runs once
# per start with a few analyses, and each run's first click → chart is put
# beside the median of its later ones. One start gives one sample of the
# first analysis, and the engine's first page load scatters widely, so the
# median ratio over the starts is the figure to read. Runs on a private Xvfb
# display.
# Usage: chart_bench_starts.sh <chart_bench> [starts, 8 unless given] [analyses per start, 11 unless given]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=$1
starts=${2:-8}
analyses=${3:-11}

if [ -z "${DISPLAY:-}" ] || [ -z "${TREVOLAN_BENCH_DISPLAY:-}" ]; then
  TREVOLAN_BENCH_DISPLAY=1 exec "$here/../../tests/app/with_xvfb.sh" "$0" "$@"
fi

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
ratios=()
for start in $(seq 1 "$starts"); do
  out=$("$bench" "$analyses" 2>/dev/null)
  # "  the first analysis, clicked 3000 ms after the window showed: 126.6 ms, 1.29 x the later ones"
  line=$(grep "the first analysis, clicked" <<<"$out")
  first=$(awk -F': ' '{ split($2, f, " "); print f[1] }' <<<"$line")
  later=$(grep "the later ones, median" <<<"$out" | awk -F': +' '{ split($2, f, " "); print f[1] }')
  ratio=$(awk -v f="$first" -v l="$later" 'BEGIN { printf "%.2f", f / l }')
  printf 'start %d: first %s ms, later median %s ms, %s x\n' "$start" "$first" "$later" "$ratio"
  ratios+=("$ratio")
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${ratios[@]}" | sort -g | awk '{ a[NR] = $1 } END {
  m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
  printf "first analysis over %d starts: median %.2f x the later ones (from %.2f to %.2f)\n", NR, m, a[1], a[NR] }'
