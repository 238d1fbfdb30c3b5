#!/bin/sh
# Runs a command in a Debian 13 (trixie) chroot that holds the project's packages, with this
# checkout at the same path inside; builds the chroot first when it is missing or out of date.
# Usage: scripts/trixie-chroot.sh [COMMAND [ARG...]]     (default: a shell)
#   The command starts in the checkout. The checkout's build-trixie/ is its build/ in there, so
#   the two releases' builds never mix: scripts/trixie-chroot.sh ./test -L unit
#   SWEETSAV_TRIXIE_DIR   where the chroot lives (default /var/cache/sweetsav/trixie), outside
#                         every checkout; it is built again when the package list changes
#   SWEETSAV_TRIXIE_MIRROR  the Debian mirror (default: the one this machine's apt uses)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${SWEETSAV_TRIXIE_DIR:-/var/cache/sweetsav/trixie}
case "$dir" in
/*) dir=$(realpath -m "$dir") ;;  # no trailing "/": $dir.new must lie beside it
*) echo "trixie-chroot: SWEETSAV_TRIXIE_DIR must be an absolute path" >&2; exit 2 ;;
esac
[ "$dir" != / ] || { echo "trixie-chroot: SWEETSAV_TRIXIE_DIR must not be /" >&2; exit 2; }
# debootstrap, mount and chroot need root.
[ "$(id -u)" -eq 0 ] ||
  exec sudo --preserve-env=SWEETSAV_TRIXIE_DIR,SWEETSAV_TRIXIE_MIRROR,SWEETSAV_WERROR,TERM "$0" "$@"

# The project's packages, and what the Wayland tests need of Debian 13's compositor.
project=$("$here/scripts/deps.sh" --list)
compositor="sway grim wtype wayland-utils"
stamp="$(echo $project $compositor | tr ' ' '\n' | sort -u | tr '\n' ' ')"

# The first Debian release this machine's apt reads (not -updates, not -security).
mirror() {
  if [ -n "${SWEETSAV_TRIXIE_MIRROR:-}" ]; then echo "$SWEETSAV_TRIXIE_MIRROR"; return; fi
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
    awk '$3 == "main" && $2 !~ /-/ { print $1; exit }'
}

# enter ROOT CHECKOUT COMMAND...: runs COMMAND in the chroot ROOT, in a mount namespace of its
# own, so that every mount goes with it; with CHECKOUT (not empty) bound in at its own path, and
# its build-trixie/ as its build/. /dev is bound recursively: a plain bind loses /dev/shm, where
# the tests' shared memory lives.
enter() {
  unshare --mount --propagation private /bin/sh -ec '
    root=$1 checkout=$2; shift 2
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    if [ -n "$checkout" ]; then
      mount --bind "$checkout" "$root$checkout"
      mount --bind "$checkout/build-trixie" "$root$checkout/build"
    fi
    cd /
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      LANG=C.UTF-8 TERM="${TERM:-dumb}" SWEETSAV_WERROR="${SWEETSAV_WERROR:-OFF}" \
      DEBIAN_FRONTEND=noninteractive /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "${checkout:-/}" "$@"
  ' trixie-chroot "$@"
}

# debootstrap's own resolver follows no virtual package (perl-openssl-abi-3, a D-Bus session
# bus), so it lays the base with the compositor, and apt in there adds the project's packages.
build() {
  m=$(mirror)
  if [ -z "$m" ]; then
    echo "trixie-chroot: no Debian mirror in apt's sources; set SWEETSAV_TRIXIE_MIRROR" >&2
    exit 1
  fi
  command -v debootstrap >/dev/null || "$here/scripts/deps.sh"
  echo "trixie-chroot: building $dir from $m (a minute or two)" >&2
  new="$dir.new"
  rm -rf "$new"
  mkdir -p "$new"
  log="$new.log"
  # No service starts in there (policy-rc.d), and nothing asks (noninteractive, in enter).
  if ! debootstrap --variant=minbase --include="$(echo $compositor | tr ' ' ,)" trixie "$new" \
         "$m" >"$log" 2>&1 ||
     ! printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d" ||
     ! chmod +x "$new/usr/sbin/policy-rc.d" ||
     ! enter "$new" "" apt-get update -q >>"$log" 2>&1 ||
     ! enter "$new" "" apt-get install -y -q --no-install-recommends $project >>"$log" 2>&1; then
    tail -20 "$log" >&2
    echo "trixie-chroot: the chroot could not be built; the whole log is $log" >&2
    exit 1
  fi
  enter "$new" "" apt-get clean
  echo "$stamp" >"$new/.sweetsav-packages"
  rm -rf "$dir"
  mv "$new" "$dir"
  rm -f "$log"
}

# One builder at a time; the others wait for its chroot.
mkdir -p "$(dirname "$dir")"
exec 9>"$dir.lock"
flock 9
if [ ! -f "$dir/.sweetsav-packages" ] || [ "$(cat "$dir/.sweetsav-packages")" != "$stamp" ]; then
  build
fi
exec 9>&-

mkdir -p "$here/build" "$here/build-trixie" "$dir$here"
[ $# -gt 0 ] || set -- /bin/bash
enter "$dir" "$here" "$@"
