#!/usr/bin/env bash
# Makes the desktop icons packaging/icons/<N>x<N>/vesk-design.png, the sizes
# the freedesktop hicolor theme expects, from one of the production's own
# frames: the traced VESK logo 45 s into the music, cropped to a square
# around its "ESK" and scaled down.
#
#   packaging/make-icons.sh [build folder]     (default: build)
#
# The icons are committed rather than made by every package build, so that
# the package builds without rendering anything (no OpenGL context needed
# where it is built) and the installed icons are the ones reviewed here. Run
# this again only when the scene's picture changes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/vesk-capture" --at 45 -o "$work/frame.png"
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "packaging/icons/${size}x${size}"
  ffmpeg -v error -y -i "$work/frame.png" \
    -vf "crop=1080:1080:565:0,scale=${size}:${size}:flags=lanczos,format=rgb24" \
    -frames:v 1 "packaging/icons/${size}x${size}/vesk-design.png"
done
echo "made packaging/icons/*/vesk-design.png"
