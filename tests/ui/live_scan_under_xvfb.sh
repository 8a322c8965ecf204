#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A live scan in the real window: tessavo-scansim serves a page of four coloured quarters, the
# scan appears in the preview, and Rotate and Trim pressed with the mouse change what it shows;
# the window traces nothing on its output while not asked to.
# Usage: live_scan_under_xvfb.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail
bin=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/ui/window_support.sh
source "$here/window_support.sh"
make_user_world
unset TESSAVO_TRACE

# 600 x 800: black, red (top); green, blue (bottom).
convert -size 300x400 xc:black xc:red +append \( -size 300x400 xc:lime xc:blue +append \) -append \
  "$work/page.png"
"$bin/tessavo-scansim" --dir "$work/drives" --delay 300 --finish-after 0 "$work/page.png" \
  >"$work/scansim.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [[ -S "$work/drives/E" ]] && break; sleep 0.1; done
[[ -S "$work/drives/E" ]] || fail "the simulated scanner did not start"

"$bin/tessavo" >"$work/tessavo.log" 2>&1 &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessavo$' | head -n1) ||
  fail "no window titled Tessavo"
eval "$(xdotool getwindowgeometry --shell "$window")"
preview_x=149 preview_y=76

# The colour at (x, y) of the preview, as "r,g,b".
colour() {
  import -window "$window" "$work/shot.png"
  convert "$work/shot.png" -format "%[fx:int(255*p{$((preview_x + $1)),$((preview_y + $2))}.r)],%[fx:int(255*p{$((preview_x + $1)),$((preview_y + $2))}.g)],%[fx:int(255*p{$((preview_x + $1)),$((preview_y + $2))}.b)]" info:
}
# Waits up to 30 s for the preview at (x, y) to show the colour "r,g,b" (each channel within 40).
expect_colour() {
  local want=$3 got
  for _ in $(seq 150); do
    got=$(colour "$1" "$2")
    if awk -F, -v w="$want" -v g="$got" 'BEGIN { split(w, a, ","); split(g, b, ",");
        for (i = 1; i <= 3; i++) if ((a[i] - b[i]) ^ 2 > 1600) exit 1; exit 0 }'; then return 0; fi
    sleep 0.2
  done
  fail "preview ($1, $2) shows $got, expected $want ($4)"
}

# 600 x 800 in 502 x 400: s = 2, drawn 300 x 400 at x0 = 101. Quarter centres at 75 / 225 across
# and 100 / 300 down, plus 101.
expect_colour 176 100 0,0,0 "top left black after the scan"
expect_colour 326 100 255,0,0 "top right red"
expect_colour 176 300 0,255,0 "bottom left green"
expect_colour 326 300 0,0,255 "bottom right blue"
expect_colour 20 200 171,171,171 "grey beside the page"

# Rotate right (58 x 58 at (285, 506)): clockwise, 800 x 600 drawn 502 x 376 from the left.
click 314 535
expect_colour 125 94 0,255,0 "green top left after rotating right"
expect_colour 376 94 0,0,0 "black top right after rotating right"

# Trim (at (462, 506)): a rectangle inside the green quarter, then Trim again.
click 491 535
xdotool mousemove $((X + preview_x + 20)) $((Y + preview_y + 20)) mousedown 1 \
  mousemove $((X + preview_x + 120)) $((Y + preview_y + 90)) \
  mousemove $((X + preview_x + 200)) $((Y + preview_y + 150)) mouseup 1
click 491 535
# 303 x 224 of green drawn at its own size, centred: x0 = 99.
expect_colour 250 112 0,255,0 "green in the middle after trimming"
expect_colour 20 112 171,171,171 "grey left of the trimmed page"
expect_colour 250 300 171,171,171 "grey below the trimmed page"
# The scanner was sent its colour mode and low resolution, and a scan was fetched: none of it is
# traced on the window's output unless TESSAVO_TRACE asks for traces.
if grep -a -E 'NvUSB_|^ds: ' "$work/tessavo.log"; then fail "trace lines on the window's output"; fi
echo "live scan shown, rotated and trimmed"
