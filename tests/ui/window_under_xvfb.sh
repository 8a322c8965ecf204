#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real tessavo window on an X server: found by its title, 800 x 600; Zoom pressed with the
# mouse at its place in the layout makes it 1280 x 960, and the size is kept for the next start.
# Usage: window_under_xvfb.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail
bin=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/ui/window_support.sh
source "$here/window_support.sh"
make_user_world
export TESSAVO_TRACE=1

size_of() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }
# Waits up to 30 s for the window's size to become $2.
wait_size() {
  for _ in $(seq 300); do [[ "$(size_of "$1")" == "$2" ]] && return 0; sleep 0.1; done
  fail "window size $(size_of "$1"), expected $2"
}

"$bin/tessavo" >"$work/tessavo.log" 2>&1 &
pid=$!
pids+=("$pid")
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessavo$' | head -n1) ||
  fail "no window titled Tessavo"
wait_size "$window" 800x600

# Zoom: 24 x 20 at (712, 6) in the normal layout.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 724)) $((Y + 16)) click 1
wait_size "$window" 1280x960
# The window takes its new size just before the setting is written: wait for the write itself.
wait_for "MaxWnd=1 in the settings after Zoom" grep -q '^MaxWnd=1' "$work/config/Tessavo/tessavo.conf"

# Setting (100 x 100 at (1171, 280) zoomed) opens the settings dialog; Esc closes it storing nothing.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 1221)) $((Y + 330)) click 1
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Setting$' | head -n1) ||
  fail "the settings dialog did not open"
# Without a window manager the keyboard follows the pointer: point at the dialog, then press.
eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/D_/')"
xdotool mousemove $((D_X + D_WIDTH / 2)) $((D_Y + 10)) key Escape
for _ in $(seq 300); do xdotool search --onlyvisible --name '^Setting$' >/dev/null || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Setting$' >/dev/null && fail "Esc did not close the settings dialog"
grep -q 'OCRScanColor' "$work/config/Tessavo/tessavo.conf" && fail "Cancel stored the colour"

kill -TERM "$pid"
wait "$pid" || fail "tessavo ended with status $?"
echo "window found, 800x600, Zoom -> 1280x960, settings dialog opened and cancelled"
