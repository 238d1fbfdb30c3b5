#!/bin/sh
# Compares the CPU of a candy tick of `sweetsav /s` built in several build dirs, back to back on
# one Xvfb, by the scheduler's own account (/proc/<pid>/schedstat, in nanoseconds): microseconds
# per tick of the saver and of the server, and ms/s of both. Rounds alternate between the builds,
# so that the machine's load weighs on each alike.
# Usage: scripts/perf-ticks.sh [-s seconds (10)] [-r rounds (3)] [-g WxH (1920x1080)]
#        [-e NAME=VALUE]... BUILD_DIR|'COMMAND'...
# A build dir runs its sweetsav /s; anything else is run as a command line (bench_floor, say).
set -e
seconds=10
rounds=3
size=1920x1080
envs=
while getopts s:r:g:e: o; do
    case $o in
    s) seconds=$OPTARG ;;
    r) rounds=$OPTARG ;;
    g) size=$OPTARG ;;
    e) envs="$envs $OPTARG" ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-s s] [-r n] [-g WxH] [-e N=V] BUILD_DIR..." >&2; exit 2; }
tmp=$(mktemp -d)
cleanup() {
    [ -n "$saver" ] && kill "$saver" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/run" "$tmp/cfg" && chmod 700 "$tmp/run"
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=":$(cat "$tmp/display")"

run_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
    for build in "$@"; do
        cmd=$build
        [ -d "$build" ] && cmd="$build/sweetsav /s"
        # shellcheck disable=SC2086
        env DISPLAY="$display" XDG_CONFIG_HOME="$tmp/cfg" XDG_RUNTIME_DIR="$tmp/run" \
            WAYLAND_DISPLAY= $envs $cmd >/dev/null &
        saver=$!
        sleep 3  # the start, and the shapes kept after their second drawing
        s0=$(run_ns "$saver") x0=$(run_ns "$xvfb") t0=$(date +%s%N)
        sleep "$seconds"
        s1=$(run_ns "$saver") x1=$(run_ns "$xvfb") t1=$(date +%s%N)
        kill "$saver"; wait "$saver" 2>/dev/null || true; saver=
        awk -v b="$build" -v r="$round" -v s="$((s1 - s0))" -v x="$((x1 - x0))" -v t="$((t1 - t0))" \
            'BEGIN { ticks = t / 50e6;
                printf "round %d %-30s saver %6.1f us/tick  X %5.1f us/tick  together %5.2f ms/s\n",
                    r, b, s / ticks / 1e3, x / ticks / 1e3, (s + x) / t * 1e3 }'
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
