#!/bin/sh
# Installs the build into a temporary DESTDIR with the prefix /usr and checks the installed tree:
# the files a desktop looks for, that they are valid, that the programs run, and nothing else.
# Usage: check_install.sh BUILD_DIR
set -u
build=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sweetsav-install.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT INT TERM
root=$tmp/root
bin=$root/usr/bin
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! DESTDIR=$root timeout 120 cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    echo "FAIL: cmake --install did not succeed" >&2
    exit 1
fi

# --- The tree: exactly where a Debian desktop looks, and nothing outside the prefix.
expected="
usr/bin/sweetsav
usr/bin/sweetsav-snapshot
usr/bin/sweetsav-hack
usr/libexec/sweetsav-guard
usr/share/xscreensaver/config/sweetsav-hack.xml
usr/share/applications/screensavers/sweetsav.desktop
usr/share/applications/sweetsav-config.desktop
usr/share/icons/hicolor/32x32/apps/sweetsav.png
usr/share/man/man1/sweetsav.1.gz
usr/share/man/man1/sweetsav-snapshot.1.gz
usr/share/man/man1/sweetsav-hack.1.gz
usr/share/doc/sweetsav/README.md
usr/share/doc/sweetsav/copyright
usr/share/doc/sweetsav/changelog.gz
usr/bin/sweetsav-idle
usr/share/sweetsav/sweetsav-idle.desktop
usr/lib/systemd/user/sweetsav-idle.service
usr/share/man/man1/sweetsav-idle.1.gz
usr/share/man/man8/sweetsav-guard.8.gz
usr/etc/pam.d/sweetsav
"
for f in $expected; do
    [ -f "$root/$f" ] || fail "not installed: /$f"
done
for f in sweetsav sweetsav-snapshot sweetsav-hack sweetsav-idle; do
    [ -x "$bin/$f" ] || fail "not executable: /usr/bin/$f"
done
[ -x "$root/usr/libexec/sweetsav-guard" ] || fail "not executable: /usr/libexec/sweetsav-guard"
outside=$(cd "$root" && find . -mindepth 1 ! -path ./usr ! -path './usr/*')
[ -z "$outside" ] || fail "installed outside the prefix /usr: $outside"
writable=$(cd "$root" && find . -perm -o+w ! -type l)
[ -z "$writable" ] || fail "installed writable by everyone: $writable"

# --- The PAM service of the login password: auth and account through the system's common files.
pam=$root/usr/etc/pam.d/sweetsav
grep -Eq '^auth[[:space:]]+include[[:space:]]+common-auth$' "$pam" 2>/dev/null ||
    fail "/usr/etc/pam.d/sweetsav does not take auth from common-auth"
grep -Eq '^account[[:space:]]+include[[:space:]]+common-account$' "$pam" 2>/dev/null ||
    fail "/usr/etc/pam.d/sweetsav does not take account from common-account"
[ "$(grep -Ev '^[[:space:]]*(#|$)' "$pam" 2>/dev/null | wc -l)" -eq 2 ] ||
    fail "/usr/etc/pam.d/sweetsav holds more than its auth and account lines"

# --- The module description, readable without running the program, also once stripped.
check_note() {
    readelf -p .note.sweetsav "$1" 2>/dev/null | grep -q 'SCRNSAVE :Sweetfall Hearts' ||
        fail "readelf -p .note.sweetsav $2 does not print the module description"
    # The note's owner and its text, as readelf -n shows any note: the text in hexadecimal.
    hex=$(printf 'SCRNSAVE :Sweetfall Hearts' | od -An -tx1 | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
    notes=$(readelf -n "$1" 2>/dev/null | tr -s ' \n\t' '   ')
    case $notes in
    *"sweetsav "*"$hex"*) ;;
    *) fail "readelf -n $2 shows no note of owner sweetsav with the module description" ;;
    esac
}
check_note "$bin/sweetsav" /usr/bin/sweetsav
strip -o "$tmp/sweetsav.stripped" "$bin/sweetsav" && check_note "$tmp/sweetsav.stripped" "the stripped sweetsav"

# --- The programs run. Settings from an empty folder of their own; no display at all.
export XDG_CONFIG_HOME="$tmp/config"
mkdir -p "$XDG_CONFIG_HOME"
nodisplay="env -u DISPLAY -u WAYLAND_DISPLAY"

