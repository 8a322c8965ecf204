#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Photographs the tessavo window on a virtual X server: both sizes, into PNG files.
# Usage: window-screenshot.sh BIN_DIR OUT.png [OUT-zoomed.png]
# TESSAVO_SCANSIM, when set, gives the window its (simulated) scanner.
set -euo pipefail
if [[ -z "${TESSAVO_UNDER_XVFB:-}" ]]; then
  TESSAVO_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
bin=$1 out=$2 zoomed=${3:-}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/run" && chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work
unset QT_QPA_PLATFORM

"$bin/tessavo" >"$work/log" 2>&1 &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessavo$' | head -n1) || {
  echo "The window did not appear:" >&2; cat "$work/log" >&2; exit 1; }
# The first paint follows the mapping at once; give it a moment before taking the picture, and
# a scan the simulated scanner was asked for (TESSAVO_SCREENSHOT_WAIT seconds) time to arrive.
sleep "${TESSAVO_SCREENSHOT_WAIT:-1}"
import -window "$window" "$out"
if [[ -n "$zoomed" ]]; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + 724)) $((Y + 16)) click 1
  for _ in $(seq 100); do
    [[ "$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')" == 1280x960 ]] && break
    sleep 0.1
  done
  sleep 1
  import -window "$window" "$zoomed"
fi
kill -TERM "$pid"
wait "$pid"
