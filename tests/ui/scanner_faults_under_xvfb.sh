#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real window while the scanner does not answer: with the scanner's service lock held by
# another program, a scanner whose service never finishes, one that stops answering after its
# detection, one that stalls in the middle of a scan, and one unplugged mid-scan and back (which
# is found and followed again), Zoom still changes the
# window's size at once (each request would hold the window for up to a minute if it waited for
# the scanner), and Exit and SIGTERM end the program with its settings written. Each event is
# waited for under a bound far below those minutes; bench/scanner_fault_timings.sh measures the
# times themselves. A scan that lost a block ends with the notice of a partial page.
# Usage: scanner_faults_under_xvfb.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail
bin=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/ui/window_support.sh
source "$here/window_support.sh"
make_user_world
export TESSAVO_TRACE=1
convert -size 200x300 xc:white "$work/page.png"

size_of() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }
# Waits up to 10 s for the window's size to become $2 (a request that waits for the scanner
# holds it for 30 s and more).
wait_size() {
  for _ in $(seq 100); do [[ "$(size_of "$1")" == "$2" ]] && return 0; sleep 0.1; done
  fail "window size $(size_of "$1") within 10 s, expected $2 ($3)"
}
# Waits up to 10 s for the program $1 to end; fails when it does not or ends with a failure.
wait_end() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "tessavo still runs 10 s after $2"
  wait "$1" || fail "tessavo ended with status $? after $2"
}
settings() { cat "$work/config/Tessavo/tessavo.conf" 2>/dev/null || true; }
# Whether the note box over the bottom of the preview is drawn: its pale yellow at (166, 452) of
# the normal layout, where the preview shows grey or the page otherwise.
note_shown() {
  import -window "$window" "$work/shot.png" 2>/dev/null || return 1
  local rgb
  rgb=$(convert "$work/shot.png" -format '%[fx:int(255*p{166,452}.r)] %[fx:int(255*p{166,452}.g)] %[fx:int(255*p{166,452}.b)]' info:)
  read -r r g b <<<"$rgb"
  ((r > 235 && g > 225 && b < 225 && r - b > 25))
}

# $1: what the scanner does; the rest: how tessavo-scansim is started. Starts the scanner, lets
# the fault begin, starts the window, zooms it, and ends it with $end (exit or term).
run_fault() {
  local what=$1 end=$2
  shift 2
  rm -rf "$work/config" "$work/drives" && mkdir -p "$work/drives"
  "$bin/tessavo-scansim" --dir "$work/drives" --delay 300 "$@" "$work/page.png" \
    >"$work/scansim.log" 2>&1 &
  local sim=$!
  pids+=("$sim")
  for _ in $(seq 300); do [[ -S "$work/drives/E" ]] && break; sleep 0.1; done
  [[ -S "$work/drives/E" ]] || fail "the simulated scanner did not start ($what)"
  if [[ $what == "lock held" ]]; then
    # Another program holds the service event and never gives it back.
    (exec 9>"$work/drives/NVUSB_EVENT_E" && flock 9 && exec sleep 600) &
    holder=$!
    pids+=("$holder")
    for _ in $(seq 100); do flock -n "$work/drives/NVUSB_EVENT_E" true || break; sleep 0.1; done
  fi

  "$bin/tessavo" >"$work/tessavo.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tessavo$' | head -n1) ||
    fail "no window titled Tessavo within 10 s ($what)"
  wait_size "$window" 800x600 "$what: at start"
  # The faults that come with the scanner's answers: wait until the scanner has gone silent.
  case $what in
  "no answer" | "stall mid-scan")
    wait_for "the scanner going silent ($what)" grep -q 'fault: no answer' "$work/scansim.log" ;;
  "vanish and return")
    # Back, the scanner is found again and followed: its next scan starts.
    wait_for "the scanner back ($what)" grep -q 'fault: plugged in again' "$work/scansim.log"
    wait_for "a scan after the scanner came back" grep -q '^scan 2:' "$work/scansim.log" ;;
  "block dropped")
    # The scan ends as a partial page, and the note over the preview says so.
    wait_for "the note of a partial page over the preview" note_shown ;;
  esac
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # Zoom: 24 x 20 at (712, 6) in the normal layout.
  xdotool mousemove $((X + 724)) $((Y + 16)) click 1
  wait_size "$window" 1280x960 "$what: Zoom"
  if [[ $end == exit ]]; then
    # Exit: 24 x 20 at (1223, 6) in the zoomed layout.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + 1235)) $((Y + 16)) click 1
  else
    kill -TERM "$pid"
  fi
  wait_end "$pid" "$end ($what)"
  settings | grep -q '^MaxWnd=1' || fail "MaxWnd=1 not written before the end ($what, $end)"
  settings | grep -q '^WP=' || fail "the placement not written before the end ($what, $end)"
  kill "$sim" ${holder:+"$holder"} 2>/dev/null || true
  wait "$sim" ${holder:+"$holder"} 2>/dev/null || true
  holder=""
}
holder=""

run_fault "lock held" exit
run_fault "lock held" term
run_fault "service never finishes" term --finish-after 1000000
run_fault "no answer" exit --no-answer
run_fault "stall mid-scan" term --stall-after 1 --lines-per-block 16
run_fault "vanish and return" term --vanish-after 1 --vanish-for 1500 --lines-per-block 16 --loop
run_fault "block dropped" term --drop-block 2
echo "the window answered and ended at once while the scanner did not answer"
