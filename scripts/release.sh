#!/usr/bin/env bash
# Makes a release of Vesk Design into dist/:
#   vesk-design_<version>-1_amd64.deb     the Debian package
#                                         (scripts/build-package.sh), checked
#                                         with lintian
#   vesk-design-<version>-windows.zip     vesk.exe, Vesk.vhs, the info file and
#                                         a screenshot (scripts/package-windows.sh)
#   vesk-design-<version>-web.zip         the browser edition's static files
#                                         (scripts/build-web.sh), in a folder
#                                         vesk-design-<version>-web/
#   vesk-design-<version>.mp4             with --video only: the whole
#                                         production, 1920x1080, 60 fps, with
#                                         its music (vesk-capture --video)
#   SHA256SUMS                            the archives' SHA-256 sums
#
#   scripts/release.sh            the three archives and the sums
#   scripts/release.sh --video    and the video, which takes hours on a
#                                 machine without a graphics card (an
#                                 interrupted export resumes when run again)
#
# The version is project(VERSION) of the top CMakeLists.txt. Everything is
# built from this clone: build/ (the Linux build: the soundtrack, the info
# file, the screenshot), build-package/, build-windows/ and build-web/. The
# Windows and browser libraries are cached outside the clone, as the test
# scripts cache them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh

video=false
case "${1:-}" in
  "") ;;
  --video) video=true ;;
  -h | --help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "usage: scripts/release.sh [--video]" >&2; exit 2 ;;
esac

export VESK_JOBS=${VESK_JOBS:-$(nproc)}
started=$SECONDS
step() { printf '== release: %s (%d s)\n' "$*" "$((SECONDS - started))"; }

step "the Linux build (build/)"
bash scripts/install-deps.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release -j"$VESK_JOBS" --target vesk vesk-capture vesk-soundtrack vesk-packaging-texts >/dev/null
version=$(build/vesk --version)
version=${version#vesk }
step "version $version"

mkdir -p dist
rm -f dist/vesk-design_"$version"-*.deb dist/vesk-design-"$version"-*.zip dist/SHA256SUMS
archives=()

step "the Debian package"
bash scripts/build-package.sh dist
deb=$(ls dist/vesk-design_"$version"-*_*.deb)
install_missing_packages lintian
lintian --fail-on error,warning "$deb"
archives+=("$(basename "$deb")")

step "the Windows archive"
bash scripts/package-windows.sh dist
archives+=("vesk-design-$version-windows.zip")

step "the browser edition"
web=$(mktemp -d)
trap 'rm -rf "$web"' EXIT
bash scripts/build-web.sh "$web/vesk-design-$version-web"
(cd "$web" && zip -q -r -X "$OLDPWD/dist/vesk-design-$version-web.zip" "vesk-design-$version-web")
archives+=("vesk-design-$version-web.zip")

if $video; then
  step "the video (hours without a graphics card)"
  build/vesk-capture --video "dist/vesk-design-$version.mp4" --soundtrack build/Vesk.vhs
  archives+=("vesk-design-$version.mp4")
fi

(cd dist && sha256sum "${archives[@]}" >SHA256SUMS)
step "done: dist/"
(cd dist && ls -l "${archives[@]}" SHA256SUMS)
