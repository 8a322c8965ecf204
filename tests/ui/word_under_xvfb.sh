#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Word in the real window, German interface: while the page is recognised the window keeps
# drawing (the progress band over the preview changes as the percentage rises, before the document
# is there), the document is written, and a confirmation follows. Then a turned page is recognised
# again and the band's Cancel stops it, and Esc the next time: no document, the page as it was.
# With SHOTS set to a folder, pictures of the window during the progress and with the
# confirmation are left there.
# Usage: word_under_xvfb.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$1
# shellcheck source=tests/ui/window_support.sh
source "$here/window_support.sh"
make_user_world
export TESSAVO_TRACE=1
# Word's own recognition is what is watched: the page is not read ahead in the background.
export TESSAVO_RECOGNITION_THREADS=0

# Half an A4 sheet at 300 dpi, full of lines: long enough to read to watch the window meanwhile.
lines=()
for n in $(seq 14); do lines+=(-annotate "+120+$((40 + n * 110))" "Line $n of the page that Tessavo reads while its window goes on"); done
convert -size 2480x1754 xc:white -fill black -font DejaVu-Sans -pointsize 44 "${lines[@]}" \
  -depth 8 -type TrueColor "PNG24:$work/page.png"
mkdir -p "$work/config/Tessavo"
printf '[Tessavo]\nLanguage=7\n' >"$work/config/Tessavo/tessavo.conf"
start_scanner_and_window

# The band across the bottom of the preview (the preview is 502 x 400 at (149, 76)).
band_face() {
  import -window "$window" -crop 482x40+159+426 +repage "$work/band.rgb" 2>/dev/null &&
    md5sum <"$work/band.rgb" | cut -d' ' -f1
}
shot() { [[ -z "${SHOTS:-}" ]] || import -window "$window" "$SHOTS/$1.png"; }
idle_face=$(band_face)

# The save dialog is the other visible window; the keyboard follows the pointer without a window
# manager.
other_window() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | head -n1; }
dialog_shown() { [[ -n "$(other_window)" ]]; }
dialog_gone() { [[ -z "$(other_window)" ]]; }
save_as() {
  wait_for "the save dialog" dialog_shown
  local dialog
  dialog=$(other_window)
  eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/D_/')"
  xdotool mousemove $((D_X + D_WIDTH / 2)) $((D_Y + D_HEIGHT / 2))
  sleep 0.2
  xdotool key ctrl+a type --delay 5 "$1"
  xdotool key Return
  wait_for "the save dialog closed" dialog_gone
}

# Word (100 x 100 at (9, 379)).
click 59 429
save_as "$work/Bericht.docx"
# Until the document is there, the band must be seen changing: the window draws the rising
# progress while the worker reads.
faces=()
for _ in $(seq 600); do
  [[ -s "$work/Bericht.docx" ]] && break
  face=$(band_face) || true
  if [[ -n "$face" && "$face" != "$idle_face" && ! " ${faces[*]} " =~ " $face " ]]; then
    faces+=("$face")
    [[ ${#faces[@]} -ge 4 ]] && shot progress
  fi
  sleep 0.05
done
[[ -s "$work/Bericht.docx" ]] || fail "no document written"
[[ ${#faces[@]} -ge 2 ]] || fail "the window drew the band ${#faces[@]} time(s) while recognising"
unzip -p "$work/Bericht.docx" word/document.xml | sed "s/<[^>]*>//g" | grep -q "Tessavo reads" ||
  fail "the document does not hold the page's text: $(unzip -p "$work/Bericht.docx" word/document.xml | sed "s/<[^>]*>/ /g" | head -c 300)"
# The confirmation stays a few seconds over the preview.
done_face=$(band_face)
[[ "$done_face" != "$idle_face" ]] || fail "no confirmation after saving"
shot confirmation

# Rotate right (58 x 58 at (285, 506)) turns the page: it is recognised anew, and the band's
# Cancel (at its right end) stops it.
band_idle() { [[ "$(band_face)" == "$idle_face" ]]; }
wait_for "the confirmation gone" band_idle
face_before_turn=$(button_face)
click 314 535
# The turned page as drawn, once settled.
turned() { [[ "$(band_face)" != "$idle_face" ]]; }
wait_for "the page turned" turned
sleep 0.5
idle_face=$(band_face)
click 59 429
save_as "$work/Abgebrochen.docx"
shows_progress() { [[ "$(band_face)" != "$idle_face" ]]; }
wait_for "the progress" shows_progress
click 594 446
cancelled() { grep -q "the command was cancelled" "$work/tessavo.log"; }
wait_for "the cancel" cancelled
[[ ! -e "$work/Abgebrochen.docx" ]] || fail "the cancelled command wrote its document"
[[ "$(button_face)" == "$face_before_turn" ]] || fail "the buttons did not come back after the cancel"
shot cancelled

# Turned back and read again, Esc stops it as the button does.
wait_for "the cancel's note gone" band_idle
click 314 535
wait_for "the page turned back" turned
sleep 0.5
idle_face=$(band_face)
click 59 429
save_as "$work/Esc.docx"
wait_for "the progress" shows_progress
xdotool windowfocus --sync "$window" key Escape
escaped() { [[ $(grep -c "the command was cancelled" "$work/tessavo.log") -ge 2 ]]; }
wait_for "the cancel by Esc" escaped
[[ ! -e "$work/Esc.docx" ]] || fail "the command cancelled by Esc wrote its document"
echo "Word: the band changed ${#faces[@]} times while recognising, the document was written and confirmed; Cancel and Esc stopped the next ones"
