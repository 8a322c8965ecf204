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
for preset in default sanitize; do
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$(nproc)" || status=1
done
exit $status
