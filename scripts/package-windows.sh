#!/usr/bin/env bash
# Makes the Windows release archive dist/vesk-design-<version>-windows.zip:
#   vesk.exe          the demo, stripped (a console program, as built)
#   Vesk.vhs          the soundtrack, beside it, where the demo looks
#   vesk-design.nfo   title, version, date, credits, platform, requirements,
#                     how to quit and the archive's files (plain ASCII, at
#                     most 80 columns, Windows line ends)
#   vesk-design.png   a 1920x1080 screenshot taken with vesk-capture
#
#   scripts/package-windows.sh [output folder]     (default: dist)
#
# The program comes from scripts/build-windows.sh (build-windows/, or
# $VESK_WINDOWS_BUILD). The version, the info file, the soundtrack (the
# reference file the project's tests check) and the screenshot come from
# the Linux build (build/, or $VESK_LINUX_BUILD), built here when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh

out=$(realpath -m "${1:-dist}")
windows_build=$(realpath -m "${VESK_WINDOWS_BUILD:-build-windows}")
linux_build=$(realpath -m "${VESK_LINUX_BUILD:-build}")
jobs=${VESK_JOBS:-2}

bash scripts/build-windows.sh "$windows_build"

bash scripts/install-deps.sh >/dev/null
cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$linux_build" -j"$jobs" --target vesk vesk-capture vesk-soundtrack vesk-packaging-texts >/dev/null

install_missing_packages zip

version=$("$linux_build/vesk" --version)
version=${version#vesk }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
x86_64-w64-mingw32-strip -o "$stage/vesk.exe" "$windows_build/vesk.exe"
cp "$linux_build/Vesk.vhs" "$stage/"
# Windows line ends for Notepad.
sed 's/$/\r/' "$linux_build/packaging/vesk-design.nfo" >"$stage/vesk-design.nfo"
# The traced logo at 45 s into the music, as the icons show it.
"$linux_build/vesk-capture" --at 45 -o "$stage/vesk-design.png"

zip_file=$out/vesk-design-$version-windows.zip
mkdir -p "$out"
rm -f "$zip_file"
(cd "$stage" && zip -q -X "$zip_file" vesk.exe Vesk.vhs vesk-design.nfo vesk-design.png)
echo "made $zip_file:"
zip -sf "$zip_file"
