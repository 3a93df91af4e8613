#!/usr/bin/env bash
# The Debian package, tried as a user gets it: CPack makes it from a build, dpkg installs it on this
# machine, the installed program plays a few seconds of the show headless from its installed data,
# the launcher entry, the AppStream metadata and the manual page are checked, and the package is
# removed again, leaving nothing behind. Needs root (it installs into /usr); without it, or when a
# quorvint package is installed already, it says so and passes over. Runs of it on one machine take
# turns (a lock), so two test runs never install and remove under each other.
# Usage: tests/package/package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)
say() { echo "package test: $*"; }
if [[ $(id -u) -ne 0 ]]; then
  say "skipped: installing a package needs root"
  exit 0
fi
work=$(mktemp -d)
installed=""
cleanup() {
  if [[ -n $installed ]]; then dpkg -r quorvint >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

exec 9>/run/lock/quorvint-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' quorvint 2>/dev/null | grep -q "install ok installed"; then
  say "skipped: a quorvint package is installed already; it is left as it is"
  exit 0
fi

# Everything the package holds is built first (scripts/run builds only the program).
quietly() { "$@" >"$work/log.txt" 2>&1 || { cat "$work/log.txt"; say "failed: $*"; exit 1; }; }
quietly cmake --build "$build" --parallel "$(nproc)"
(cd "$work" && quietly cpack --config "$build/CPackConfig.cmake" -B "$work")
deb=$(ls "$work"/quorvint_*.deb)
say "made $(basename "$deb") ($(du -h "$deb" | cut -f1))"
dpkg-deb --field "$deb" Depends | grep -q "libsdl2" || { say "no SDL in Depends"; exit 1; }

# apt-get waits for dpkg's lock (an unattended upgrade, another apt) instead of failing.
installed=yes
DEBIAN_FRONTEND=noninteractive quietly apt-get install -y -o DPkg::Lock::Timeout=300 "$deb"
for f in /usr/bin/quorvint /usr/bin/quorvint-pack /usr/bin/quorvint-unpack \
  /usr/bin/quorvint-flash-check /usr/share/quorvint/quorvint.dat /usr/share/quorvint/quorvint.s3m \
  /usr/share/quorvint/dravok.s3m /usr/share/quorvint/show-maps /usr/share/man/man6/quorvint.6.gz \
  /usr/share/applications/org.quorvint.quorvint.desktop \
  /usr/share/metainfo/org.quorvint.quorvint.metainfo.xml \
  /usr/share/icons/hicolor/256x256/apps/org.quorvint.quorvint.png; do
  [[ -f $f ]] || { say "missing after install: $f"; exit 1; }
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/org.quorvint.quorvint.desktop
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net /usr/share/metainfo/org.quorvint.quorvint.metainfo.xml >/dev/null
fi
zcat /usr/share/man/man6/quorvint.6.gz | grep -q '^\.SH OPTIONS' || { say "bad manual page"; exit 1; }
zcat /usr/share/man/man6/quorvint.6.gz | grep -q 'start\\-at' || { say "manual lacks --start-at"; exit 1; }

# The installed program, from a folder of its own: it finds its data beside itself.
cd "$work"
env -u QUORVINT_DATA /usr/bin/quorvint --headless --sound off --verbose --key-at 4 \
  --record "$work/rec" --quiet >"$work/out.txt" 2>"$work/err.txt" || {
  say "the installed program failed:"; cat "$work/err.txt"; exit 1; }
grep -q "/usr/share/quorvint" "$work/err.txt" || { say "data not found in /usr/share/quorvint:"; cat "$work/err.txt"; exit 1; }
grep -q "quorvint" "$work/out.txt" || { say "no closing text"; exit 1; }
frames=$(ls "$work/rec" | grep -c '^frame-.*\.png$')
((frames > 200)) || { say "only $frames frames"; exit 1; }
say "the installed program played 4 s ($frames frames) and printed its closing text"

quietly dpkg -r quorvint
installed=""
for f in /usr/bin/quorvint /usr/share/quorvint /usr/share/man/man6/quorvint.6.gz \
  /usr/share/applications/org.quorvint.quorvint.desktop; do
  [[ ! -e $f ]] || { say "left after removal: $f"; exit 1; }
done
say "passed: installed, played and removed"
