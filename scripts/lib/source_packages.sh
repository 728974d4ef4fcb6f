# Debian source packages for the scripts that build libraries from them
# (build-windows.sh, build-web.sh); sourced after packages.sh, not run.
#
#   source_package NAME   unpacks Debian's source package NAME (with Debian's
#                         patches applied) into $sources once per version
#                         and prints its folder; the caller sets $sources
#                         (its cache)
#   source_package_version NAME   the version source_package unpacks
#   assimp_source         Assimp's source package without Debian's system-draco
#                         patch; prints its folder
#   enable_source_packages, codename   what source_package uses

# apt-get source needs deb-src entries. They are derived from the machine's
# own apt sources (the same archives and suites), never written by hand.
enable_source_packages() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  printf '== %s\n' "adding deb-src entries derived from the apt sources"
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    grep -q '^Types:.*\bdeb\b' "$file" || continue
    sed -E 's/^Types:.*$/Types: deb-src/' "$file" |
      as_root tee "/etc/apt/sources.list.d/vesk-src-$(basename "$file")" >/dev/null
  done
  if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
    sed -nE 's/^deb (.*)$/deb-src \1/p' /etc/apt/sources.list |
      as_root tee /etc/apt/sources.list.d/vesk-src.list >/dev/null
  fi
  as_root apt-get update -qq
}

# The version of Debian's source package $1 that source_package unpacks
# (without its epoch, as in the package's file names): the release's own
# first, as a security archive may carry only binaries.
source_package_version() {
  local name=$1 dsc
  enable_source_packages >&2
  dsc=$(apt-get source --print-uris -qq "$name/$(codename)" 2>/dev/null ||
    apt-get source --print-uris -qq "$name")
  dsc=$(grep -oE "[^ ']+\.dsc " <<<"$dsc" | head -n 1)
  [ -n "$dsc" ] || { echo "no source for $name" >&2; exit 1; }
  dsc=${dsc% }
  dsc=${dsc%.dsc}
  printf '%s\n' "${dsc#*_}"
}

# Unpacks Debian's source package $1 (with Debian's patches applied) into
# $sources/NAME_VERSION once and prints the folder it made there.
source_package() {
  local name=$1 version folder parent
  version=$(source_package_version "$name")
  parent=$sources/${name}_$version
  folder=$(find "$parent" -maxdepth 1 -mindepth 1 -type d -name "$name-[0-9]*" 2>/dev/null | head -n 1)
  if [ -z "$folder" ] || [ ! -f "$parent/.complete" ]; then
    rm -rf "$parent"
    mkdir -p "$parent"
    # The same choice as source_package_version's: the release's own first.
    (cd "$parent" && { apt-get source -qq "$name/$(codename)" >&2 || apt-get source -qq "$name" >&2; })
    folder=$(find "$parent" -maxdepth 1 -mindepth 1 -type d -name "$name-[0-9]*" | head -n 1)
    [ -n "$folder" ] || { echo "no source for $name" >&2; exit 1; }
    touch "$parent/.complete"
  fi
  printf '%s\n' "$folder"
}

codename() { (. /etc/os-release && printf '%s\n' "$VERSION_CODENAME"); }

# Debian makes Assimp require its system draco library; the OBJ importer
# needs no draco, so that patch is taken back out (once).
assimp_source() {
  local source
  source=$(source_package assimp)
  if [ ! -f "$source/.vesk-draco-reverted" ]; then
    patch -R -p1 -d "$source" <"$source/debian/patches/use-system-libdraco.patch" >/dev/null
    touch "$source/.vesk-draco-reverted"
  fi
  printf '%s\n' "$source"
}
