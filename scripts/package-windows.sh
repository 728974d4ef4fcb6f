#!/usr/bin/env bash
# Makes dist/vesk-design-windows.zip: vesk.exe, the soundtrack "Vesk.vhs" and
# a short text on how to run them.
#
# The program comes from scripts/build-windows.sh. The soundtrack is the one
# the Linux build renders (build/, or $VESK_LINUX_BUILD), the reference file
# the project's tests check; it is rendered here when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh

windows_build=$(realpath -m "${VESK_WINDOWS_BUILD:-build-windows}")
linux_build=$(realpath -m "${VESK_LINUX_BUILD:-build}")
jobs=${VESK_JOBS:-2}

bash scripts/build-windows.sh "$windows_build"

if [ ! -f "$linux_build/Vesk.vhs" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$linux_build" -j"$jobs" --target vesk-soundtrack
fi

install_missing_packages zip

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder=$stage
cp "$windows_build/vesk.exe" "$folder/"
cp "$linux_build/Vesk.vhs" "$folder/"
# Windows line ends for Notepad.
sed 's/$/\r/' >"$folder/README.txt" <<'EOF'
Vesk Design - real-time demo for Windows

Needs
  - 64-bit Windows
  - a graphics card and driver with OpenGL 4.5 (core profile)
  - an audio output for the soundtrack

Run
  Keep vesk.exe and Vesk.vhs in the same folder and start vesk.exe
  (double-click it, or run it from a command prompt in that folder).
  It takes over the primary monitor at its current resolution and plays
  for a little over three minutes with its soundtrack.

  Escape ends it early; so does closing the window.

If it ends at once without a picture, the graphics driver offers no
OpenGL 4.5 core context: update the driver. Without Vesk.vhs beside it
the demo stays silent on its first scene until Escape.
EOF

zip_file=$PWD/dist/vesk-design-windows.zip
mkdir -p dist
rm -f "$zip_file"
(cd "$stage" && zip -q -X "$zip_file" vesk.exe Vesk.vhs README.txt)
echo "made dist/vesk-design-windows.zip:"
zip -sf "$zip_file"
