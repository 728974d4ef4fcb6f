#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and tests them under
# Wine on a virtual 1920x1080 display: how the demo ends, when it changes
# scene, that a soundtrack carrying video is only heard, that the live mode
# takes a key and reloads a saved shader, and that the capture tool draws
# what the Linux build draws.
#
#   scripts/test-windows.sh [Windows build folder]   (default: build-windows)
#
# The Linux build in build/ (or $VESK_LINUX_BUILD) gives the reference
# pictures and the soundtrack; its capture tool and soundtrack are built here
# when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${VESK_JOBS:-2}

# The builds are CMakePresets.json's presets windows and release (a Linux
# build folder other than build/ is configured with the preset and built by
# its path, as a build preset builds its own folder only), the run
# tests/wine/CMakePresets.json's preset wine, which takes the folders and
# Wine's loader from the environment.
bash scripts/build-windows.sh ${1:+"$1"}
export VESK_WINDOWS_BUILD VESK_LINUX_BUILD VESK_WINE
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

VESK_WINE=$(dpkg -L wine64 | grep -E '/wine64$' | head -n 1)
cd tests/wine
cmake --preset wine >/dev/null
cmake --build --preset wine -j"$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset wine
