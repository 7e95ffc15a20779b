#!/bin/bash
# Fuzzes the scene loader and the scenario reader for longer than the tests do.
#   bash tools/fuzz.sh [SECONDS per target, default 300]
# Builds the sanitizer preset, runs both targets side by side from the seed corpus plus what
# earlier runs found (build/asan/fuzz/corpus_*), and prints each target's executions and
# the inputs that made it fail (build/asan/fuzz/crash_*).
set -euo pipefail
seconds=${1:-300}
cd "$(dirname "$0")/.."
cmake --preset asan > /dev/null
cmake --build --preset asan -j8 --target fuzz_scene fuzz_scenario
dir=build/asan/fuzz
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in scene scenario; do
  "$dir/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -dict="tests/fuzz/$target.dict" \
    -artifact_prefix="$dir/crash_$target-" "$dir/corpus_$target" "$dir/seeds_$target" \
    > "$dir/fuzz_$target.log" 2>&1 &
done
status=0
for job in $(jobs -p); do wait "$job" || status=1; done
for target in scene scenario; do
  runs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz_$target.log" | grep -o '[0-9]*$' || true)
  found=$(find "$dir" -maxdepth 1 -name "crash_$target-*" | wc -l)
  echo "fuzz_$target: ${runs:-0} executions in $seconds s, $found failing inputs (log: $dir/fuzz_$target.log)"
done
exit $status
