#!/usr/bin/env bash
# Builds the Debian package of Vesk Design, vesk-design_<version>-1_<arch>.deb,
# into dist/ (or the folder given): the programs built afresh in
# build-package/ (or $VESK_PACKAGE_BUILD) without the tests, with the
# compiler and linker flags of dpkg-buildflags (hardening, the build path
# kept out of the binaries), installed into a staging tree and packed by
# CPack, which strips them and asks dpkg-shlibdeps for their libraries
# (packaging/CMakeLists.txt says what goes where).
#
#   scripts/build-package.sh [output folder]      (default: dist)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh

out=$(realpath -m "${1:-dist}")
build=$(realpath -m "${VESK_PACKAGE_BUILD:-build-package}")
jobs=${VESK_JOBS:-$(nproc)}

bash scripts/install-deps.sh >/dev/null
install_missing_packages dpkg-dev file

# CMake reads CFLAGS, CXXFLAGS and LDFLAGS on the first configuration of a
# folder; dpkg's CPPFLAGS (_FORTIFY_SOURCE) go with the compiler's flags.
# --fresh: the flags of this run, not those cached by an earlier one.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" --fresh -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs"

mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)
deb=$(ls "$build"/cpack/vesk-design_*.deb)
cp "$deb" "$out/"
echo "made $out/$(basename "$deb")"
