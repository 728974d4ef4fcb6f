#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test on the real
# OpenGL driver (Mesa's llvmpipe) under a virtual 1920x1080 display, then
# the golden pictures on two other OpenGL implementations (Zink over the
# Vulkan drivers lavapipe and SwiftShader; CTest label "portable"), and every
# pass in its checked variant in build-checks/ (label "checks": no undefined
# operation reached). Then the browser edition is built
# (scripts/build-web.sh) and tested in headless Chromium and in Firefox ESR
# (label "browser"). Then it builds the demo, the capture tool and their
# tests again in build-sanitize/ with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the tests labelled "sanitize" there;
# any sanitizer report fails the test it shows in. Last, the Windows
# programs are cross-built and tested under Wine. Each stage says how long
# it took.
#
#   scripts/test.sh           everything (what CI runs)
#   scripts/test.sh --quick   the normal build only, without the tests that
#                             take minutes (CTest label "long"), the browser
#                             tests, the sanitizer build and the Windows build
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

display=(xvfb-run -a -s "-screen 0 1920x1080x24")
started=$SECONDS

# stage NAME COMMAND...: runs COMMAND and says how long it took.
stage() {
  local name=$1 begun=$SECONDS
  shift
  printf '== stage: %s\n' "$name"
  "$@"
  printf '== stage: %s took %d s (%d s in all)\n' "$name" "$((SECONDS - begun))" "$((SECONDS - started))"
}

# The builds and the test runs are CMakePresets.json's: release (build/),
# sanitize (build-sanitize/, the target sanitize-tests), and the test presets
# release (all but the browser's and the portable ones), quick, portable,
# browser and sanitize.
build() {
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$(nproc)"
}

build_sanitize() {
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize -j"$(nproc)"
}

# The checked shader variants (docs/testing.md): only what their test needs.
build_checks() {
  cmake -S . -B build-checks -DCMAKE_BUILD_TYPE=Release -DVESK_SHADER_CHECKS=ON >/dev/null
  cmake --build build-checks -j"$(nproc)" --target test_shader_checks
}

stage "packages" bash scripts/install-deps.sh
stage "build" build
if [ "$quick" -eq 1 ]; then
  stage "tests" "${display[@]}" ctest --preset quick
  exit 0
fi
stage "tests" "${display[@]}" ctest --preset release
# Both Vulkan drivers are installed above: here a missing one fails the
# stage instead of skipping it.
stage "portable tests" env VESK_REQUIRE_PORTABLE=1 "${display[@]}" ctest --preset portable
# No pass reaches an undefined operation at any of the tested times.
stage "shader checks build" build_checks
stage "shader checks" "${display[@]}" ctest --test-dir build-checks -L checks --output-on-failure

# The browser edition in a real browser.
stage "browser build" bash scripts/build-web.sh
stage "browser tests" "${display[@]}" ctest --preset browser

stage "sanitizer build" build_sanitize
stage "sanitizer tests" "${display[@]}" ctest --preset sanitize

# The Windows build, cross-compiled and run under Wine.
stage "Windows build" bash scripts/build-windows.sh
stage "Windows tests" bash scripts/test-windows.sh
