#!/bin/sh
# Builds the Debian package from the build (cpack) and checks it: lintian finds no error, and
# the parts it looks for are there even where lintian is not installed.
# Usage: check_package.sh BUILD_DIR [CPACK]
set -u
build=$1
cpack=${2:-cpack}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sweetsav-package.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT INT TERM
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! timeout 200 "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    echo "FAIL: cpack -G DEB did not succeed" >&2
    exit 1
fi
deb=$(ls "$tmp"/sweetsav_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: cpack made no sweetsav_*.deb" >&2; exit 1; }

# --- What lintian would otherwise report as errors.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/share/man/man1/sweetsav.1.gz ./usr/share/man/man1/sweetsav-snapshot.1.gz \
         ./usr/share/man/man1/sweetsav-hack.1.gz ./usr/share/man/man1/sweetsav-idle.1.gz \
         ./usr/share/man/man8/sweetsav-guard.8.gz \
         ./usr/share/doc/sweetsav/copyright \
         ./usr/share/doc/sweetsav/changelog.gz ./usr/libexec/sweetsav-guard; do
    printf '%s\n' "$contents" | grep -qx "$f" || fail "not in the package: $f"
done
printf '%s\n' "$contents" | grep -E '^\./usr/share/man/.*\.[0-9]$' && fail "uncompressed manual pages"
# The PAM service lies where PAM reads it, as a configuration file, and only there.
printf '%s\n' "$contents" | grep -qx ./etc/pam.d/sweetsav || fail "not in the package: ./etc/pam.d/sweetsav"
printf '%s\n' "$contents" | grep -q '^\./usr/etc' && fail "the package holds /usr/etc"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null | grep -qx /etc/pam.d/sweetsav ||
    fail "/etc/pam.d/sweetsav is no conffile of the package"
dpkg-deb -f "$deb" Depends | grep -q 'libpam0g' || fail "the package does not depend on libpam0g"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case $maintainer in
*@localhost* | *@localhost.localdomain*) fail "Maintainer is an address on localhost: $maintainer" ;;
?*" <"?*@?*.?*">") ;;
*) fail "Maintainer is no name and address: $maintainer" ;;
esac
for f in usr/bin/sweetsav usr/bin/sweetsav-snapshot usr/bin/sweetsav-hack usr/bin/sweetsav-idle \
         usr/libexec/sweetsav-guard; do
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./$f" >"$tmp/bin" 2>/dev/null
    readelf -S "$tmp/bin" 2>/dev/null | grep -q '\.debug_info' && fail "$f is not stripped"
done

# --- lintian itself, where it is installed: no errors; the warnings are shown.
if command -v lintian >/dev/null 2>&1; then
    timeout 200 lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1
    rc=$?
    grep -v 'running with root privileges' "$tmp/lintian.log" >&2
    [ "$rc" -eq 0 ] || fail "lintian reports errors (exit $rc)"
    # Every program, the helper in libexec/ included, has its manual page.
    grep -q 'no-manual-page' "$tmp/lintian.log" && fail "lintian finds a program without a manual page"
else
    echo "lintian is not installed: its own checks were skipped" >&2
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checked: $(basename "$deb")"
