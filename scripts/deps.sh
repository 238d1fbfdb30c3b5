#!/bin/sh
# Installs every Debian package that building, running and testing the saver needs.
# Runs apt-get only when something is missing, so it is cheap to call before every build.
set -e
PACKAGES="cmake g++ clang libclang-rt-14-dev pkg-config libcairo2-dev libfontconfig-dev libfreetype-dev
  libx11-dev libx11-xcb-dev libxext-dev libxrandr-dev libxcomposite-dev libxfixes-dev libxss-dev libsystemd-dev
  libgtest-dev libgmock-dev libbenchmark-dev fonts-liberation2
  xvfb xdotool x11-utils x11-xserver-utils x11-xkb-utils xkb-data
  desktop-file-utils man-db binutils python3 lintian xscreensaver xscreensaver-data xscreensaver-data-extra
  valgrind strace
  libpam0g-dev libpam-wrapper"  # the login password through PAM; PAM's stack in tests without root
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
