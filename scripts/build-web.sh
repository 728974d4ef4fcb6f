#!/usr/bin/env bash
# Builds the browser edition into dist/web/ (or the folder given): the page,
# its JavaScript and WebAssembly, and the soundtrack encoded for browsers,
# served as static files (scripts/serve-web.sh shows it on localhost).
#
#   scripts/build-web.sh [output folder]          (default: dist/web)
#   scripts/build-web.sh --prepare                (only the library cache)
#
# Installs Debian's emscripten (and chromium and firefox-esr, which the
# browser tests run, with npm for their driver's modules, and ffmpeg, which
# encodes the music), then builds Assimp's OBJ importer
# with its zlib and minizip as static WebAssembly libraries from Debian's own
# source packages into a cache outside the clone (default
# ~/.cache/vesk-web, or $VESK_WEB_CACHE) that later runs and later clones
# reuse; each library is kept under a hash of the code that builds it and
# the versions of the packages it is made from, so a change to either
# builds it anew (scripts/lib/library_cache.sh).
#
# Emscripten's own system libraries (libc, libc++, the OpenGL ES 3 and GLFW
# layers) come prebuilt in Debian's package. Where that copy is missing or
# incomplete they are built on first use into the same cache instead.
#
# The program is the host's own C++ (host/sources.cmake with the browser's
# window, soundtrack player and entry) compiled by web/CMakeLists.txt with
# Emscripten's toolchain into build-web/, in a release build without debug
# info. Its shader texts are the OpenGL ES 3.00 ones that the native build
# (build/) writes, validates and embeds; the music is encoded from the WAV
# that the native build generates, twice (AAC in MP4, Opus in WebM). Last
# it installs the browser tests' driver modules (tests/browser, npm ci) and
# prints the folder's size.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

prepare_only=false
out=dist/web
case "${1:-}" in
  --prepare) prepare_only=true ;;
  -h | --help) sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  "") ;;
  *) out=$1 ;;
esac

cache=${VESK_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vesk-web}
jobs=${VESK_JOBS:-2}
sources=$cache/src
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

log() { printf '== %s\n' "$*"; }
. scripts/lib/packages.sh
. scripts/lib/source_packages.sh
. scripts/lib/library_cache.sh

packages=(
  build-essential cmake pkg-config dpkg-dev patch glslang-tools
  emscripten nodejs ffmpeg chromium firefox-esr python3
  libutfcpp-dev libstb-dev libcxxopts-dev
)
# What the libraries are made with: their builds are kept per version.
toolchain_packages=(emscripten cmake)

# Debian's emcc looks for its JavaScript helpers (acorn, terser) among
# Debian's node modules; a node from elsewhere does not search there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Debian's emscripten ships its system libraries prebuilt in a frozen cache
# under /usr/share/emscripten. A link that needs one it lacks fails there;
# the libraries are then built into $cache/emcache-VERSION on first use
# (about ten minutes on two cores) and found there by later runs of the same
# emscripten.
use_emscripten_libraries() {
  local probe=$work/probe
  mkdir -p "$probe"
  printf '#include <GLFW/glfw3.h>\n#include <GLES3/gl3.h>\nint main() { glfwInit(); glClear(GL_COLOR_BUFFER_BIT); }\n' >"$probe/probe.cpp"
  if [ -z "${EM_CACHE:-}" ] &&
    em++ -O2 "$probe/probe.cpp" "${web_link_flags[@]}" -o "$probe/probe.js" >"$probe/log" 2>&1; then
    rm -rf "$probe"
    return
  fi
  export EM_CACHE=${EM_CACHE:-$cache/emcache-$(dpkg-query -W -f='${Version}' emscripten)}
  export EM_FROZEN_CACHE=  # empty: false (any text, "0" too, counts as true)
  log "Emscripten's system libraries into $EM_CACHE (first use builds them)"
  em++ -O2 "$probe/probe.cpp" "${web_link_flags[@]}" -o "$probe/probe.js" >"$probe/log" 2>&1 ||
    { cat "$probe/log" >&2; exit 1; }
  rm -rf "$probe"
}

