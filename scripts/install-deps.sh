#!/usr/bin/env bash
# Installs everything the demo, its tools and its tests need, from Debian's
# packages. The browser edition's and the Windows build's own tools are
# installed by their scripts (build-web.sh, build-windows.sh).
set -euo pipefail
. "$(dirname "$0")/lib/packages.sh"

packages=(
  build-essential cmake pkg-config
  libglfw3-dev libglew-dev libassimp-dev
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa gstreamer1.0-x
  libgl1-mesa-dri libgl-dev libx11-dev libxtst-dev
  glslang-tools
  libstb-dev libcxxopts-dev
  libgtest-dev googletest nlohmann-json3-dev libebur128-dev nettle-dev
  xvfb xauth xdotool
  firefox-esr
  libegl-dev ffmpeg parallel
  apitrace
  pulseaudio pulseaudio-utils
  chromium python3 dpkg-dev
  mesa-vulkan-drivers
  optipng
)

install_missing_packages "${packages[@]}"
