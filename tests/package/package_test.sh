#!/usr/bin/env bash
# The Debian package in a clean Debian 12 tree: tests/package/package_test.sh DEB
# mmdebstrap makes a minimal bookworm tree with the tools of this test only
# (kept as a tarball under ~/.cache/trevolan/ and made afresh when missing);
# each run unpacks it anew, installs the .deb with apt-get as a user would, so
# that its Depends and Recommends bring everything, and checks the installed
# programs inside. Skipped with one line (exit 77) without root or without the
# Debian archive.
set -euo pipefail

inside() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
fail() { echo "package test FAILED: $*" >&2; exit 1; }

# The window's part: run again by the test in a network namespace of its own
# (unshare --net), whose loopback holds the API that the installed program
# asks (its host is mapped to 127.0.0.1 in the tree, its certificate trusted
# there) and the display, so that neither meets anything of the machine's.
# The program analyses a video whose title has emoji; their colours must show
# in the title's label on the screen: fonts-noto-color-emoji, which the
# package recommends, draws them, where without it they are grey boxes.
if [ "${1:-}" = --window ]; then
  root=$2
  api=$root/tmp/api
  ip link set lo up || fail "the loopback of the window's network could not be brought up"
  python3 - "$api" <<'PYTHON' &
import http.server, json, os, ssl, sys
api = sys.argv[1]
info = {"data": {"item_title": "\U0001F525\U0001F389\U0001F600 表情标题 \U0001F680\U0001F308", "author_nickname": "作者",
                 "create_time": "1700000000", "first_level_label_name": "生活", "music_author_name": "音乐人",
                 "music_title": "原声"}}
