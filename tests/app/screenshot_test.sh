#!/usr/bin/env bash
# End to end: the real program, copied with its component into an empty
# folder, started on the private display of with_xvfb.sh. Checks that its
# window comes up with the right caption and size, that "cookie" and "缓存"
# appear next to the program, and keeps a screenshot of the screen.
# Usage: screenshot_test.sh <program> <component> <screenshot.png>
set -euo pipefail
program=$1
component=$2
screenshot=$3

runDir=$(mktemp -d)
cleanup() {
  if [ -n "${programPid:-}" ]; then
    kill "$programPid" 2>/dev/null || true
    wait "$programPid" 2>/dev/null || true
  fi
  rm -rf "$runDir"
}
trap cleanup EXIT
cp "$program" "$component" "$runDir/"

fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$runDir" && exec ./Trevolan) >"$runDir/program.log" 2>&1 &
programPid=$!

# The window is looked at as a whole; Qt may replace the native window once
# while the browsers set up their drawing, so a look that fails is repeated.
expected="Trevolan（只能分析热度比较高的视频 最近1天发布的热门视频正常也无法查询数据  视频地址从手机端抖音分享链接 复制即可 或者直接输入视频id查询）"
look() {
  local window
  window=$(xdotool search --onlyvisible --name '^Trevolan（' 2>/dev/null | head -n1) || return 1
  [ -n "$window" ] || return 1
  title=$(xdotool getwindowname "$window" 2>/dev/null) || return 1
  geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) || return 1
}
seen=""
for _ in $(seq 1 300); do
  if look; then seen=yes; break; fi
  kill -0 "$programPid" 2>/dev/null || { cat "$runDir/program.log" >&2; fail "the program ended"; }
  sleep 0.1
done
[ -n "$seen" ] || fail "no window"

[ "$title" = "$expected" ] || fail "caption is '$title'"
grep -qx 'WIDTH=1324' <<<"$geometry" || fail "window geometry: $geometry"
grep -qx 'HEIGHT=878' <<<"$geometry" || fail "window geometry: $geometry"

[ -d "$runDir/cookie" ] || fail "no cookie directory"
[ -d "$runDir/缓存" ] || fail "no 缓存 directory"

# Let the first paint settle, then take the whole screen.
sleep 2
kill -0 "$programPid" 2>/dev/null || { cat "$runDir/program.log" >&2; fail "the program ended"; }
import -window root "$screenshot"
colours=$(convert "$screenshot" -format %k info:)
[ "$colours" -gt 16 ] || fail "the screenshot has only $colours colours"
echo "screenshot: $screenshot ($colours colours)"
