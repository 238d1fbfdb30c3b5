#!/bin/sh
# Installs every Debian package that building, running and testing the saver needs.
# Runs apt-get only when something is missing, so it is cheap to call before every build.
set -e
PACKAGES="cmake g++ clang libclang-rt-dev pkg-config libcairo2-dev libfontconfig-dev libfreetype-dev
  libx11-dev libx11-xcb-dev libxext-dev libxrandr-dev libxcomposite-dev libxfixes-dev libxss-dev libsystemd-dev
  libgtest-dev libgmock-dev libbenchmark-dev fonts-liberation2
  xvfb xdotool x11-utils x11-xserver-utils x11-xkb-utils xkb-data
  desktop-file-utils man-db binutils python3 lintian xscreensaver xscreensaver-data xscreensaver-data-extra
  valgrind strace"
PACKAGES="$PACKAGES debootstrap"  # builds the Debian 13 chroot of scripts/trixie-chroot.sh
# dbus-daemon and gdbus (of libglib2.0-bin): the idle watcher's tests run a private session bus.
PACKAGES="$PACKAGES dbus-daemon libglib2.0-bin"
# The keys of the drawing process.
PACKAGES="$PACKAGES libxkbcommon-dev"
# The holder of the screen: MIT-SHM by descriptor and the keymap; its tests on Xorg with the dummy
# driver, beside compositing managers, and the X server's client list.
PACKAGES="$PACKAGES libxcb-shm0-dev libxkbcommon-x11-dev libxres-dev xserver-xorg-core xserver-xorg-video-dummy picom xcompmgr"
# The login password through PAM; PAM's stack in tests without root.
PACKAGES="$PACKAGES libpam0g-dev libpam-wrapper"
# The holder on Wayland (libwayland-client, the protocols' XML), and its tests on a headless sway
# with grim for screenshots, wtype for keys and wev for a window that hears them.
PACKAGES="$PACKAGES libwayland-dev wayland-protocols sway grim wtype wev"
# --list prints the packages, for the chroot that holds them too.
[ "${1:-}" = --list ] && { echo $PACKAGES; exit 0; }
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing:$missing" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >&2
