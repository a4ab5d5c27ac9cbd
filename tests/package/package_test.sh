#!/usr/bin/env bash
# The Debian package in a clean Debian 12 tree: tests/package/package_test.sh DEB
# mmdebstrap makes a minimal bookworm tree with the tools of this test only
# (kept as a tarball under ~/.cache/trevolan/ and made afresh when missing);
# each run unpacks it anew, installs the .deb with apt-get, so that its Depends
# bring everything, and checks the installed programs inside. Skipped with one
# line (exit 77) without root or without the Debian archive.
set -euo pipefail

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

inside() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
fail() { echo "package test FAILED: $*" >&2; exit 1; }

inside apt-get -qq update
inside sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ./tmp/trevolan_*.deb' \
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

# The window, as root, until it is on the screen; then ended.
inside sh -c 'Xvfb :7 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & echo $! >/tmp/xvfb.pid
  for i in $(seq 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done
  DISPLAY=:7 trevolan >/tmp/trevolan.log 2>&1 & echo $! >/tmp/trevolan.pid
  DISPLAY=:7 timeout 120 xdotool search --sync --onlyvisible --name "^Trevolan（" >/dev/null; status=$?
  kill $(cat /tmp/trevolan.pid); wait $(cat /tmp/trevolan.pid) 2>/dev/null
  kill $(cat /tmp/xvfb.pid)
  [ $status -eq 0 ] || cat /tmp/trevolan.log
  exit $status' || fail "the window did not become visible"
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
