# Libraries built from source into a cache outside the clone, shared by
# later runs, later clones and CI's fresh roots (build-web.sh,
# build-windows.sh); sourced after packages.sh and source_packages.sh, not
# run.
#
#   cached_library NAME[:DEP,...] [PKG...]
#       makes library NAME ready in a folder of its own,
#       $cache/lib/NAME-KEY, and sets library_prefix[NAME] to it. The
#       caller's function build_NAME installs into $prefix (set to that
#       folder while it runs) and may use library_prefix[DEP] of the
#       libraries it names after the colon, made ready before.
#
# KEY is a hash of everything the library is made from: the code of
# build_NAME and of every function of the script it calls (directly or
# through others), the files named in $library_inputs (a toolchain file),
# the installed versions of the Debian packages PKG... (a name src:NAME
# stands for the version of that source package that source_package
# unpacks), and the keys of its DEPs. A change to any of these makes a new
# folder and builds it there; an unchanged library is reused as it is.
# A folder counts only once its stamp (.complete) is written, so a build
# that was interrupted is made again. Folders of a library unused for 30
# days are removed.
#
# The caller sets $cache and $work (scratch space) and defines log().

declare -A library_prefix=()
declare -A library_key=()
library_inputs=()

# The names of the script's functions that function $1 calls, itself
# included, each once.
library_functions() {
  local -A seen=()
  local queue=("$1") name body other
  while [ "${#queue[@]}" -gt 0 ]; do
    name=${queue[0]}
    queue=("${queue[@]:1}")
    [ -z "${seen[$name]:-}" ] || continue
    seen[$name]=1
    printf '%s\n' "$name"
    body=$(declare -f "$name" | tail -n +2)
    for other in $(declare -F | cut -d' ' -f3); do
      [ -z "${seen[$other]:-}" ] || continue
      if grep -qE "(^|[^A-Za-z0-9_])$other([^A-Za-z0-9_]|$)" <<<"$body"; then
        queue+=("$other")
      fi
    done
  done
}

library_package_version() {
  local package=$1
  case "$package" in
    src:*) source_package_version "${package#src:}" ;;
    *) dpkg-query -W -f='${Version}' "$package" 2>/dev/null ||
         { echo "library cache: the package $package is not installed" >&2; exit 1; } ;;
  esac
}

cached_library() {
  local library=$1 name deps=() dep package key folder started=$SECONDS
  shift
  name=${library%%:*}
  [ "$library" = "$name" ] || IFS=, read -r -a deps <<<"${library#*:}"
  key=$(
    {
      local f
      for f in $(library_functions "build_$name" | sort); do declare -f "$f"; done
      for f in "${library_inputs[@]}"; do printf 'file %s\n' "$(basename "$f")"; cat "$f"; done
      for package in "$@"; do printf 'package %s %s\n' "$package" "$(library_package_version "$package")"; done
      for dep in "${deps[@]}"; do
        [ -n "${library_key[$dep]:-}" ] || { echo "library cache: $name needs $dep made first" >&2; exit 1; }
        printf 'after %s %s\n' "$dep" "${library_key[$dep]}"
      done
    } | sha256sum | cut -c1-16
  )
  folder=$cache/lib/$name-$key
  mkdir -p "$cache/lib"
  (
    # One build of a folder at a time, across processes.
    flock 9
    if [ ! -f "$folder/.complete" ]; then
      log "building $name into $folder"
      rm -rf "$folder"
      mkdir -p "$folder" "$work"
      prefix=$folder "build_$name"
      touch "$folder/.complete"
      log "$name took $((SECONDS - started)) s"
    fi
    touch "$folder/.complete"
    # Other versions of the library that nothing has used for a month.
    find "$cache/lib" -mindepth 1 -maxdepth 1 -type d -name "$name-*" ! -path "$folder" \
      -exec test -f {}/.complete \; ! -newermt '-30 days' -exec rm -rf {} + 2>/dev/null || true
  ) 9>"$cache/lib/.lock"
  library_prefix[$name]=$folder
  library_key[$name]=$key
}

# The end of a failed step's log, then the script's end.
show_log() {
  echo "the step's log ($1) ends:" >&2
  tail -n 40 "$1" >&2
  exit 1
}

# "--fresh" when build folder $1 was configured with other library folders
# than $2 (or not yet by this script), so that no search result cached there
# still names a library folder of before; then $2 is noted there.
cmake_fresh_for_libraries() {
  local build=$1 libraries=$2 note=$1/.vesk-libraries
  if [ "$(cat "$note" 2>/dev/null)" != "$libraries" ]; then
    mkdir -p "$build"
    printf '%s\n' "$libraries" >"$note"
    printf '%s\n' --fresh
  fi
}
