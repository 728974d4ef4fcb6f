#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and the release
# archive (scripts/package-windows.sh), unpacks it, and tests under Wine on a
# virtual 1920x1080 display: the archive's files, how the demo from it (the
# stripped vesk.exe) ends, when it changes scene, that it finds the
# soundtrack beside it, that a soundtrack carrying video is only heard, that
# the live mode takes a key and reloads a saved shader, and that the capture
# tool draws what the Linux build draws.
#
#   scripts/test-windows.sh [Windows build folder]   (default: build-windows)
#
# The Linux build in build/ (or $VESK_LINUX_BUILD) gives the reference
# pictures and the soundtrack; its capture tool and soundtrack are built here
# when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh

jobs=${VESK_JOBS:-2}

# The builds are CMakePresets.json's presets windows and release (a Linux
# build folder other than build/ is configured with the preset and built by
# its path, as a build preset builds its own folder only), the run
# tests/wine/CMakePresets.json's preset wine, which takes the folders and
# Wine's loader from the environment.
bash scripts/build-windows.sh ${1:+"$1"}
export VESK_WINDOWS_BUILD VESK_LINUX_BUILD VESK_WINE VESK_RELEASE_FOLDER
VESK_WINDOWS_BUILD=$(realpath -m "${1:-build-windows}")

# The Linux side: Xvfb, GoogleTest, Xlib and the reference tools.
bash scripts/install-deps.sh
if [ -n "${VESK_LINUX_BUILD:-}" ]; then
  VESK_LINUX_BUILD=$(realpath -m "$VESK_LINUX_BUILD")
  cmake --preset release -B "$VESK_LINUX_BUILD" >/dev/null
  cmake --build "$VESK_LINUX_BUILD" -j"$jobs" --target vesk-capture vesk-soundtrack
else
  VESK_LINUX_BUILD=$PWD/build
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$jobs" --target vesk-capture vesk-soundtrack
fi

# The release archive, made from these two builds and unpacked as a viewer
# would.
VESK_WINDOWS_BUILD=$VESK_WINDOWS_BUILD VESK_LINUX_BUILD=$VESK_LINUX_BUILD \
  bash scripts/package-windows.sh "$VESK_WINDOWS_BUILD/release"
VESK_RELEASE_FOLDER=$VESK_WINDOWS_BUILD/release/unpacked
install_missing_packages unzip
rm -rf "$VESK_RELEASE_FOLDER"
unzip -q "$(ls "$VESK_WINDOWS_BUILD"/release/vesk-design-*-windows.zip)" -d "$VESK_RELEASE_FOLDER"

VESK_WINE=$(dpkg -L wine64 | grep -E '/wine64$' | head -n 1)
cd tests/wine
cmake --preset wine >/dev/null
cmake --build --preset wine -j"$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset wine