trend = {"data": [{"date": "2024-01-0%d" % day, "vv": 1000 * day, "like_cnt": 10 * day, "comment_cnt": day,
                   "follow_cnt": day, "download_cnt": day, "share_cnt": day} for day in range(1, 8)]}
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, format, *args):
        pass
    def do_GET(self):
        with open(os.path.join(api, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        path = self.path.split("?")[0]
        answers = {"/creative_radar_api/v1/douyin/info": info, "/creative_radar_api/v1/douyin/trend": trend}
        if path not in answers:
            self.send_error(404)
            return
        body = json.dumps(answers[path], ensure_ascii=False).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(api, "api.crt"), os.path.join(api, "api.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
open(os.path.join(api, "ready"), "w").close()
server.serve_forever()
PYTHON
  server=$!
  # The window and then its display are ended, and waited for.
  stop() {
    local file pid
    for file in trevolan.pid xvfb.pid; do
      pid=$(cat "$root/tmp/$file" 2>/dev/null) || continue
      kill "$pid" 2>/dev/null && timeout 30 tail --pid="$pid" -f /dev/null
    done
    kill "$server" 2>/dev/null || true
  }
  trap stop EXIT
  for _ in $(seq 100); do [ -e "$api/ready" ] && break; sleep 0.1; done
  [ -e "$api/ready" ] || fail "the loopback API did not start"

  # The window, as root, until it is on the screen. Xvfb keeps its screen in
  # a file (-fbdir), which is read from outside the tree below.
  inside sh -c 'Xvfb :7 -screen 0 1600x1000x24 -fbdir /tmp -nolisten tcp >/dev/null 2>&1 & echo $! >/tmp/xvfb.pid
    for i in $(seq 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done
    DISPLAY=:7 trevolan >/tmp/trevolan.log 2>&1 & echo $! >/tmp/trevolan.pid
    DISPLAY=:7 timeout 120 xdotool search --sync --onlyvisible --name "^Trevolan（" | head -n1 >/tmp/window' ||
    { cat "$root/tmp/trevolan.log" >&2; fail "the window did not become visible"; }
  window=$(cat "$root/tmp/window")
  [ -n "$window" ] || { cat "$root/tmp/trevolan.log" >&2; fail "the window did not become visible"; }

  # An analysis of the video: its id typed into the address box, then Enter.
  inside env DISPLAY=:7 xdotool windowfocus --sync "$window" mousemove --window "$window" 200 22 click 1 \
    type 7301234567890123456 || fail "xdotool could not type into the window"
  inside env DISPLAY=:7 xdotool key --window "$window" Return || fail "xdotool could not press Enter"
  eval "$(inside env DISPLAY=:7 xdotool getwindowgeometry --shell "$window")"

  # The title's label: its place in the window (MainWindow's description group).
  crop="984x24+$((X + 16))+$((Y + 48))"
  coloured() {
    convert "xwd:$root/tmp/Xvfb_screen0" -crop "$crop" +repage -colorspace HCL -channel G -separate +channel \
      -threshold 25% -format '%[fx:round(mean*w*h)]' info:
  }
  count=0
  for _ in $(seq 600); do
    grep -q '^/creative_radar_api/v1/douyin/info' "$api/requests.log" 2>/dev/null && count=$(coloured)
    [ "$count" -ge 40 ] && break
    kill -0 "$(cat "$root/tmp/trevolan.pid")" 2>/dev/null || { cat "$root/tmp/trevolan.log" >&2; fail "the window ended"; }
    sleep 0.2
  done
  if [ "$count" -lt 40 ]; then
    shot=/tmp/trevolan-package-test-screen.png
    convert "xwd:$root/tmp/Xvfb_screen0" "$shot"
    grep -q /info "$api/requests.log" 2>/dev/null || fail "the program never asked the loopback API (screen in $shot)"
    inside dpkg-query -W -f '${Status}' fonts-noto-color-emoji 2>/dev/null | grep -q 'ok installed' ||
      fail "fonts-noto-color-emoji was not installed with the package's recommendations (screen in $shot)"
    fail "the emoji title shows $count coloured pixels in its label (screen in $shot)"
  fi
  echo "package test: the emoji title shows $count coloured pixels"
  exit 0
fi

deb=$(realpath "${1:?usage: package_test.sh trevolan_VERSION_ARCH.deb}")
mirror=${TREVOLAN_DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [ "$(id -u)" -ne 0 ]; then
  echo "package test skipped: it needs root (mmdebstrap, chroot and mounts)"
  exit 77
fi
if ! curl -sfI --max-time 20 "$mirror/dists/bookworm/Release" >/dev/null; then
  echo "package test skipped: the Debian archive ($mirror) cannot be reached"
  exit 77
fi

cache=${XDG_CACHE_HOME:-$HOME/.cache}/trevolan/package-test
# The tree's tools: what the checks below run, none of what the package needs.
tools=man-db,bash-completion,systemd,xvfb,xauth,xdotool,procps
tarball="$cache/bookworm-$(echo "$tools" | sha256sum | cut -c1-12).tar"
mkdir -p "$cache/archives/partial"
if [ ! -f "$tarball" ]; then
  echo "package test: making the Debian 12 tree (cached in $tarball)"
  # mmdebstrap picks the output's format by its name: it must end in .tar.
  mmdebstrap --quiet --variant=apt --include="$tools" bookworm "${tarball%.tar}.part.tar" "deb $mirror bookworm main"
  mv "${tarball%.tar}.part.tar" "$tarball"
fi

root=$(mktemp -d /tmp/trevolan-package-test.XXXXXX)
cleanup() {
  for m in var/cache/apt/archives dev/pts dev sys proc tmp; do
    mountpoint -q "$root/$m" && umount -l "$root/$m"
  done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$tarball"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/tmp"
# Downloaded packages are kept between runs.
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"

inside apt-get -qq update
inside sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./tmp/trevolan_*.deb' \
  </dev/null >/dev/null || fail "apt-get install of the .deb"
# Running the programs writes nothing under /usr: nothing there is newer than this.
inside touch /var/lib/trevolan-test-stamp

version=$(inside trevolan-cli --version) || fail "trevolan-cli --version"
[[ $version =~ ^trevolan-cli\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "trevolan-cli --version printed '$version'"
# The window's program answers --version without a display, with the same version.
window_version=$(inside env -u DISPLAY trevolan --version) || fail "trevolan --version"
[ "$window_version" = "Trevolan ${version#trevolan-cli }" ] || fail "trevolan --version printed '$window_version'"

# A user with an empty home: the history command answers from no history.
inside useradd --create-home tester
inside su tester -c 'trevolan-cli history' >/dev/null || fail "trevolan-cli history on an empty home"

inside man -w trevolan-cli | grep -qx /usr/share/man/man1/trevolan-cli.1.gz || fail "man -w trevolan-cli"
inside man -w trevolan | grep -qx /usr/share/man/man1/trevolan.1.gz || fail "man -w trevolan"
# The Chinese pages, as man shows them to a reader who asks for Chinese.
for page in trevolan-cli trevolan; do
  inside man -w -L zh_CN "$page" | grep -qx "/usr/share/man/zh_CN/man1/$page.1.gz" || fail "man -w -L zh_CN $page"
done
shown=$(inside man -L zh_CN trevolan-cli) || fail "man -L zh_CN trevolan-cli"
grep -q '在命令行分析短视频' <<<"$shown" && grep -q '^退出状态' <<<"$shown" ||
  fail "man -L zh_CN trevolan-cli shows no Chinese page: $(head -n 5 <<<"$shown")"

# The README beside the changelog, readable with zless.
readme=$(inside zcat /usr/share/doc/trevolan/README.md.gz) || fail "no /usr/share/doc/trevolan/README.md.gz"
grep -q '^Trevolan 分析抖音单个短视频的热度' <<<"$readme" && grep -q '^## The Debian package' <<<"$readme" ||
  fail "/usr/share/doc/trevolan/README.md.gz is not the README"

# The completion, sourced by bash, completes the commands and the period values.
completion=$(inside bash -c 'source /usr/share/bash-completion/bash_completion
  source /usr/share/bash-completion/completions/trevolan-cli
  COMP_WORDS=(trevolan-cli ""); COMP_CWORD=1; COMP_LINE="trevolan-cli "; COMP_POINT=${#COMP_LINE}
  _trevolan_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(trevolan-cli --period ""); COMP_CWORD=2; COMP_LINE="trevolan-cli --period "; COMP_POINT=${#COMP_LINE}
  _trevolan_cli; echo "${COMPREPLY[*]}"') || fail "sourcing the completion"
[ "$completion" = $'history watch refresh compare alerts\n1 3 7 30 all' ] || fail "the completion gave '$completion'"

inside sh -c 'mkdir -p /tmp/run && chmod 700 /tmp/run && XDG_RUNTIME_DIR=/tmp/run systemd-analyze verify --user \
  /usr/lib/systemd/user/trevolan-refresh.service /usr/lib/systemd/user/trevolan-refresh.timer' ||
  fail "systemd-analyze verify --user of the refresh units"

# The window with an emoji title, in a network of its own (above): the API's
# host is this loopback's, under a certificate the tree trusts.
mkdir "$root/tmp/api"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=cc.oceanengine.com \
  -addext subjectAltName=DNS:cc.oceanengine.com -keyout "$root/tmp/api/api.key" -out "$root/tmp/api/api.crt" \
  2>/dev/null || fail "openssl could not make the API's certificate"
cat "$root/tmp/api/api.crt" >>"$root/etc/ssl/certs/ca-certificates.crt"
echo "127.0.0.1 cc.oceanengine.com" >>"$root/etc/hosts"
unshare --net bash "$0" --window "$root" || exit 1
[ -d "$root/root/.local/share/trevolan/cookie" ] || fail "no cookie folder under ~/.local/share/trevolan"
# Qt WebEngine's helper process (Debian's, not ours) makes an empty "locales"
# folder beside itself when it may (root may): Chromium's default place for its
# locale files, which it creates on first use. That folder, empty, is allowed.
rmdir "$root/usr/lib/qt6/libexec/locales" 2>/dev/null && touch -r "$root/usr/lib/qt6/libexec/QtWebEngineProcess" "$root/usr/lib/qt6/libexec"
written=$(inside find /usr -xdev -newer /var/lib/trevolan-test-stamp -print)
[ -z "$written" ] || fail "the programs wrote under /usr: $written"

# Purge: no file of the package is left; the user's history stays.
inside su tester -c 'mkdir -p ~/.local/share/trevolan && echo kept > ~/.local/share/trevolan/history.sqlite3'
files=$(inside dpkg-query -L trevolan)
inside sh -c 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq trevolan' </dev/null >/dev/null || fail "apt-get purge"
while read -r file; do
  [ -f "$root$file" ] && fail "$file is left after the purge"
done <<<"$files"
[ "$(cat "$root/home/tester/.local/share/trevolan/history.sqlite3")" = kept ] || fail "the purge touched the history"
echo "package test: passed"