# What every WebAssembly link of the demo uses: GLFW 3 on a canvas, WebGL 2
# as OpenGL ES 3.0.
web_link_flags=(-sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3)

toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake

pkg_config_file() {
  local name=$1 description=$2 version=$3 requires=$4 libs=$5 includedir=$6
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$name.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=$includedir

Name: $name
Description: $description
Version: $version
Requires: $requires
Libs: -L\${libdir} $libs
Cflags: -I\${includedir}
EOF
}

# zlib and minizip (zlib's contrib/minizip) from Debian's zlib source: Assimp
# always compiles its zip reader, which needs both.
build_zlib() {
  local source objects=$work/zlib file
  source=$(source_package zlib)
  rm -rf "$objects" && mkdir -p "$objects" "$prefix/lib" "$prefix/include"
  for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
    trees uncompr zutil; do
    emcc -O2 -DHAVE_UNISTD_H -c "$source/$file.c" -o "$objects/$file.o"
  done
  emar rcs "$prefix/lib/libz.a" "$objects"/*.o
  cp "$source"/{zlib.h,zconf.h} "$prefix/include/"
  pkg_config_file zlib "zlib (static, WebAssembly)" 1.2.13 "" "-lz" "\${prefix}/include"
  rm -rf "$objects"
}

build_minizip() {
  local source objects=$work/minizip file
  source=$(source_package zlib)/contrib/minizip
  rm -rf "$objects" && mkdir -p "$objects" "$prefix/lib" "$prefix/include/minizip"
  for file in ioapi unzip zip; do
    emcc -O2 -I"${library_prefix[zlib]}/include" -c "$source/$file.c" -o "$objects/$file.o"
  done
  emar rcs "$prefix/lib/libminizip.a" "$objects"/*.o
  cp "$source"/{ioapi,unzip,zip,crypt}.h "$prefix/include/minizip/"
  pkg_config_file minizip "minizip (static, WebAssembly)" 1.2.13 zlib "-lminizip" "\${prefix}/include/minizip"
  rm -rf "$objects"
}

build_assimp() {
  local source
  source=$(assimp_source)
  rm -rf "${work:?}/assimp"
  local zlib=${library_prefix[zlib]} minizip=${library_prefix[minizip]}
  # pkg-config sees only the cache's libraries, so nothing of the machine's
  # own libraries leaks into a WebAssembly link.
  PKG_CONFIG_LIBDIR=$zlib/lib/pkgconfig:$minizip/lib/pkgconfig PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR= \
  cmake -S "$source" -B "$work/assimp" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$zlib;$minizip;$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_OBJ_IMPORTER=ON \
    -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF -DASSIMP_NO_EXPORT=ON \
    -DASSIMP_BUILD_TESTS=OFF -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_SAMPLES=OFF \
    -DASSIMP_BUILD_ZLIB=OFF -DASSIMP_BUILD_DRACO=OFF -DASSIMP_WARNINGS_AS_ERRORS=OFF \
    -DASSIMP_INSTALL_PDB=OFF -DASSIMP_BUILD_DOCS=OFF \
    -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include" \
    -DCMAKE_CXX_FLAGS="-isystem /usr/include/utf8cpp" >"$work/assimp.configure.log" ||
    show_log "$work/assimp.configure.log"
  cmake --build "$work/assimp" -j"$jobs" >"$work/assimp.build.log" || show_log "$work/assimp.build.log"
  cmake --install "$work/assimp" >"$work/assimp.install.log" || show_log "$work/assimp.install.log"
  rm -rf "${work:?}/assimp"
}

install_missing_packages "${packages[@]}"
use_emscripten_libraries
cached_library zlib "${toolchain_packages[@]}" src:zlib
cached_library minizip:zlib "${toolchain_packages[@]}" src:zlib
cached_library assimp:zlib,minizip "${toolchain_packages[@]}" src:assimp libutfcpp-dev
libraries="${library_prefix[zlib]};${library_prefix[minizip]};${library_prefix[assimp]}"
if $prepare_only; then
  log "cache ready: $cache"
  exit 0
fi

# The native build's part: the validated OpenGL ES shader texts and the
# generated soundtrack. It configures the whole project, so it needs what
# the native build needs.
native_build() {
  log "native build: the OpenGL ES shader texts and the soundtrack (build/)"
  bash scripts/install-deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$jobs" --target vesk_shader_texts vesk-soundtrack
}

# The program: vesk.js and vesk.wasm, by web/CMakePresets.json's preset web
# (Emscripten's toolchain file, the libraries' folders from
# VESK_WEB_PREFIX).
build_program() {
  local started=$SECONDS
  log "compiling the host for WebAssembly (build-web/)"
  local fresh
  fresh=$(cmake_fresh_for_libraries build-web "$libraries")
  (
    cd web
    VESK_WEB_PREFIX=$libraries cmake --preset web $fresh >/dev/null
    cmake --build --preset web -j"$jobs"
  )
  cp build-web/vesk.js build-web/vesk.wasm "$out/"
  log "program took $((SECONDS - started)) s"
}

# The soundtrack, generated by the native build, encoded from the same WAV
# twice: AAC in MP4, which most browsers play, and Opus in WebM for those
# without an AAC decoder (a Firefox without its system's codecs); the page
# takes the first its browser says it plays. Both report their duration.
encode_music() {
  local wav=$root/build/Vesk.vhs
  ffmpeg -nostdin -loglevel error -y -i "$wav" -map_metadata -1 -c:a aac -b:a 160k -movflags +faststart -f mp4 \
    "$out/vesk.m4a.part"
  ffmpeg -nostdin -loglevel error -y -i "$wav" -map_metadata -1 -c:a libopus -b:a 128k -f webm \
    "$out/vesk.webm.part"
  mv "$out/vesk.m4a.part" "$out/vesk.m4a"
  mv "$out/vesk.webm.part" "$out/vesk.webm"
}

# The page's icon: the font's "V" (common/font/glyphs.txt), white on black,
# each of its pixels 4x4 in a 32x32 PNG.
write_icon() {
  python3 - "$root/common/font" "$out/favicon.png.part" <<'EOF'
import struct
import sys
import zlib
sys.path.insert(0, sys.argv[1])
from make_table import SOURCE, read_glyphs

glyph = next(g for code, _, g in read_glyphs(SOURCE) if code == ord("V"))
rows = []
for row in glyph:
    line = bytes(255 if pixel == "#" else 0 for pixel in row for _ in range(4))
    rows += [b"\0" + line] * 4


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


with open(sys.argv[2], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 0, 0, 0, 0)) +
              chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))
EOF
  mv "$out/favicon.png.part" "$out/favicon.png"
}

# The browser tests' driver modules (tests/browser/package-lock.json), with
# Debian's npm where the machine has no npm yet.
install_test_driver() {
  command -v npm >/dev/null || install_missing_packages npm
  (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
}

# The title's font, from the font's one source (common/font/glyphs.txt, read
# and checked by the glyph shader's own table maker): per glyph eight rows,
# top first, bit c set where column c is ink.
write_font() {
  python3 - "$root/common/font" >"$out/vesk-font.js.part" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from make_table import FIRST_CODE, SOURCE, read_glyphs

rows = []
for _, _, glyph in read_glyphs(SOURCE):
    rows.append("[" + ",".join(str(sum(1 << c for c, p in enumerate(row) if p == "#")) for row in glyph) + "]")
print("// Made by scripts/build-web.sh from common/font/glyphs.txt.")
print("window.VESK_FONT = { first: %d, glyphs: [\n%s\n] };" % (FIRST_CODE, ",\n".join(rows)))
EOF
  mv "$out/vesk-font.js.part" "$out/vesk-font.js"
}

mkdir -p "$out"
native_build
build_program
log "encoding the soundtrack into $out/vesk.m4a and $out/vesk.webm"
encode_music
log "writing the page into $out"
cp web/index.html web/vesk-page.js web/vesk-page.css "$out/"
write_font
write_icon
log "the browser tests' driver (tests/browser/node_modules)"
install_test_driver
log "download size of $out: $(du -cb "$out"/* | tail -n 1 | cut -f1) bytes"
du -b "$out"/* | sed 's/^/   /'
