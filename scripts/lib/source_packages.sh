# Debian source packages for the scripts that build libraries from them
# (build-windows.sh, build-web.sh); sourced after packages.sh, not run.
#
#   source_package NAME   unpacks Debian's source package NAME (with Debian's
#                         patches applied) into $sources once and prints its
#                         folder; the caller sets $sources (its cache)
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

# Unpacks Debian's source package $1 (with Debian's patches applied) into
# $sources and prints the folder.
source_package() {
  local name=$1 folder
  folder=$(find "$sources" -maxdepth 1 -mindepth 1 -type d -name "$name-[0-9]*" 2>/dev/null | head -n 1)
  if [ -z "$folder" ]; then
    enable_source_packages >&2
    mkdir -p "$sources"
    # The release's own version first: a security archive may carry only
    # binaries.
    (cd "$sources" && { apt-get source -qq "$name/$(codename)" >&2 || apt-get source -qq "$name" >&2; })
    folder=$(find "$sources" -maxdepth 1 -mindepth 1 -type d -name "$name-[0-9]*" | head -n 1)
  fi
  [ -n "$folder" ] || { echo "no source for $name" >&2; exit 1; }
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
