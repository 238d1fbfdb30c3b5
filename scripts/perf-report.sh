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
# The page says which code and which kernel it measured, so the JSON records both.
if commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null); then
    git -C "$here" diff --quiet HEAD -- . ':!docs' || commit="$commit with uncommitted changes"
else
    commit=unknown
fi
SWEETSAV_BINARY_DIR="$build" SWEETSAV_BENCH_SECONDS="$seconds" "$build/benchmarks/report/bench_report" \
  --benchmark_context="kernel=$(uname -sr),commit=$commit" --benchmark_format=json >"$build/report.json"

# The figures are rendered again; the page's hand-written part below them is kept as it is.
python3 "$here/scripts/perf-report.py" "$build/hearts.json" "$build/report.json" "$seconds" \
  "$here/docs/performance.md" >"$build/performance.md"
mv "$build/performance.md" "$here/docs/performance.md"
echo "wrote docs/performance.md" >&2
