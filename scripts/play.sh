#!/usr/bin/env bash
# Installs what the demo needs, builds it and plays it (Escape quits).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"

if [ ! -f build/Vesk.vhs ] && [ -x build/vesk-synth ]; then
  (cd build && ./vesk-synth Vesk.vhs)
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here to play on; capture frames instead, e.g.: build/vesk-capture --at 170 -o frame.png"
  exit 0
fi
cd build
exec ./vesk