$nodisplay timeout 20 "$bin/sweetsav" /s >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 1 ] || fail "sweetsav /s without a display: exit $rc, expected 1"
[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q sweetsav-snapshot "$tmp/err" ||
    fail "sweetsav /s without a display should say so in one line naming sweetsav-snapshot, said: $(cat "$tmp/err")"

# A protected run goes to the installed guard, which says in one line that there is no display
# (a guard that cannot be found would say that the screen could not be locked).
mkdir -p "$tmp/protected/sweetsav"
printf '[ScreenSaver.Sweetsav]\nPWProtected=1\n' >"$tmp/protected/sweetsav/control.ini"
XDG_CONFIG_HOME="$tmp/protected" $nodisplay timeout 20 "$bin/sweetsav" /s >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 1 ] || fail "protected sweetsav /s without a display: exit $rc, expected 1"
[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q "sweetsav-snapshot" "$tmp/err" ||
    fail "protected sweetsav /s without a display should reach the guard, said: $(cat "$tmp/err")"

$nodisplay timeout 20 "$bin/sweetsav-hack" --root >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 1 ] || fail "sweetsav-hack --root without a display: exit $rc, expected 1"
[ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "sweetsav-hack --root without a display: expected one line on stderr, got: $(cat "$tmp/err")"

png_size() {  # prints "W H" of a PNG file, or nothing when it is none
    python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read(24)
if data[:8] == b'\x89PNG\r\n\x1a\n' and data[12:16] == b'IHDR':
    print(*struct.unpack('>II', data[16:24]))
EOF
}

timeout 60 "$bin/sweetsav-snapshot" --size 320x240 --ticks 40 --time 1 --out "$tmp/shot.png" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 0 ] || fail "sweetsav-snapshot: exit $rc: $(cat "$tmp/err")"
[ "$(png_size "$tmp/shot.png" 2>/dev/null)" = "320 240" ] || fail "sweetsav-snapshot did not write a 320x240 PNG"
[ "$(png_size "$root/usr/share/icons/hicolor/32x32/apps/sweetsav.png" 2>/dev/null)" = "32 32" ] ||
    fail "the installed icon is no 32x32 PNG"
[ -e "$XDG_CONFIG_HOME/sweetsav/control.ini" ] && fail "running the programs wrote control.ini"

# --- xscreensaver's module description: parses, names the command and the module's options.
gzip -dc "$root/usr/share/man/man1/sweetsav-hack.1.gz" >"$tmp/sweetsav-hack.1" 2>/dev/null
python3 - "$root/usr/share/xscreensaver/config/sweetsav-hack.xml" "$tmp/sweetsav-hack.1" <<'EOF' || fail "sweetsav-hack.xml"
import sys
import xml.etree.ElementTree as ET

errors = []
root = ET.parse(sys.argv[1]).getroot()
if root.tag != 'screensaver' or root.get('name') != 'sweetsav-hack':
    errors.append('expected <screensaver name="sweetsav-hack">, got <%s name=%r>' % (root.tag, root.get('name')))
if root.get('_label') != 'Sweetfall Hearts':
    errors.append('label %r, expected "Sweetfall Hearts"' % root.get('_label'))
commands = [c.get('arg') for c in root.iter('command')]
if commands != ['--root']:
    errors.append('command arguments %r, expected ["--root"]' % commands)
if not (root.findtext('_description') or '').strip():
    errors.append('no description')
# Every switch a widget can put on the command line, and the widget kinds that carry them.
switches = {}
for el in root.iter():
    for attr in ('arg', 'arg-set', 'arg-unset'):
        if el.get(attr) and el.tag != 'command':
            switches[el.get(attr).split()[0]] = el.tag
expected = {'--speed': 'number', '--wipe': 'option', '--no-wipe': 'option',
            '--personalized': 'option', '--no-personalized': 'option',
            '--line1': 'string', '--line2': 'string', '--line3': 'string'}
if switches != expected:
    errors.append('widgets give %r, expected %r' % (switches, expected))
manual = open(sys.argv[2]).read().replace('\\-', '-')
for s in switches:
    if s not in manual:
        errors.append('%s is not in the manual page of sweetsav-hack' % s)
for e in errors:
    print('sweetsav-hack.xml: ' + e, file=sys.stderr)
sys.exit(1 if errors else 0)
EOF

# --- The desktop entries: valid, starting installed programs, with an installed icon.
for f in applications/screensavers/sweetsav.desktop applications/sweetsav-config.desktop \
    sweetsav/sweetsav-idle.desktop; do
    path=$root/usr/share/$f
    [ -f "$path" ] || continue
    out=$(desktop-file-validate "$path" 2>&1)
    rc=$?
    # Hints are advice (a screen saver has no menu category); errors and warnings are not.
    if [ "$rc" -ne 0 ] || printf '%s\n' "$out" | grep -qE ': (error|warning):'; then
        fail "desktop-file-validate $f: $out"
    fi
    grep -qx 'Icon=sweetsav' "$path" || fail "$f has no Icon=sweetsav"
    exec_cmd=$(sed -n 's/^Exec=//p' "$path")
    [ -x "$bin/${exec_cmd%% *}" ] || fail "$f starts ${exec_cmd%% *}, which is not installed"
done
grep -qx 'Exec=sweetsav-hack --root' "$root/usr/share/applications/screensavers/sweetsav.desktop" ||
    fail "the screen-saver entry does not run sweetsav-hack --root"
