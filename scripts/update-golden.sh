#!/usr/bin/env bash
# Stores the golden pictures anew: builds, renders every picture of the
# golden set (tests/gpu/golden_pictures.h) and writes into tests/golden/ those
# whose pixels changed, then shrinks the written files losslessly with
# optipng when it is installed. Only for a change that is meant to alter a
# picture: look at the new pictures and commit them with that change.
#
#   scripts/update-golden.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target store_golden_pictures
# The pictures are the same bytes whichever context renders them: the
# current X display, else EGL or a private Xvfb.
mapfile -t written < <(build/store_golden_pictures tests/golden)
if [ "${#written[@]}" -eq 0 ]; then
  echo "update-golden: every stored picture already holds what the shaders render"
  exit 0
fi
if command -v optipng >/dev/null; then
  optipng -quiet -o2 "${written[@]}"
else
  echo "update-golden: optipng is not installed; the pictures are stored as written (about twice the size)" >&2
fi
printf 'stored %s\n' "${written[@]}"
