#!/bin/bash
# Fuzzes the scene loader and the scenario reader, and plays the browser host at random
# through its C API, for longer than the tests do.
#   bash tools/fuzz.sh [SECONDS per target, default 300]
# Builds the sanitizer preset, runs the three side by side: both fuzz targets from the seed
# corpus plus what earlier runs found (build/asan/fuzz/corpus_*), and random plays of the
# browser host whose recordings must replay to the same trace. Prints each one's runs and
# the inputs that made it fail (build/asan/fuzz/crash_*; a failing play names its seed
# and where its recording was kept).
. "$(dirname "$0")/usage.sh"
set -euo pipefail
seconds=${1:-300}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: expected whole seconds from 1, found \"$seconds\" (--help says more)" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
cmake --preset asan > /dev/null
cmake --build --preset asan -j6 --target fuzz_scene fuzz_scenario random_plays
dir=build/asan/fuzz
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in scene scenario; do
  "$dir/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -dict="tests/fuzz/$target.dict" \
    -artifact_prefix="$dir/crash_$target-" "$dir/corpus_$target" "$dir/seeds_$target" \
    > "$dir/fuzz_$target.log" 2>&1 &
done
build/asan/random_plays scenes --seconds "$seconds" --seed "$RANDOM$RANDOM" \
  > "$dir/random_plays.log" 2>&1 &
status=0
for job in $(jobs -p); do wait "$job" || status=1; done
for target in scene scenario; do
  runs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz_$target.log" | grep -o '[0-9]*$' || true)
  found=$(find "$dir" -maxdepth 1 -name "crash_$target-*" | wc -l)
  echo "fuzz_$target: ${runs:-0} executions in $seconds s, $found failing inputs (log: $dir/fuzz_$target.log)"
done
echo "browser host: $(grep -a '^random plays:' "$dir/random_plays.log" || echo 'no summary') (log: $dir/random_plays.log)"
exit $status
