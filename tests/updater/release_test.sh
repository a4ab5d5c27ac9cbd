#!/usr/bin/env bash
# A release made by scripts/release is installed by the updater of an older
# release: both are made with a test key by scripts/release as the README
# gives it, without --build-dir, so in build/ (made when missing; its settings
# are given back afterwards), a loopback server offers the newer one
# as a forced update, and the older program, started on a private Xvfb
# display, hands it to its updater, which downloads, verifies and places it
# and starts it. The placed program must be the new release, report its
# version, and start without being updated again.
#
# Usage: tests/updater/release_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD

fail() {
  echo "release test: FAILED: $*" >&2
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 30 "$log" >&2; }
  done
  exit 1
}

# The part on the display: started again under tests/app/with_xvfb.sh.
if [ "${1:-}" = --on-display ]; then
  work=$2
  home=$work/home
  run=$home/apps/trevolan
  mkdir -p "$home/Desktop" "$run"
  cp "$work/A/download/Trevolan" "$work/A/download/node.so" "$run/"
  # The notice record of the newer release, and its files.
  cp -r "$work/B/notice/douyin" "$work/site/"
  cp -r "$work/B/download/." "$work/site/dl/"

  HOME=$home "$run/Trevolan" >"$work/program-A.log" 2>&1 &
  older=$!
  box=$(timeout 60 xdotool search --sync --onlyvisible --name '^信息：$' | head -n1) ||
    fail "the older release showed no forced update"
  xdotool windowfocus --sync "$box" key Return
  older_status=0
  timeout 30 tail --pid="$older" -f /dev/null || fail "the older release did not end after the forced update"
  wait "$older" || older_status=$?
  [ "$older_status" -eq 0 ] || fail "the older release ended with status $older_status"

  # The updater places the newer release and starts it; its window comes up
  # only when its own version check lets it (no second forced update).
  window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Trevolan（' | head -n1) ||
    fail "the placed release did not show its window"
  newer=$(xdotool getwindowpid "$window")
  [ "$(readlink "/proc/$newer/exe")" = "$run/Trevolan" ] || fail "the window is not the placed program's"
  kill "$newer"
  timeout 30 tail --pid="$newer" -f /dev/null || fail "the placed release did not end on SIGTERM"

  cmp -s "$run/Trevolan" "$work/B/download/Trevolan" || fail "the placed program is not the newer release"
  [ -f "$run/.Trevolan.minisig" ] || fail "the updater kept no signature of what it placed"
  version=$("$run/Trevolan" --version) || fail "the placed program did not answer --version"
  [ "$version" = "Trevolan 0.2.0" ] || fail "the placed program says '$version'"
  [ -x "$run/update" ] || fail "the older release wrote no updater beside itself"
  # Asked: the record twice (the older and the newer program), the program
  # and its signature once each, the component never (it was in place).
  count() { grep -c -x "GET $1" "$work/requests.log" || true; }
  [ "$(count /douyin/Bsi.php)" -eq 2 ] || fail "the record was asked $(count /douyin/Bsi.php) times"
  [ "$(count /dl/Trevolan)" -eq 1 ] || fail "the program was downloaded $(count /dl/Trevolan) times"
  [ "$(count /dl/Trevolan.minisig)" -eq 1 ] || fail "its signature was fetched $(count /dl/Trevolan.minisig) times"
  [ "$(count /dl/node.so)" -eq 0 ] || fail "the component was downloaded though it was in place"
  echo "release test: the older release installed the newer one, which reports '$version'"
  exit 0
fi

(($# == 0)) || { echo "usage: tests/updater/release_test.sh" >&2; exit 2; }

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  # The placed program or the updater, should a failure leave one running.
  pkill -f "^$work/" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/site/dl"

minisign -G -W -p "$work/test.pub" -s "$work/test.key" >/dev/null

# The maker's server and the download server in one, on a loopback port of the
# moment, which the releases are built to ask. Each request line is logged.
python3 - "$work/site" "$work/port" "$work/requests.log" <<'EOF' &
import functools, http.server, sys
site, port_file, log_file = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass
    def do_GET(self):
        with open(log_file, "a") as log:
            log.write(f"{self.command} {self.path}\n")
        super().do_GET()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=site))
with open(port_file + ".part", "w") as out:
    out.write(str(server.server_address[1]))
import os; os.rename(port_file + ".part", port_file)
server.serve_forever()
EOF
server=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the loopback server did not start"
port=$(cat "$work/port")
: >"$work/requests.log"

# The settings the tree has, and the version its own program reports, which
# the releases must leave as they were.
tree_settings() {
  grep -E '^(updaterPublicKey|noticeServerHost|componentDownloadUrl|TREVOLAN_RELEASE_VERSION):' build/CMakeCache.txt
}
settings_before=
version_before=
if [ -x build/app/Trevolan ]; then
  settings_before=$(tree_settings)
  version_before=$(build/app/Trevolan --version) || fail "build/app/Trevolan --version"
fi

for version in 0.1.0 0.2.0; do
  name=$([ "$version" = 0.1.0 ] && echo A || echo B)
  scripts/release --notice-server "127.0.0.1:$port" --download "http://127.0.0.1:$port/dl" \
    "$work/test.key" "$version" "$work/$name" >"$work/release-$name.log" 2>&1 ||
    fail "scripts/release $version"
  for file in Trevolan node.so; do
    minisign -V -q -p "$work/test.pub" -m "$work/$name/download/$file" >/dev/null ||
      fail "minisign -V refuses $name's $file"
    comment=$(minisign -V -p "$work/test.pub" -m "$work/$name/download/$file" | sed -n 's/^Trusted comment: //p')
    [ "$comment" = "file:$file version:$version" ] || fail "$name's $file is signed with the comment '$comment'"
  done
done
if [ -n "$settings_before" ]; then
  [ "$(tree_settings)" = "$settings_before" ] || fail "build/ has the settings $(tree_settings | tr '\n' ' ')"
  [ "$(build/app/Trevolan --version)" = "$version_before" ] ||
    fail "build/'s program reports '$(build/app/Trevolan --version)' after the releases, not '$version_before'"
fi
record=$(cat "$work/B/notice/douyin/Bsi.php")
[ "$record" = "{\"Edition\":\"0.2.0\",\"Download\":\"http://127.0.0.1:$port/dl/Trevolan\",\"Forceupdate\":\"1\",\"Notice\":\"\"}" ] ||
  fail "the record reads $record"

"$repo/tests/app/with_xvfb.sh" "$repo/tests/updater/release_test.sh" --on-display "$work"
