#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test on the real
# OpenGL driver (Mesa's llvmpipe) under a virtual 1920x1080 display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j2

# The Windows build, cross-compiled and run under Wine.
bash scripts/test-windows.sh
