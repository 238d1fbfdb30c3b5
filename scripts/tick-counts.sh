#!/bin/sh
# Counts what one candy tick of `sweetsav /s` costs on Xvfb, in figures the machine's load does
# not change: system calls and bytes written to the X connection per tick (strace, /proc/<pid>/io)
# and, unless --no-callgrind, the instructions per tick of the saver and of the X server under
# callgrind.
# Usage: scripts/tick-counts.sh [build dir (default build)] [WxH (default 1920x1080)] [--no-callgrind]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
size=${2:-1920x1080}
callgrind=${3:-yes}
seconds=10
tmp=$(mktemp -d)
cleanup() {
    [ -n "$saver" ] && kill "$saver" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/run" && chmod 700 "$tmp/run"
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=":$(cat "$tmp/display")"

start_saver() {
    DISPLAY=$display XDG_CONFIG_HOME=$tmp XDG_RUNTIME_DIR=$tmp/run WAYLAND_DISPLAY= "$@" &
    saver=$!
    sleep 3
}

# System calls and bytes: strace counts a ten-second stretch, /proc/<pid>/io the bytes.
start_saver "$build/sweetsav" /s
w0=$(awk '/^wchar/ {print $2}' "/proc/$saver/io")
timeout -s INT "$seconds" strace -c -f -p "$saver" -o "$tmp/strace" 2>/dev/null || true
w1=$(awk '/^wchar/ {print $2}' "/proc/$saver/io")
ticks=$((seconds * 20))
calls=$(awk '$NF == "total" {print $4}' "$tmp/strace")
awk -v c="$calls" -v t="$ticks" 'BEGIN {printf "system calls per tick: %.2f\n", c / t}'
awk -v t="$ticks" 'NR > 2 && $NF != "total" && $4 ~ /^[0-9]+$/ {printf "  %-14s %.2f\n", $NF, $4 / t}' "$tmp/strace" |
    sort -k2 -rn | head -8
echo "bytes written per tick: $(((w1 - w0) / ticks))"
kill "$saver"; wait "$saver" 2>/dev/null || true; saver=

[ "$callgrind" = "--no-callgrind" ] && exit 0
# Instructions: callgrind's counters zeroed after the start, dumped ten seconds later; the
# number of MoveImage calls gives the ticks.
start_saver valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.%p" "$build/sweetsav" /s
# Long enough for the shapes and lines of text to be kept (slower under callgrind).
sleep 30
callgrind_control -z "$saver" >/dev/null
sleep "$seconds"
callgrind_control -d "$saver" >/dev/null
sleep 1
file=$(ls -t "$tmp"/cg.*.* | head -1)
total=$(callgrind_annotate "$file" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
id=$(grep -o '^c\?fn=([0-9]*) MoveImage' "$file" | head -1 | grep -o '([0-9]*)')
moves=$(awk -v id="cfn=$id" '/^cfn=/ {cur = $1} /^calls=/ && cur == id {split($1, a, "="); s += a[2]}
    END {print s + 0}' "$file")
draw=$(callgrind_annotate --inclusive=yes "$file" 2>/dev/null | awk '/candy.cpp:MoveImage/ {gsub(",", "", $1); print $1; exit}')
echo "ticks under callgrind: $moves"
[ "$moves" -gt 0 ] && echo "instructions per tick: $((total / moves)), of them drawing (MoveImage): $((draw / moves))"
kill "$saver"; wait "$saver" 2>/dev/null || true; saver=

# The X server's instructions per tick: a second Xvfb under callgrind, the saver as it is.
kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
exec 3>"$tmp/display2"
valgrind --tool=callgrind --callgrind-out-file="$tmp/xcg.%p" Xvfb -displayfd 3 -screen 0 "${size}x24" \
    -nolisten tcp -noreset >"$tmp/xvfb2.log" 2>&1 &
xvfb=$!
for _ in $(seq 600); do [ -s "$tmp/display2" ] && break; sleep 0.1; done
display=":$(cat "$tmp/display2")"
start_saver "$build/sweetsav" /s
sleep 10
callgrind_control -z "$xvfb" >/dev/null
sleep "$seconds"
callgrind_control -d "$xvfb" >/dev/null
sleep 1
file=$(ls -t "$tmp"/xcg.*.* | head -1)
total=$(callgrind_annotate "$file" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
echo "X server instructions per tick: $((total / ticks))"
kill "$saver"; wait "$saver" 2>/dev/null || true; saver=
