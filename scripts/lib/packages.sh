# Debian packages for the project's scripts; sourced, not run.
#
#   as_root CMD...                  runs CMD as root: directly when root, else through sudo
#   install_missing_packages PKG... installs those of the packages that are not
#                                   installed yet (apt-get update once first,
#                                   no questions, no recommended extras)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  printf '== installing %s\n' "${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
