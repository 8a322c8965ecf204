#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer presets and runs every test.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

scripts/install-deps.sh

status=0
for preset in default sanitize; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
# The block fetch under libFuzzer (clang, ASan and UBSan), for a bounded time: arbitrary block
# headers and device memory through the simulated scanner, the incremental page checked against
# the rebuilt one after every block. Its corpus grows in build-fuzz/corpus from run to run.
fuzz_seconds="${TESSAVO_FUZZ_SECONDS:-60}"
echo "=== fuzz: block fetch for ${fuzz_seconds} s"
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz
mkdir -p build-fuzz/corpus build-fuzz/crashes
if build-fuzz/fuzz_fetch_data_block -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/crashes/ -print_final_stats=1 build-fuzz/corpus \
    >build-fuzz/fuzz.log 2>&1; then
  grep -E '^Done [0-9]+ runs' build-fuzz/fuzz.log || true
else
  echo "The fuzz target failed; its input is in build-fuzz/crashes/:" >&2
  grep -v -E '^#[0-9]+' build-fuzz/fuzz.log | tail -40 >&2
  status=1
fi

# The print tests go through a CUPS queue of their own: cupsd is started for the run when none
# runs, and the queue (and a cupsd started here) goes again at the end.
scripts/start-test-printer.sh start
trap 'scripts/start-test-printer.sh stop' EXIT

for preset in default sanitize; do
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$(nproc)" || status=1
done
exit $status
