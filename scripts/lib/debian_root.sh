# A brand-new minimal Debian 12 root, made and removed as .ci/run makes and
# removes the suite's; sourced, not run. Needs root.
#
#   new_debian_root PARENT          makes a root under PARENT with mmdebstrap
#                                   (minbase, this machine's apt sources) and
#                                   sets $root; removes it however the script
#                                   ends (trap on EXIT, INT, TERM)
#   bind_into_root SOURCE TARGET    bind-mounts SOURCE at TARGET (made first)
#   bind_system_into_root CACHE     /proc, /sys, /dev, /dev/shm, /dev/pts and
#                                   apt's downloaded packages kept in CACHE
#   in_root COMMAND...              runs COMMAND in the root as root, with a
#                                   clean environment
#
# The teardown ends the root's processes, unmounts what is mounted below it,
# deepest first, and removes its files only once nothing is mounted there any
# more, so the bound caches and /dev are never touched.

debian_root_sources() {
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    echo /etc/apt/sources.list.d/debian.sources
  else
    echo /etc/apt/sources.list
  fi
}

debian_root_mounts() {
  findmnt -rn -o TARGET | awk -v root="$root" 'index($0, root) == 1' | sort -r
}

debian_root_kill_processes() {
  local link pid
  for link in /proc/[0-9]*/root; do
    [ "$(readlink "$link" 2>/dev/null)" = "$root" ] || continue
    pid=${link#/proc/}
    kill -9 "${pid%/root}" 2>/dev/null || true
  done
}

debian_root_teardown() {
  local status=$? mount_point
  trap - EXIT INT TERM
  if [ -n "${root:-}" ] && [ -d "$root" ]; then
    debian_root_kill_processes
    while read -r mount_point; do
      [ "$mount_point" = "$root" ] && continue
      umount "$mount_point" 2>/dev/null || umount -l "$mount_point" || true
    done < <(debian_root_mounts)
    if [ -n "$(debian_root_mounts | grep -vxF "$root")" ]; then
      echo "something is still mounted under $root; it is left in place" >&2
    else
      rm -rf --one-file-system "$root"
    fi
  fi
  exit "$status"
}

new_debian_root() {
  local parent=$1
  mkdir -p "$parent"
  root=$(mktemp -d "$parent/vesk-root.XXXXXX")
  trap debian_root_teardown EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mmdebstrap --quiet --variant=minbase bookworm "$root" "$(debian_root_sources)"
}

bind_into_root() {
  mkdir -p "$2"
  mount --bind "$1" "$2"
}

bind_system_into_root() {
  local cache=$1
  mkdir -p "$cache/partial"
  bind_into_root /proc "$root/proc"
  bind_into_root /sys "$root/sys"
  bind_into_root /dev "$root/dev"
  bind_into_root /dev/shm "$root/dev/shm"
  bind_into_root /dev/pts "$root/dev/pts"
  bind_into_root "$cache" "$root/var/cache/apt/archives"
}

in_root() {
  chroot "$root" /usr/bin/env -i \
    HOME=/root USER=root LOGNAME=root TERM=dumb LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
