#!/bin/sh
# Makes the README's pictures again into docs/: three of the hearts by sweetsav-snapshot, at fixed
# start times so they come out the same on every run, and the screenshots of the four dialogs.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-pictures
"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target sweetsav-snapshot sweetsav-dialogshot >/dev/null

# The settings of each picture, in a folder of their own so the user's own stay out of it.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT INT TERM
export XDG_CONFIG_HOME="$config"
mkdir -p "$config/sweetsav"
snapshot() {  # snapshot OUT SETTINGS... : renders 640x400 with those settings
    out=$1
    shift
    printf '%s\n' "[ScreenSaver.Sweetsav]" "$@" >"$config/sweetsav/control.ini"
    "$build/tools/snapshot/sweetsav-snapshot" --size 640x400 --time 1039910400 --out "$here/docs/$out" \
        ${TICKS:+--ticks "$TICKS"} ${DPI:+--dpi "$DPI"}
    echo "docs/$out"
}

# A candy phase on the desktop: hearts only.
TICKS=251 snapshot hearts-candy.png DoBlackHeart=0 ShowPersonalized=0
# With the wipe, the run opens with one; here the second grows over a full candy phase.
TICKS=310 snapshot hearts-wipe.png DoBlackHeart=1 ShowPersonalized=0
# About one tick in ten a big pink heart with the user's three lines.
TICKS=120 snapshot hearts-personalized.png DoBlackHeart=0 ShowPersonalized=1 \
    PersText1=HAPPY PersText2=BIRTHDAY PersText3=ANNA
# The same on screens of 144 and 192 dots per inch: the hearts keep their pixel size, and the
# lines sit in them as at 96 (the pictures are the same).
for DPI in 144 192; do
    TICKS=120 DPI=$DPI snapshot hearts-personalized-${DPI}dpi.png DoBlackHeart=0 \
        ShowPersonalized=1 PersText1=HAPPY PersText2=BIRTHDAY PersText3=ANNA
done
unset DPI

# The four dialogs, as the program opens them.
"$here/tools/dialogshot/pictures.sh" "$build"
