#!/bin/sh
# Measures the saver with the project's own benchmarks and writes docs/performance.md.
# Usage: scripts/perf-report.sh [seconds per measurement (default 30)]
# It builds what it needs in build-perf/ and takes about 4 minutes at the default length.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
case "$seconds" in ''|*[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;; esac
build="$here/build-perf"

"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target sweetsav bench_hearts bench_report bench_floor bench_fixed_time >/dev/null

echo "timing the ticks beside raw cairo" >&2
"$build/benchmarks/hearts/bench_hearts" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$build/hearts.json"
echo "measuring on Xvfb, ${seconds}s a case" >&2
SWEETSAV_BINARY_DIR="$build" SWEETSAV_BENCH_SECONDS="$seconds" "$build/benchmarks/report/bench_report" \
  --benchmark_format=json >"$build/report.json"

# What the figures mean and why a target is missed is kept in docs/performance-notes.md.
python3 "$here/scripts/perf-report.py" "$build/hearts.json" "$build/report.json" "$seconds" \
  "$here/docs/performance-notes.md" >"$build/performance.md"
mv "$build/performance.md" "$here/docs/performance.md"
echo "wrote docs/performance.md" >&2
