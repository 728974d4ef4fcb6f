#!/usr/bin/env bash
# Plays the demo: installs what it needs (Debian 12's packages), builds the
# demo and its soundtrack in build/ and runs build/vesk there with the
# arguments given (./scripts/play.sh --start 150). --help answers here,
# before anything is installed or built.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

usage() {
  cat <<EOF
Usage: $0 [VESK OPTIONS]

Installs what the demo needs (Debian 12's packages), builds the demo and its
soundtrack in $build and plays it there, full screen; Escape
quits. The options go to the demo:

  --start S       start S seconds into the music (0 to 3600)
  --window [WxH]  a resizable window instead of the full screen (1280x720)
  --stats         at the end, a report of the frame times
  --live [DIR]    for work on the scenes, with the shaders rebuilt when saved

$build/vesk --help has them in full, once built.
EOF
}

for argument in "$@"; do
  case "$argument" in
    -h | --help)
      usage
      exit 0
      ;;
  esac
done

capture_hint() {
  if [ -x "$build/vesk-capture" ]; then
    echo "capture frames instead: $build/vesk-capture --at 170 -o frame.png"
  else
    echo "capture frames instead: cmake --build $build --target vesk-capture, then $build/vesk-capture --at 170 -o frame.png"
  fi
}

# The displays the demo could have opened its window on, by name.
displays() {
  local x="" wayland=""
  if [ -n "${DISPLAY:-}" ]; then x="the X display $DISPLAY (DISPLAY)"; fi
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then wayland="the Wayland display $WAYLAND_DISPLAY (WAYLAND_DISPLAY)"; fi
  if [ -n "$x" ] && [ -n "$wayland" ]; then
    echo "$x or $wayland"
  else
    echo "$x$wayland"
  fi
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play.sh: no display to play on here (DISPLAY and WAYLAND_DISPLAY are unset); $(capture_hint)" >&2
  exit 1
fi

# A shader folder given to --live is named from where the user is; the demo
# runs in build/.
arguments=()
live_folder_next=false
for argument in "$@"; do
  if $live_folder_next && [ "${argument:0:1}" != "-" ] && [ "${argument:0:1}" != "/" ]; then
    argument="$PWD/$argument"
  elif [ "${argument:0:7}" = "--live=" ] && [ -n "${argument:7}" ] && [ "${argument:7:1}" != "/" ]; then
    argument="--live=$PWD/${argument:7}"
  fi
  live_folder_next=false
  [ "$argument" = "--live" ] && live_folder_next=true
  arguments+=("$argument")
done

cd "$root"
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vesk vesk-soundtrack -j"$(nproc)"

cd "$build"
status=0
./vesk "${arguments[@]}" || status=$?
if [ "$status" -eq 255 ]; then
  echo "play.sh: the demo could not open its OpenGL 4.5 window on $(displays):" \
    "it needs a graphics card and driver with OpenGL 4.5 (core profile); $(capture_hint)" >&2
fi
exit "$status"
