#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one from its seed corpus.
# Usage: scripts/fuzz.sh [seconds]: the total time, shared evenly by the targets (default 30).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-30}
case "$total" in ''|*[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;; esac
build="$here/build-fuzz"

"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSWEETSAV_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
targets=$(cat "$build/fuzz_targets.txt")
[ -n "$targets" ] || { echo "no fuzz targets" >&2; exit 1; }
count=$(echo "$targets" | wc -w)
each=$((total / count))
[ "$each" -ge 1 ] || each=1

for name in $targets; do
  cmake --build "$build" -j"$(nproc)" --target "fuzz_$name" >/dev/null
done
for name in $targets; do
  # New inputs go to a work folder; the committed seeds are only read.
  work="$build/corpus/$name"
  mkdir -p "$work"
  echo "fuzzing $name for ${each}s" >&2
  status=0
  LSAN_OPTIONS="suppressions=$here/tests/fuzz/lsan.supp:print_suppressions=0" \
  timeout $((each + 30)) "$build/fuzz_$name" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/$name-" "$work" "$here/tests/fuzz/corpus/$name" \
    >"$build/$name.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$build/$name.log" >&2
    echo "fuzz target $name failed; the input is in $build/$name-*" >&2
    exit 1
  fi
  tail -n 3 "$build/$name.log" >&2
done
