#!/usr/bin/env bash
# Cross-builds vesk.exe, vesk-capture.exe and vesk-synth.exe for 64-bit
# Windows on a Debian machine: statically linked console programs that load
# only Windows' own DLLs.
#
#   scripts/build-windows.sh [build folder]       (default: build-windows)
#
# Installs the mingw-w64 toolchain (and Wine, which runs the soundtrack
# generator and vesk-shader-embed during the build and the tests afterwards)
# from Debian's packages, builds GLFW, GLEW, Assimp (OBJ importer only) and
# minizip as static mingw libraries from Debian's own source packages, and
# keeps them in a cache outside the clone (default ~/.cache/vesk-windows, or
# $VESK_WINDOWS_CACHE) that later runs and later clones reuse; each library
# is kept under a hash of the code that builds it and the versions of the
# packages it is made from, so a change to either builds it anew
# (scripts/lib/library_cache.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib/packages.sh
. scripts/lib/source_packages.sh
. scripts/lib/library_cache.sh

# The project is configured and built by CMakePresets.json's preset windows
# (its folder build-windows/); a folder given here is configured with the
# same preset and built by its path, as a build preset builds its own folder
# only.
if [ -n "${1:-}" ]; then
  build_dir=$1 folder=(-B "$1") build=("$1")
else
  build_dir=build-windows folder=() build=(--preset windows)
fi
cache=${VESK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vesk-windows}
jobs=${VESK_JOBS:-2}
triplet=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
sources=$cache/src
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

log() { printf '== %s\n' "$*"; }

packages=(
  build-essential cmake pkg-config dpkg-dev patch glslang-tools
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libutfcpp-dev libstb-dev libcxxopts-dev nlohmann-json3-dev
  wine64
)
# What the libraries are made with: their builds are kept per version (and
# per toolchain file).
toolchain_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                    mingw-w64-x86-64-dev cmake)
library_inputs=("$toolchain")

# pkg-config sees only the cross prefixes, so nothing of the host's Linux
# libraries leaks into a Windows link.
export PKG_CONFIG_LIBDIR=/usr/$triplet/lib/pkgconfig
export PKG_CONFIG_PATH=
export PKG_CONFIG_SYSROOT_DIR=

cmake_library() {
  local name=$1 source=$2
  shift 2
  rm -rf "${work:?}/$name"
  cmake -S "$source" -B "$work/$name" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVESK_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.configure.log" || show_log "$work/$name.configure.log"
  cmake --build "$work/$name" -j"$jobs" >"$work/$name.build.log" || show_log "$work/$name.build.log"
  cmake --install "$work/$name" >"$work/$name.install.log" || show_log "$work/$name.install.log"
  rm -rf "${work:?}/$name"
}

build_glfw() {
  local source
  source=$(source_package glfw3)
  cmake_library glfw "$source" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
}

build_glew() {
  local source
  source=$(source_package glew)
  cmake_library glew "$source/build/cmake" -DBUILD_UTILS=OFF
}

# Debian's Assimp source carries no unzip code of its own, so it takes
# minizip from zlib's source (contrib/minizip), built here as a static
# library with a pkg-config file in the prefix.
build_minizip() {
  local source out=$work/minizip cc=$triplet-gcc-posix
  source=$(source_package zlib)/contrib/minizip
  rm -rf "$out" && mkdir -p "$out" "$prefix/lib/pkgconfig" "$prefix/include/minizip"
  local file
  for file in ioapi unzip zip iowin32; do
    $cc -O2 -I/usr/$triplet/include -c "$source/$file.c" -o "$out/$file.o"
  done
  $triplet-ar rcs "$prefix/lib/libminizip.a" "$out"/*.o
  cp "$source"/{ioapi,unzip,zip,iowin32,crypt}.h "$prefix/include/minizip/"
  cat >"$prefix/lib/pkgconfig/minizip.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include/minizip

Name: minizip
Description: Minizip zip file manipulation library (static, mingw)
Version: 1.2.13
Requires: zlib
Libs: -L\${libdir} -lminizip
Cflags: -I\${includedir}
EOF
  rm -rf "$out"
}

build_assimp() {
  local source
  source=$(assimp_source)
  PKG_CONFIG_LIBDIR=${library_prefix[minizip]}/lib/pkgconfig:$PKG_CONFIG_LIBDIR \
  cmake_library assimp "$source" \
    -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_OBJ_IMPORTER=ON \
    -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF -DASSIMP_NO_EXPORT=ON \
    -DASSIMP_BUILD_TESTS=OFF -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_SAMPLES=OFF \
    -DASSIMP_BUILD_ZLIB=OFF -DASSIMP_BUILD_DRACO=OFF -DASSIMP_WARNINGS_AS_ERRORS=OFF \
    -DASSIMP_INSTALL_PDB=OFF -DASSIMP_BUILD_DOCS=OFF \
    -DZLIB_LIBRARY=/usr/$triplet/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triplet/include \
    -DCMAKE_CXX_FLAGS="-isystem /usr/include/utf8cpp"
}

# stb's PNG writer and cxxopts are header-only: Debian's headers are copied
# into the prefix.
build_headers() {
  mkdir -p "$prefix/include/stb"
  cp /usr/include/stb/stb_image_write.h "$prefix/include/stb/"
  cp /usr/include/cxxopts.hpp "$prefix/include/"
}

# nlohmann's JSON library is header-only too (vesk-capture --bench --json).
build_json() {
  mkdir -p "$prefix/include"
  cp -r /usr/include/nlohmann "$prefix/include/"
}

install_missing_packages "${packages[@]}"
cached_library glfw "${toolchain_packages[@]}" src:glfw3
cached_library glew "${toolchain_packages[@]}" src:glew
cached_library minizip "${toolchain_packages[@]}" src:zlib libz-mingw-w64-dev
cached_library assimp:minizip "${toolchain_packages[@]}" src:assimp libz-mingw-w64-dev libutfcpp-dev
cached_library headers libstb-dev libcxxopts-dev
cached_library json nlohmann-json3-dev
libraries=
for name in glfw glew minizip assimp headers json; do
  libraries+=${libraries:+;}${library_prefix[$name]}
done

# The soundtrack generator and vesk-shader-embed run under Wine during the
# build. Wine's 64-bit loader is not on PATH in Debian's package. The prefix
# is booted on its own first, so the build's Wine runs never race Wine's
# first start.
wine=$(dpkg -L wine64 | grep -E '/wine64$' | head -n 1)
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The prefix is the build folder's own: Wine writes into it as it runs.
export WINEPREFIX=${WINEPREFIX:-$(realpath -m "$build_dir")/wine-prefix}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  log "making the Wine prefix $WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  "$wine" wineboot --init >/dev/null 2>&1
  "$(dirname "$wine")/wineserver64" --wait
fi

log "building the project into $build_dir"
fresh=$(cmake_fresh_for_libraries "$build_dir" "$libraries")
VESK_WINDOWS_PREFIX=$libraries VESK_WINE=$wine cmake --preset windows $fresh "${folder[@]}" >/dev/null
cmake --build "${build[@]}" -j"$jobs"
log "done: $build_dir/vesk.exe $build_dir/vesk-capture.exe $build_dir/vesk-synth.exe"
