#!/bin/sh
# Writes cmake/hot-functions.txt: the functions of `sweetsav /s` that its ticks run, found under
# callgrind on an Xvfb of its own, with the wipe on, so that the link lays them side by side.
# Usage: scripts/hot-functions.sh [build dir (default build-perf)] [WxH (default 1920x1080)]
# Rerun it when the tick's code has changed much: a name that no longer exists is only ignored.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-perf}
size=${2:-1920x1080}
tmp=$(mktemp -d)
cleanup() {
    [ -n "$saver" ] && kill "$saver" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target sweetsav bench_fixed_time >/dev/null
mkdir -p "$tmp/run" "$tmp/sweetsav" && chmod 700 "$tmp/run"
printf '[ScreenSaver.Sweetsav]\nDoBlackHeart=1\n' >"$tmp/sweetsav/control.ini"
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done

# A fixed calendar time seeds the wipes alike in every run. The counters are zeroed once the
# start is over and dumped 40 seconds later: two or three wipes and the candy ticks between them.
DISPLAY=":$(cat "$tmp/display")" XDG_CONFIG_HOME=$tmp XDG_RUNTIME_DIR=$tmp/run WAYLAND_DISPLAY= \
    SWEETSAV_BENCH_TIME=1766203200 LD_PRELOAD="$build/benchmarks/report/bench_fixed_time.so" \
    valgrind --tool=callgrind --compress-strings=no --compress-pos=no \
    --callgrind-out-file="$tmp/cg.%p" "$build/sweetsav" /s 2>"$tmp/valgrind.log" &
saver=$!
sleep 8
callgrind_control -z "$saver" >/dev/null 2>&1
sleep 40
callgrind_control -d "$saver" >/dev/null 2>&1
sleep 1
file=$(ls -t "$tmp"/cg.*.* | head -1)
python3 "$here/scripts/hot-functions.py" "$file" "$build/sweetsav" >"$tmp/hot.txt"
mv "$tmp/hot.txt" "$here/cmake/hot-functions.txt"
echo "wrote cmake/hot-functions.txt ($(wc -l <"$here/cmake/hot-functions.txt") functions)" >&2