grep -qx 'Exec=sweetsav /c' "$root/usr/share/applications/sweetsav-config.desktop" ||
    fail "the settings entry does not run sweetsav /c"

# --- The idle watcher is turned on by each user: nothing starts it for everyone.
for d in etc usr/share/autostart usr/lib/systemd/user/graphical-session.target.wants; do
    [ -e "$root/$d" ] && fail "installed into /$d, which turns the idle watcher on for every user"
done
grep -qx 'Exec=sweetsav-idle sweetsav /s' "$root/usr/share/sweetsav/sweetsav-idle.desktop" ||
    fail "the autostart entry does not run sweetsav-idle sweetsav /s"
unit=$root/usr/lib/systemd/user/sweetsav-idle.service
grep -qx 'ExecStart=sweetsav-idle sweetsav /s' "$unit" || fail "the user unit does not run sweetsav-idle sweetsav /s"
grep -qx 'KillMode=process' "$unit" || fail "stopping the user unit would end a running saver"
grep -qx 'Restart=on-failure' "$unit" && grep -qx 'RestartSec=30' "$unit" ||
    fail "the user unit is not tried again, slowly, after the watcher failed"
if command -v systemd-analyze >/dev/null; then
    # Parsed as systemd parses it; the programs and the page it names are not installed here.
    mkdir -m 0700 "$tmp/run"
    out=$(XDG_RUNTIME_DIR=$tmp/run timeout 20 systemd-analyze verify --user "$unit" 2>&1 |
        grep -v -e 'is not executable' -e "Command 'man ")
    [ -z "$out" ] || fail "systemd-analyze verify sweetsav-idle.service: $out"
fi

# --- The manual pages render without a warning.
for page in sweetsav sweetsav-snapshot sweetsav-hack sweetsav-idle sweetsav-guard; do
    path=$(ls "$root"/usr/share/man/man[18]/$page.[18].gz 2>/dev/null | head -n 1)
    [ -f "$path" ] || continue
    gzip -t "$path" 2>/dev/null || fail "$page.1.gz is no gzip file"
    warnings=$(MANWIDTH=80 timeout 20 man --warnings -l "$path" 2>&1 >"$tmp/page.txt")
    rc=$?
    [ "$rc" -eq 0 ] && [ -z "$warnings" ] || fail "man --warnings -l $(basename "$path") (exit $rc): $warnings"
    grep -q "^NAME" "$tmp/page.txt" && grep -q "$page" "$tmp/page.txt" || fail "man -l $(basename "$path") renders no NAME section"
done

# Every installed program has its page: the users' commands in section 1, the helper in libexec/
# in section 8, where Debian looks for the system's commands.
for f in "$root"/usr/bin/* "$root"/usr/libexec/*; do
    [ -f "$f" ] || continue
    case $f in */libexec/*) section=8 ;; *) section=1 ;; esac
    [ -f "$root/usr/share/man/man$section/$(basename "$f").$section.gz" ] ||
        fail "no manual page in section $section for ${f#"$root"}"
done

# Every option a program's --help offers is in its manual page.
for page in sweetsav sweetsav-snapshot sweetsav-hack sweetsav-idle; do
    path=$root/usr/share/man/man1/$page.1.gz
    [ -f "$path" ] && [ -x "$bin/$page" ] || continue
    MANWIDTH=200 man -l "$path" 2>/dev/null | sed 's/\xe2\x80\x90//g' >"$tmp/page.txt"
    for option in $(timeout 20 "$bin/$page" --help 2>/dev/null | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u); do
        grep -qe "$option" "$tmp/page.txt" || fail "man page $page.1 does not document $option"
    done
done

# --- The guide's install: a release build, installed stripped; the debug build is for work.
# The first block of commands under "## Installing" is the install itself.
sed -n '/^## Installing/,/^## /p' "$(dirname "$0")/../../README.md" |
    awk '/^```/ { n++; next } n == 1' >"$tmp/installing.md"
grep -q -- '-DCMAKE_BUILD_TYPE=Release' "$tmp/installing.md" ||
    fail "the README's install does not make a release build"
grep -E -q -- 'cmake --install .*--strip' "$tmp/installing.md" ||
    fail "the README's install does not install stripped programs"
strip_root=$tmp/stripped
if DESTDIR=$strip_root timeout 120 cmake --install "$build" --prefix /usr --strip >"$tmp/strip.log" 2>&1; then
    for f in sweetsav sweetsav-snapshot sweetsav-hack; do
        readelf -S "$strip_root/usr/bin/$f" 2>/dev/null | grep -q '\.debug_info' &&
            fail "cmake --install --strip left debugging sections in $f"
    done
    check_note "$strip_root/usr/bin/sweetsav" "sweetsav installed with --strip"
else
    fail "cmake --install --strip did not succeed: $(cat "$tmp/strip.log")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed tree checked"
