#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The nine quick-start guides as the build made them beside the programs: each an A4 PDF of 3 to
# 5 pages, titled and written in its own language (and in no other guide's), naming the
# scanner-access command, showing its two screenshots at their full resolution, and set in the
# embedded DejaVu fonts alone (no fallback font for a missing letter).
# Usage: guides_built.sh BIN_DIR
set -euo pipefail
bin=$1

declare -A title=(
  [en]="Tessavo quick-start guide"
  [nl]="Tessavo – snelstartgids"
  [de]="Tessavo – Schnellstartanleitung"
  [pt]="Tessavo – guia de início rápido"
  [ru]="Tessavo: краткое руководство"
  [br]="Tessavo – guia de início rápido"
  [es]="Tessavo – guía de inicio rápido"
  [fr]="Tessavo – guide de démarrage rapide"
  [it]="Tessavo – guida rapida"
)
# A heading of each guide that no other guide has.
declare -A phrase=(
  [en]="Before your first scan"
  [nl]="Voor de eerste scan"
  [de]="Vor dem ersten Scan"
  [pt]="Reconhecer e guardar o texto"
  [ru]="Распознавание и сохранение текста"
  [br]="Reconhecer e salvar o texto"
  [es]="Reconocer y guardar el texto"
  [fr]="Reconnaître et enregistrer le texte"
  [it]="Riconoscere e salvare il testo"
)
codes=(en nl de pt ru br es fr it)

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

for code in "${codes[@]}"; do
  pdf=$bin/quick_start_guide_$code.pdf
  if [[ ! -f "$pdf" ]]; then fail "$pdf was not made"; continue; fi
  info=$(pdfinfo "$pdf") || { fail "$pdf cannot be read"; continue; }
  pages=$(awk '/^Pages:/ { print $2 }' <<<"$info")
  ((pages >= 3 && pages <= 5)) || fail "$code: $pages pages, expected 3 to 5"
  grep -q '^Page size:.*(A4)' <<<"$info" || fail "$code: not A4: $(grep '^Page size' <<<"$info")"
  [[ "$(sed -n 's/^Title: *//p' <<<"$info")" == "${title[$code]}" ]] ||
    fail "$code: titled \"$(sed -n 's/^Title: *//p' <<<"$info")\", expected \"${title[$code]}\""

  text=$(pdftotext -enc UTF-8 "$pdf" -)
  grep -qF "sudo tessavo-scan --grant-access" <<<"$text" || fail "$code: no scanner-access command"
  for other in "${codes[@]}"; do
    if [[ "$other" == "$code" ]]; then
      grep -qF "${phrase[$code]}" <<<"$text" || fail "$code: \"${phrase[$code]}\" missing"
    elif grep -qF "${phrase[$other]}" <<<"$text"; then
      fail "$code: holds \"${phrase[$other]}\" of the $other guide"
    fi
  done
  # Every page's foot: the title and "page / pages".
  for ((page = 1; page <= pages; page++)); do
    pdftotext -enc UTF-8 -layout -f "$page" -l "$page" "$pdf" - |
      grep -qE "(^|[^0-9])$page ?/ ?$pages\$" ||
      fail "$code: page $page has no page number"
  done

  # The window and the settings, each at least 700 pixels wide.
  mapfile -t widths < <(pdfimages -list "$pdf" | awk 'NR > 2 && $3 == "image" { print $4 }')
  [[ ${#widths[@]} -ge 2 ]] || fail "$code: ${#widths[@]} pictures, expected 2"
  for width in "${widths[@]}"; do
    ((width >= 700)) || fail "$code: a picture only $width pixels wide"
  done

  # pdffonts: name, type (one or two words), encoding, emb, sub, uni, object number, generation.
  fonts=$(pdffonts "$pdf" | awk 'NR > 2 { print $1, $(NF - 4) }')
  [[ -n "$fonts" ]] || fail "$code: no fonts"
  while read -r name embedded; do
    [[ "$name" == DejaVu* ]] || fail "$code: font $name besides DejaVu"
    [[ "$embedded" == yes ]] || fail "$code: font $name not embedded"
  done <<<"$fonts"
done

if ((failures > 0)); then exit 1; fi
echo "nine guides: 3 to 5 A4 pages each, in their languages, with their screenshots and fonts"
