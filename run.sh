#!/usr/bin/env bash
# Installs what is missing, builds Tessavo in build/ and runs its main job.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

scripts/install-deps.sh
[[ -f build/build.ninja ]] || cmake --preset default
cmake --build --preset default

# The launcher on a copy of the sample installation medium.
medium=build/medium
rm -rf "$medium" && mkdir -p "$medium"
cp -r samples/medium/. "$medium/"
cp build/bin/setup "$medium/setup"
echo "Running the launcher: $medium/setup (configuration $medium/setup.ini)"
(cd "$medium" && ./setup)
# The launcher does not wait for what it starts; give the sample target time to speak.
for _ in $(seq 100); do [[ -e "$medium/Tessavo/launched" ]] && break; sleep 0.1; done
[[ -e "$medium/Tessavo/launched" ]] || { echo "The launcher's target did not start." >&2; exit 1; }
