#!/usr/bin/env bash
# Tries the Debian package as a user would, in a brand-new Debian 12 root of
# its own (scripts/lib/debian_root.sh, made as .ci/run makes the suite's,
# beside it, never inside it):
#   - installs it with apt-get install ./vesk-design_....deb, which brings
#     what it depends on from Debian;
#   - checks that `vesk --version` names the package's version;
#   - as a user in their home folder, which holds no soundtrack, plays the
#     last seconds of the installed demo under Xvfb (--start 190 --stats):
#     the demo ends by itself only at the end of its music, so its ending
#     shows the installed music was found; the report's sound line is shown;
#   - validates the menu entry (desktop-file-validate) and the AppStream data
#     (appstreamcli validate --no-net);
#   - runs lintian on the package and fails on any error or warning.
# The root is removed at the end, however the trial ends.
#
#   scripts/try-package.sh [package.deb]   (default: builds it into dist/)
#
# Needs root on this machine (mmdebstrap, mount, chroot). Shares apt's
# downloaded packages with .ci/run ($VESK_CI_CACHE/apt-archives, default
# ~/.cache/vesk-ci); the root is made under $VESK_CI_ROOT_PARENT (default
# /var/tmp). About two minutes on two cores with a warm apt cache.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh
. scripts/lib/debian_root.sh

started=$SECONDS
say() { printf '== package trial: %s (%d s)\n' "$*" "$((SECONDS - started))"; }

if [ "$(id -u)" -ne 0 ]; then
  echo "try-package: needs root (it makes a Debian root with mmdebstrap and chroots into it)" >&2
  exit 1
fi

if [ -n "${1:-}" ]; then
  deb=$(realpath "$1")
else
  say "building the package"
  bash scripts/build-package.sh dist
  deb=$(ls -t "$PWD"/dist/vesk-design_*.deb | head -n 1)
fi
version=$(dpkg-deb -f "$deb" Version)
upstream_version=${version%-*}

install_missing_packages mmdebstrap
cache=${VESK_CI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vesk-ci}

say "making a minimal Debian 12 root"
new_debian_root "${VESK_CI_ROOT_PARENT:-/var/tmp}"
bind_system_into_root "$cache/apt-archives"
cp "$deb" "$root/tmp/"
package=/tmp/$(basename "$deb")

say "installing $(basename "$deb") and the checkers"
in_root apt-get update -qq
in_root apt-get install -y -qq "$package" xauth desktop-file-utils appstream lintian >/dev/null

say "vesk --version"
printed=$(in_root vesk --version)
echo "$printed"
[ "$printed" = "vesk $upstream_version" ] || { echo "expected 'vesk $upstream_version'" >&2; exit 1; }

say "playing the installed demo from a user's home folder"
in_root useradd --create-home --shell /bin/bash viewer
as_viewer() {
  chroot --userspec=viewer:viewer "$root" /usr/bin/env -i HOME=/home/viewer USER=viewer LOGNAME=viewer \
    LANG=C.UTF-8 TERM=dumb PATH=/usr/local/bin:/usr/bin:/bin "$@"
}
report=$(as_viewer timeout 600 bash -c \
  'cd && [ ! -e Vesk.vhs ] && exec xvfb-run -a -s "-screen 0 1920x1080x24" vesk --start 190 --stats') || {
  status=$?
  [ "$status" -eq 124 ] && echo "the demo did not end by itself: its music was not found" >&2
  echo "the demo ended with status $status" >&2
  exit 1
}
echo "$report"
grep -q '^sound: ' <<<"$report" || { echo "the report names no sound output" >&2; exit 1; }
grep -q '^    9 ' <<<"$report" || { echo "the report shows no frame of scene 9" >&2; exit 1; }

say "checking the menu entry and the AppStream data"
in_root desktop-file-validate /usr/share/applications/vesk-design.desktop
in_root appstreamcli validate --no-net /usr/share/metainfo/design.vesk.VeskDesign.metainfo.xml

say "lintian"
as_viewer lintian --display-info --fail-on error,warning "$package"

say "the package installs, plays with its music from the home folder and is lintian-clean"
