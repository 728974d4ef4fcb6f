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

windows_build=$(realpath -m "${1:-build-windows}")
linux_build=$(realpath -m "${VESK_LINUX_BUILD:-build}")
jobs=${VESK_JOBS:-2}

bash scripts/build-windows.sh "$windows_build"

# The Linux side: Xvfb, GoogleTest, Xlib and the reference tools.
bash scripts/install-deps.sh
cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$linux_build" -j"$jobs" --target vesk-capture vesk-soundtrack

wine=$(dpkg -L wine64 | grep -E '/wine64$' | head -n 1)
tests=$windows_build/wine-tests
cmake -S tests/wine -B "$tests" -DCMAKE_BUILD_TYPE=Release \
  -DVESK_WINE="$wine" \
  -DVESK_WINDOWS_BUILD="$windows_build" \
  -DVESK_LINUX_CAPTURE="$linux_build/vesk-capture" \
  -DVESK_SOUNDTRACK="$linux_build/Vesk.vhs" >/dev/null
cmake --build "$tests" -j"$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$tests" --output-on-failure
