#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real clipboard: tessavo-scansim serves a page of text, the scan ends in the real window, and
# Paste OCR Content and Paste Text pressed with the mouse put the page's text on the X clipboard,
# read back with xclip as other programs would paste it: RTF, HTML and plain text, then plain text
# alone. First, while no recognition model is there, the failed recognition leaves what the user
# had copied on the clipboard.
# Usage: clipboard_under_xvfb.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$1
# shellcheck source=tests/ui/window_support.sh
source "$here/window_support.sh"
make_user_world

convert -size 1100x320 xc:white -fill black -font DejaVu-Sans -pointsize 48 \
  -annotate +40+110 'Tessavo reads this page' -annotate +40+230 'and pastes it anywhere' \
  -depth 8 -type TrueColor "PNG24:$work/page.png"
# The models folder, empty until the failure has been seen.
mkdir "$work/tessdata"
export TESSDATA_PREFIX=$work/tessdata
start_scanner_and_window

# What the user had copied in another program (xclip serves it until another program takes the
# clipboard).
printf 'copied by the user' | xclip -selection clipboard -i
users_text() { [[ "$(xclip -selection clipboard -o 2>/dev/null)" == "copied by the user" ]]; }
wait_for "the user's text on the clipboard" users_text
# Paste OCR Content (100 x 100 at (691, 76)) without a model: "Recognize Failed".
click 741 126
# The message box is the other window titled Tessavo.
message_box() { xdotool search --onlyvisible --name '^Tessavo$' 2>/dev/null | grep -vx "$window" | head -n1; }
message_shown() { [[ -n "$(message_box)" ]]; }
message_gone() { [[ -z "$(message_box)" ]]; }
wait_for "the message of the failed recognition" message_shown
xdotool windowfocus --sync "$(message_box)" key Return
wait_for "the message closed" message_gone
users_text || fail "the failed recognition changed the clipboard to \"$(xclip -selection clipboard -o 2>/dev/null)\""
ln -s /usr/share/tesseract-ocr/5/tessdata/* "$work/tessdata/"

# Paste OCR Content (100 x 100 at (691, 76)).
click 741 126
wait_for "the RTF on the clipboard" bash -c 'xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qx text/rtf'
targets=$(xclip -selection clipboard -o -t TARGETS)
for type in text/rtf text/richtext application/rtf text/html UTF8_STRING; do
  grep -qx "$type" <<<"$targets" || fail "the clipboard does not offer $type (it offers: $targets)"
done
xclip -selection clipboard -o -t text/rtf >"$work/pasted.rtf"
xclip -selection clipboard -o -t UTF8_STRING >"$work/pasted.txt"
xclip -selection clipboard -o -t text/html >"$work/pasted.html"
head -c 5 "$work/pasted.rtf" | grep -q '^{\\rtf' || fail "text/rtf is not RTF: $(head -c 60 "$work/pasted.rtf")"
! grep -q $'\r' "$work/pasted.txt" || fail "the plain text holds carriage returns"
grep -q 'Tessavo reads this page' "$work/pasted.txt" || fail "plain text: $(cat "$work/pasted.txt")"
grep -q 'and pastes it anywhere' "$work/pasted.txt" || fail "plain text: $(cat "$work/pasted.txt")"
grep -q '<meta charset="utf-8">' "$work/pasted.html" && grep -q '<p ' "$work/pasted.html" ||
  fail "text/html is not the page's HTML: $(head -c 300 "$work/pasted.html")"
# The same recognition in all three: every word of the text is in the RTF and the HTML.
for word in $(tr -cs 'A-Za-z' ' ' <"$work/pasted.txt"); do
  grep -q "$word" "$work/pasted.rtf" || fail "\"$word\" of the plain text is not in the RTF"
  grep -q "$word" "$work/pasted.html" || fail "\"$word\" of the plain text is not in the HTML"
done

# Paste Text (at (691, 177)): plain text only, the RTF and the HTML gone.
click 741 227
wait_for "the plain text alone on the clipboard" bash -c \
  '! xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qxE "text/rtf|text/html" && xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qx UTF8_STRING'
xclip -selection clipboard -o >"$work/text.txt"
cmp -s "$work/text.txt" "$work/pasted.txt" || fail "Paste Text gave $(cat "$work/text.txt")"
echo "Paste OCR Content and Paste Text reached the X clipboard: $(tr '\n' ' ' <"$work/text.txt")"
