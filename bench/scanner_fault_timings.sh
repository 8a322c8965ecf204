#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How fast the window answers while the scanner does not: for each of the scanner's faults, the
# time from a click on Zoom (the button's release) to the window's new size (five clicks), and
# from Exit or SIGTERM to the program's end. Run by hand, on a virtual X server:
#   xvfb-run -a -s "-screen 0 1600x1200x24" bench/scanner_fault_timings.sh build/bin
# Prints one line per fault and way of ending, in milliseconds (the window's goals: a button
# within 100 ms, the end within 1000 ms).
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/ui/window_support.sh
source "$here/../tests/ui/window_support.sh"
make_user_world
convert -size 200x300 xc:white "$work/page.png"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
size_of() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }
# Milliseconds until the window's size is $2 (at most 60 s).
until_size() {
  local start=$1 deadline=$(($1 + 60000))
  while [[ "$(size_of "$window")" != "$2" ]]; do
    (($(now_ms) < deadline)) || fail "no size $2 within 60 s"
  done
  echo $(($(now_ms) - start))
}

measure() {
  local what=$1 end=$2
  shift 2
  rm -rf "$work/config" "$work/drives" && mkdir -p "$work/drives"
  "$bin/tessavo-scansim" --dir "$work/drives" --delay 300 "$@" "$work/page.png" \
    >"$work/scansim.log" 2>&1 &
  local sim=$! holder=""
  for _ in $(seq 300); do [[ -S "$work/drives/E" ]] && break; sleep 0.1; done
  if [[ $what == "lock held" ]]; then
    (exec 9>"$work/drives/NVUSB_EVENT_E" && flock 9 && exec sleep 600) &
    holder=$!
    for _ in $(seq 100); do flock -n "$work/drives/NVUSB_EVENT_E" true || break; sleep 0.1; done
  fi
  "$bin/tessavo" >"$work/tessavo.log" 2>&1 &
  local pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tessavo$' | head -n1) ||
    fail "no window ($what)"
  until_size "$(now_ms)" 800x600 >/dev/null
  case $what in
  "no answer" | "stall mid-scan")
    wait_for "the scanner going silent" grep -q 'fault: no answer' "$work/scansim.log" ;;
  esac
  # Let the window's requests reach the scanner and wait there.
  sleep 3
  local clicks=() size=1280x960 start
  for _ in 1 2 3 4 5; do
    # Zoom: at (712, 6) in the normal layout, (1183, 6) zoomed; 24 x 20.
    if [[ $size == 1280x960 ]]; then
      clicks+=("$(python3 "$here/x_click_latency.py" "$window" 724 16 "$size")")
    else
      clicks+=("$(python3 "$here/x_click_latency.py" "$window" 1195 16 "$size")")
    fi
    [[ $size == 1280x960 ]] && size=800x600 || size=1280x960
    sleep 0.3 # the buttons take their places in the new layout
  done
  start=$(now_ms)
  if [[ $end == Exit ]]; then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Exit in the zoomed layout (the fifth click zoomed).
    xdotool mousemove $((X + 1235)) $((Y + 16)) click 1
  else
    kill -TERM "$pid"
  fi
  local deadline=$((start + 60000))
  while kill -0 "$pid" 2>/dev/null; do
    (($(now_ms) < deadline)) || fail "tessavo still runs 60 s after $end ($what)"
  done
  local ended=$(($(now_ms) - start))
  wait "$pid" || true
  grep -q '^MaxWnd=1' "$work/config/Tessavo/tessavo.conf" || fail "settings not written ($what)"
  printf '%-24s %-8s Zoom %s ms; %s to end %d ms\n' "$what" "$end" "${clicks[*]}" "$end" "$ended"
  kill "$sim" ${holder:+"$holder"} 2>/dev/null || true
  wait "$sim" ${holder:+"$holder"} 2>/dev/null || true
}

measure "answering" Exit
measure "lock held" Exit
measure "lock held" SIGTERM
measure "service never finishes" SIGTERM --never-finish
measure "no answer" Exit --no-answer
measure "stall mid-scan" SIGTERM --stall-after 1 --lines-per-block 16
