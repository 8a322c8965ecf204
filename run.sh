#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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

# The scan demo: a simulated scanner serves a sample page drawn for it, and tessavo-scan takes
# the page from it as the user's scan.
demo=build/scan-demo
rm -rf "$demo" && mkdir -p "$demo/drives"
scripts/make-sample-page.sh "$demo/sample-page.png"
build/bin/tessavo-scansim --dir "$demo/drives" --delay 500 --finish-after 0 \
  "$demo/sample-page.png" >"$demo/scansim.log" 2>&1 &
scansim=$!
trap 'kill "$scansim" 2>/dev/null || true; wait "$scansim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -S "$demo/drives/E" ]] && break; sleep 0.1; done
[[ -S "$demo/drives/E" ]] || { echo "The simulated scanner did not start:" >&2; cat "$demo/scansim.log" >&2; exit 1; }
echo "Scanning the sample page $demo/sample-page.png from the simulated scanner on drive E"
TESSAVO_SCANSIM="$demo/drives" build/bin/tessavo-scan -o "$demo/scanned-page.png" --timeout 30 \
  >"$demo/scan-commands.log"
echo "The scanned page is $demo/scanned-page.png"

# The scanned page recognised and written as a Word document and as a searchable PDF.
for format in docx pdf; do
  build/bin/tessavo-convert --lang "English (USA)" -o "$demo/scanned-page.$format" \
    "$demo/scanned-page.png"
done
echo "The recognised page is $demo/scanned-page.docx and $demo/scanned-page.pdf"

# The desktop program against a simulated scanner that scans the sample page once, a moment
# after the window first asks: on the user's display when there is one, else photographed on a
# virtual one.
kill "$scansim" 2>/dev/null || true
wait "$scansim" 2>/dev/null || true
rm -rf "$demo/window-drives"
build/bin/tessavo-scansim --dir "$demo/window-drives" --delay 1500 --finish-after 0 \
  "$demo/sample-page.png" >"$demo/window-scansim.log" 2>&1 &
scansim=$!
for _ in $(seq 100); do [[ -S "$demo/window-drives/E" ]] && break; sleep 0.1; done
export TESSAVO_SCANSIM="$demo/window-drives"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "Opening Tessavo with a simulated scanner on drive E: the sample page slides in after a" \
    "moment. Exit (top right) closes it."
  build/bin/tessavo
else
  TESSAVO_SCREENSHOT_WAIT=6 scripts/window-screenshot.sh build/bin "$demo/window.png"
  echo "No display: Tessavo ran on a virtual one and scanned the sample page; its window is" \
    "$demo/window.png"
fi
