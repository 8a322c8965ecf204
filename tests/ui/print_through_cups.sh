#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A real print queue: a page scanned from tessavo-scansim is printed with Print Image in the real
# window, through Qt's Print dialog, to CUPS's PDF printer "TessavoTest" (made by
# scripts/start-test-printer.sh), and the PDF the queue writes holds the picture on one sheet, at
# its true size, at the top, centred across; the job taken, the window tells nothing. Exit status 77 (skipped) when cupsd cannot run here.
# Usage: print_through_cups.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$1
queue=TessavoTest
out=/var/spool/cups-pdf/$queue/$(id -un)
state=${TMPDIR:-/tmp}/tessavo-test-printer-$(id -u)

if ! lpstat -r 2>/dev/null | grep -q 'scheduler is running'; then
  why="cupsd is not running"
  [[ -f "$state/unavailable" ]] && why=$(<"$state/unavailable")
  echo "SKIPPED: no CUPS scheduler to print through: $why (scripts/start-test-printer.sh starts one)"
  exit 77
fi
lpstat -p "$queue" >/dev/null 2>&1 || {
  echo "FAILED: cupsd runs but has no queue $queue: run scripts/start-test-printer.sh as root" >&2
  exit 1
}

# shellcheck source=tests/ui/window_support.sh
source "$here/window_support.sh"
make_user_world
# The test queue is this program's default printer, whatever the machine's is.
export LPDEST=$queue PRINTER=$queue

# 600 x 800 pixels, 2 x 2.67 inches at the scan's 300 dpi: black, red (top); green, blue (bottom).
convert -size 300x400 xc:black xc:red +append \( -size 300x400 xc:lime xc:blue +append \) -append \
  "$work/page.png"
start_scanner_and_window

before=$(find "$out" -name '*.pdf' 2>/dev/null | sort || true)
# Print Image (100 x 100 at (691, 379)), then Print in Qt's Print dialog.
click 741 429
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Print$' | head -n1) ||
  fail "no Print dialog"
xdotool windowfocus --sync "$dialog" key Return

new_pdf() { comm -13 <(echo "$before") <(find "$out" -name '*.pdf' 2>/dev/null | sort || true) | head -n1; }
job_done() { [[ -n "$(new_pdf)" && -z "$(lpstat -o "$queue" 2>/dev/null)" ]]; }
wait_for "PDF from the queue $queue in $out" job_done
pdf=$(new_pdf)
cp "$pdf" "$work/printed.pdf"
# A message would be a second window titled Tessavo, shown as the job ended.
others=$(xdotool search --onlyvisible --name '^Tessavo$' 2>/dev/null | grep -vx "$window" || true)
[[ -z "$others" ]] || fail "a message came up after a job the queue took"

pages=$(pdfinfo "$work/printed.pdf" | sed -n 's/^Pages: *//p')
[[ "$pages" == 1 ]] || fail "the queue printed $pages pages"
# At 30 dpi the picture is 60 x 80 pixels.
pdftoppm -r 30 -singlefile -png "$work/printed.pdf" "$work/sheet"
read -r sheet_w sheet_h <<<"$(identify -format '%w %h' "$work/sheet.png")"
read -r w h x y <<<"$(convert "$work/sheet.png" -fuzz 10% -trim -format '%w %h %X %Y' info: | tr -d '+')"
near() { (( $1 - $2 <= $3 && $2 - $1 <= $3 )); }
near "$w" 60 3 && near "$h" 80 3 || fail "the picture is ${w}x${h} at 30 dpi, expected 60x80"
near $((x + w / 2)) $((sheet_w / 2)) 3 || fail "the picture is at x $x on a sheet $sheet_w wide"
(( y < 30 )) || fail "the picture starts $y pixels down, not at the top"
colour() { convert "$work/sheet.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
expect() {
  local got
  got=$(colour "$1" "$2")
  awk -F, -v w="$3" -v g="$got" 'BEGIN { split(w, a, ","); split(g, b, ",");
    for (i = 1; i <= 3; i++) if ((a[i] - b[i]) ^ 2 > 3600) exit 1; exit 0 }' ||
    fail "the sheet shows $got at ($1, $2), expected $3 ($4)"
}
expect $((x + 15)) $((y + 20)) 0,0,0 "black top left"
expect $((x + 45)) $((y + 20)) 255,0,0 "red top right"
expect $((x + 15)) $((y + 60)) 0,255,0 "green bottom left"
expect $((x + 45)) $((y + 60)) 0,0,255 "blue bottom right"
echo "printed through $queue: one page, the picture 2 x 2.67 inches at the top, centred ($pdf)"
