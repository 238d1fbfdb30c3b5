#!/bin/sh
# Makes docs/dialog-2000.png to docs/dialog-2003.png (and 2003-login) again: each dialog as the program opens it
# (first run, no settings yet; a password already set), drawn on the in-memory display.
# Usage: tools/dialogshot/pictures.sh [build folder, default build-pictures]
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-pictures}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target sweetsav-dialogshot >/dev/null
shot=$build/tools/dialogshot/sweetsav-dialogshot
# Configuration: the interval at its default, nothing checked, so "Set Password..." is greyed.
"$shot" --template 2003 --text 101=50 --disable 109 --disable 111 --out "$here/docs/dialog-2003.png"
# Protected by the login password: both password boxes checked, "Set Password..." enabled.
"$shot" --template 2003 --text 101=50 --check 108 --check 111 --out "$here/docs/dialog-2003-login.png"
# Change password with one already set: only the old one can be typed until it is given.
"$shot" --template 2000 --disable 101 --disable 105 --disable 102 --disable 106 --focus 104 \
    --out "$here/docs/dialog-2000.png"
# The unlock prompt and the wrong-password notice, with the saver's name and their icons.
"$shot" --template 2001 --caption "Sweetfall Hearts" --icon 108=exclamation --out "$here/docs/dialog-2001.png"
"$shot" --template 2002 --caption "Sweetfall Hearts" --icon 108=stop --out "$here/docs/dialog-2002.png"
# The configuration dialog and the unlock prompt on screens of 144 and 192 dots per inch: every
# part grows with the dialog font (at 96 they are the pictures above).
for dpi in 144 192; do
    "$shot" --dpi $dpi --template 2003 --text 101=50 --check 1007 --disable 109 --disable 111 \
        --out "$here/docs/dialog-2003-${dpi}dpi.png"
    "$shot" --dpi $dpi --template 2001 --caption "Sweetfall Hearts" --icon 108=exclamation \
        --out "$here/docs/dialog-2001-${dpi}dpi.png"
done
"$shot" --template 2003 --text 101=50 --check 1007 --disable 109 --disable 111 \
    --out "$here/docs/dialog-2003-96dpi.png"
"$shot" --template 2001 --caption "Sweetfall Hearts" --icon 108=exclamation \
    --out "$here/docs/dialog-2001-96dpi.png"
for n in 2000 2001 2002 2003 2003-login; do echo "docs/dialog-$n.png"; done
for dpi in 96 144 192; do echo "docs/dialog-2003-${dpi}dpi.png docs/dialog-2001-${dpi}dpi.png"; done
