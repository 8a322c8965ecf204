#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make-sheets.sh BUILD OUT: contact sheets of the rendered pictures and mock-ups of the window
# (background, preview and buttons put where the window puts them, pure red shown as the canvas).
# Needs ImageMagick. Build the pictures first: cmake --build BUILD --target tessavo_artwork
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD OUT" >&2
  exit 2
fi
pictures="$1/artwork/pictures"
out="$2"
[[ -d "$pictures/common" ]] || { echo "$0: no pictures in $pictures" >&2; exit 3; }
mkdir -p "$out"

editing=(1105 1104 1103 1135 1087 1086 1085 1129 1118 1117 1116 1139 1115 1114 1113 1138
         1102 1101 1100 1134 1099 1098 1097 1133 1121 1120 1119 1140 1096 1095 1094 1132)
page=(1108 1107 1106 1136 1111 1110 1109 1137 1090 1089 1088 1130 1093 1092 1091 1131
      1124 1123 1122 1141 1084 1083 1082 1128)
title=(1050 1058 1066 1067 1300 1301 1306 1307)

# picture LANGUAGE ID SUFFIX: the file of a picture, in the language's folder or the shared one.
picture() {
  if [[ -f "$pictures/$1/$2$3.png" ]]; then echo "$pictures/$1/$2$3.png"
  else echo "$pictures/common/$2$3.png"; fi
}

for language in $(cd "$pictures" && ls | grep -v '^common$'); do
  for suffix in "" "@2x"; do
    files=()
    for id in "${editing[@]}"; do files+=("$(picture "$language" "$id" "$suffix")"); done
    montage "${files[@]}" -tile 8x -geometry +4+4 -background '#EEF1F5' \
      "$out/editing-$language$suffix.png"
  done
done
files=()
for id in "${page[@]}" "${title[@]}"; do files+=("$pictures/common/$id@2x.png"); done
montage "${files[@]}" -tile 8x -geometry +4+4 -background '#94A3B8' "$out/page-and-title@2x.png"
montage "$pictures"/common/{1112,128,1303}@2x.png -geometry +6+6 -background '#94A3B8' \
  "$out/badges@2x.png"

# mockup LANGUAGE normal|zoomed SUFFIX SCALE
mockup() {
  local language=$1 size=$2 suffix=$3 scale=$4
  local background preview right rows bottom_y bottom_x title_x
  if [[ $size == normal ]]; then
    background=1065 preview="1081 149 76" right=691 rows="76 177 278 379" bottom_y=506
    bottom_x="226 285 344 403 462 521" title_x="632 672 712 752"
  else
    background=1040 preview="1080 149 78" right=1171 rows="78 179 280 381" bottom_y=866
    bottom_x="466 525 584 643 702 761" title_x="1103 1143 1183 1223"
  fi
  local args=("$(picture "$language" "$background" "$suffix")")
  put() { # ID X Y
    args+=("(" "$(picture "$language" "$1" "$suffix")" -fill '#EEF1F5' -opaque '#FF0000' ")"
           -geometry "+$(($2 * scale))+$(($3 * scale))" -composite)
  }
  put $preview
  # The left column shows the four states; the right one the normal pictures.
  local left=(1105 1114 1097 1140) right_ids=(1087 1118 1102 1096) i=0
  for y in $rows; do put "${left[$i]}" 9 "$y"; put "${right_ids[$i]}" "$right" "$y"; i=$((i + 1)); done
  local bottom=(1108 1111 1089 1091 1124 1128) i=0
  for x in $bottom_x; do put "${bottom[$i]}" "$x" "$bottom_y"; i=$((i + 1)); done
  local strip=(1306 1300 1067 1050) i=0
  for x in $title_x; do put "${strip[$i]}" "$x" 6; i=$((i + 1)); done
  convert "${args[@]}" "$out/window-$language-$size$suffix.png"
}
for language in en ru ja; do
  mockup "$language" normal "" 1
  mockup "$language" zoomed "" 1
  mockup "$language" normal "@2x" 2
done
echo "sheets and mock-ups in $out"
