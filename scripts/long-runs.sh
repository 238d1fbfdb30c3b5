#!/bin/sh
# The long runs on Xvfb: ten minutes of the saver with Speed=1 and ten with Speed=0 (both the
# timers' shortest interval, 10 ms), with the wipe and the personalised hearts on, probing every
# 15 s that a key opens the unlock prompt within 200 ms, and at the end that a key ends the saver
# within 200 ms.
# Usage: scripts/long-runs.sh [seconds per run (default 600)]. Builds in build-long/.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
case "$seconds" in ''|*[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;; esac
build="$here/build-long"

"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target sweetsav soak_xvfb_long_run >/dev/null
SWEETSAV_BINARY_DIR="$build" SWEETSAV_LONG_RUN_SECONDS="$seconds" "$build/tests/soak/soak_xvfb_long_run"
