#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the sample page that the scan demo feeds to the simulated scanner: a page of A4 at
# 150 dpi (1240 x 1754 pixels) with a title, text and colour, as an 8-bit RGB PNG.
# Usage: scripts/make-sample-page.sh OUTPUT.png
set -euo pipefail
out="${1:?usage: $0 OUTPUT.png}"
convert -size 1240x1754 xc:white \
  -fill '#1a3d8f' -draw 'rectangle 0,0 1240,36' \
  -font DejaVu-Sans-Bold -pointsize 64 -annotate +110+210 'Tessavo sample page' \
  -fill black -font DejaVu-Serif -pointsize 34 -interline-spacing 12 \
  -annotate +110+340 $'A handheld scanner slid over this page turns\nit into lines of pixels, block by block, and\nthe page grows on the screen as the hand\nmoves. Turn it, flip it, mirror it or crop it,\nthen have its text read in your languages.' \
  -font DejaVu-Sans -pointsize 30 -fill '#333333' \
  -annotate +110+800 $'1. Plug the scanner in.\n2. Slide it over the page.\n3. Save the page as a picture or a document.' \
  -stroke '#c0392b' -strokewidth 6 -fill '#fdf2e9' -draw 'rectangle 100,1300 1140,1650' \
  -stroke none -fill '#c0392b' -font DejaVu-Sans-Bold -pointsize 40 \
  -annotate +150+1490 'Scanned through the simulated scanner' \
  -depth 8 -type TrueColor "PNG24:$out"
