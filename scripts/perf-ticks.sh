#!/bin/sh
# Compares the CPU of a candy tick of `sweetsav /s` built in several build dirs by the scheduler's
# own account (/proc/<pid>/schedstat, in nanoseconds): microseconds per tick of the saver and of
# its X server, and ms/s of both. Each build runs on an Xvfb of its own, all at the same time, so
# that the machine's load weighs on each alike; the rounds repeat that.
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
pids=
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
run_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

# One Xvfb per command, kept for all rounds.
n=0
for cmd in "$@"; do
    n=$((n + 1))
    mkdir -p "$tmp/$n/run" "$tmp/$n/cfg" && chmod 700 "$tmp/$n/run"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$tmp/$n/display" \
        >"$tmp/$n/xvfb.log" 2>&1 &
    echo $! >"$tmp/$n/xvfb"
    pids="$pids $!"
done
for i in $(seq "$n"); do
    for _ in $(seq 100); do [ -s "$tmp/$i/display" ] && break; sleep 0.1; done
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
    n=0
    for cmd in "$@"; do
        n=$((n + 1))
        [ -d "$cmd" ] && cmd="$cmd/sweetsav /s"
        # shellcheck disable=SC2086
        env DISPLAY=":$(cat "$tmp/$n/display")" XDG_CONFIG_HOME="$tmp/$n/cfg" \
            XDG_RUNTIME_DIR="$tmp/$n/run" WAYLAND_DISPLAY= $envs $cmd >/dev/null &
        echo $! >"$tmp/$n/client"
        pids="$pids $!"
    done
    sleep 3  # the start, and the first drawing of most shapes
    for i in $(seq "$n"); do
        echo "$(run_ns "$(cat "$tmp/$i/client")") $(run_ns "$(cat "$tmp/$i/xvfb")") $(date +%s%N)" >"$tmp/$i/t0"
    done
    sleep "$seconds"
    for i in $(seq "$n"); do
        echo "$(run_ns "$(cat "$tmp/$i/client")") $(run_ns "$(cat "$tmp/$i/xvfb")") $(date +%s%N)" >"$tmp/$i/t1"
        kill "$(cat "$tmp/$i/client")"
    done
    n=0
    for cmd in "$@"; do
        n=$((n + 1))
        wait "$(cat "$tmp/$n/client")" 2>/dev/null || true
        paste "$tmp/$n/t0" "$tmp/$n/t1" | awk -v b="$cmd" -v r="$round" '
            { ticks = ($6 - $3) / 50e6;
              printf "round %d  saver %6.1f us/tick  X %5.1f us/tick  together %5.2f ms/s  %s\n",
                  r, ($4 - $1) / ticks / 1e3, ($5 - $2) / ticks / 1e3,
                  ($4 - $1 + $5 - $2) / ($6 - $3) * 1e3, b }'
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
