#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A document of three pages in the real window: two scans from tessavo-scansim, the window killed
# with SIGKILL, the next start gives the two pages back, a third scan joins them, and PDF saves
# all three; read back with poppler, the PDF has three pages, each with its own words, in order.
# Usage: document_under_xvfb.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail
bin=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/ui/window_support.sh
source "$here/window_support.sh"
make_user_world
export TESSAVO_TRACE=1
index=$work/.local/state/Tessavo/document/index
words=(Alpha Bravo Charlie)
for n in 0 1 2; do
  convert -size 900x260 xc:white -font DejaVu-Sans -pointsize 64 -fill black \
    -draw "text 40,150 '${words[$n]} page $((n + 1))'" -units PixelsPerInch -density 300 \
    "$work/page$n.png"
done

pages_kept() { [[ -f "$index" ]] && [[ "$(grep -c '^page ' "$index")" == "$1" ]]; }
start_window() {
  "$bin/tessavo" >>"$work/tessavo.log" 2>&1 &
  tessavo=$!
  pids+=("$tessavo")
}
serve() {
  "$bin/tessavo-scansim" --dir "$work/drives" --delay 300 --finish-after 0 "$@" \
    >>"$work/scansim.log" 2>&1 &
  scansim=$!
  pids+=("$scansim")
}

start_window
timeout 30 xdotool search --sync --onlyvisible --name '^Tessavo$' >/dev/null || fail "no window"
serve "$work/page0.png" "$work/page1.png"
wait_for "two pages in the work folder" pages_kept 2
kill -KILL "$tessavo"
wait "$tessavo" 2>/dev/null || true
kill "$scansim"
wait "$scansim" 2>/dev/null || true
pages_kept 2 || fail "the killed window's pages are gone"

# The next start asks; Alt+Y answers yes.
start_window
# The question is a second window titled Tessavo, smaller than the page.
small_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Tessavo$' 2>/dev/null || true); do
    if [[ "$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')" != 800x600 ]]; then
      echo "$w"
    fi
  done | head -n1
}
question=""
for _ in $(seq 300); do
  question=$(small_window)
  [[ -n "$question" ]] && break
  sleep 0.1
done
[[ -n "$question" ]] || fail "no question about the last session's pages"
eval "$(xdotool getwindowgeometry --shell "$question" | sed 's/^/Q_/')"
xdotool mousemove $((Q_X + Q_WIDTH / 2)) $((Q_Y + 10)) key alt+y
for _ in $(seq 100); do [[ -z "$(small_window)" ]] && break; sleep 0.1; done
window=$(xdotool search --onlyvisible --name '^Tessavo$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$window")"

serve "$work/page2.png"
wait_for "three pages in the work folder" pages_kept 3

# PDF (100 x 100 at (9, 278)), then the file's name typed into the save dialog.
mkdir -p "$work/out"
click 59 328
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Save As$' | head -n1) ||
  fail "no save dialog"
# Without a window manager the keyboard follows the pointer: point at the dialog, then type.
eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/D_/')"
xdotool mousemove $((D_X + D_WIDTH / 2)) $((D_Y + 10))
xdotool key ctrl+a type "$work/out/letter.pdf"
xdotool key Return
wait_for "the PDF written" test -s "$work/out/letter.pdf"

pages=$(pdfinfo "$work/out/letter.pdf" | sed -n 's/^Pages: *//p')
[[ "$pages" == 3 ]] || fail "the PDF has $pages pages"
for n in 1 2 3; do
  text=$(pdftotext -f "$n" -l "$n" "$work/out/letter.pdf" -)
  grep -q "${words[$((n - 1))]}" <<<"$text" || fail "page $n of the PDF reads: $text"
done
kill -TERM "${pids[@]}" 2>/dev/null || true
echo "two scans, killed, two pages given back, a third scan, PDF of three pages in order"
