#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, checks the layering, builds the normal and the sanitizer presets and a
# release with the default options, and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

scripts/install-deps.sh

status=0
echo "=== layering: each folder includes only the layers it builds on"
scripts/check-layering.py || status=1
echo "=== licence: every source file starts with its SPDX line"
scripts/check-spdx.py || status=1

# Warnings are errors in the presets, the builds that developers and CI make; in a build with the
# default options (a user's, a packager's) they are not.
werror() { grep -q -e '-Werror' "$1/compile_commands.json"; }
for preset in default sanitize; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  dir=build; [[ $preset == default ]] || dir="build-$preset"
  werror "$dir" || { echo "The $preset preset does not treat warnings as errors" >&2; exit 1; }
  cmake --build --preset "$preset"
done
# A release as a packager builds it, with the default options: every installed program, the
# resource modules and the artwork (the Debian package is made from this folder), no tests and no
# benchmarks.
# The commands are README's, word for word, with CMake's default generator; only the number of
# parallel jobs comes from the environment, as a packager's would.
echo "=== release: configure and build with the default options"
if [[ -f build-release/CMakeCache.txt ]] &&
   ! grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$' build-release/CMakeCache.txt; then
  rm -rf build-release # made by another generator, which CMake will not switch
fi
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build-release
if werror build-release; then echo "The default options treat warnings as errors" >&2; exit 1; fi
if [[ -n "$(find build-release -name '*_tests' -type f)" ]]; then
  echo "The default options build the tests" >&2; exit 1
fi
# The Debian package made from that release, installed on this machine, tried and removed again
# (as root; the script skips otherwise).
echo "=== release: the Debian package"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' build-release/CMakeCache.txt)
rm -f build-release/tessavo_*.deb
if (cd build-release && cpack -G DEB >cpack.log 2>&1); then
  tests/packaging/deb_copyright.sh build-release/tessavo_"$version"_amd64.deb || status=1
  tests/packaging/deb_install.sh build-release/tessavo_"$version"_amd64.deb || [[ $? == 77 ]] || status=1
else
  tail -30 build-release/cpack.log >&2
  status=1
fi
# The fuzz targets under libFuzzer (clang, ASan and UBSan), each for a bounded time
# (TESSAVO_FUZZ_SECONDS, 30 s by default). The block fetch: arbitrary block headers and device
# memory through the simulated scanner, the incremental page checked against the rebuilt one
# after every block. The document writers: arbitrary recognised pages through every writer, each
# document checked as its readers open it. The document index: what a later start reads back.
# Their corpora grow in build-fuzz from run to run.
fuzz_seconds="${TESSAVO_FUZZ_SECONDS:-30}"
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz
mkdir -p build-fuzz/crashes
# fuzz TARGET CORPUS [SEEDS]: new inputs go to CORPUS; SEEDS, in the repository, are only read.
fuzz() {
  local target=$1 log="build-fuzz/$1.log"
  shift
  echo "=== fuzz: $target for ${fuzz_seconds} s"
  mkdir -p "$1"
  if "build-fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/crashes/ -print_final_stats=1 "$@" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
  else
    echo "The fuzz target $target failed; its input is in build-fuzz/crashes/:" >&2
    grep -v -E '^#[0-9]+' "$log" | tail -40 >&2
    status=1
  fi
}
fuzz fuzz_fetch_data_block build-fuzz/corpus
fuzz fuzz_write_documents build-fuzz/corpus-writers fuzz/seeds/writers
# The index of a document's pages as a later start reads it back from the work folder: a small
# grammar, a third of the time.
fuzz_seconds=$(( (fuzz_seconds + 2) / 3 )) fuzz fuzz_read_index build-fuzz/corpus-index

# The print tests go through a CUPS queue of their own: cupsd is started for the run when none
# runs, and the queue (and a cupsd started here) goes again at the end.
scripts/start-test-printer.sh start
trap 'scripts/start-test-printer.sh stop' EXIT

for preset in default sanitize; do
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$(nproc)" || status=1
done
exit $status
