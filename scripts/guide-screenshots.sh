#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the quick-start guides' screenshots again, on a virtual X server: for each guide language,
# the real window in that interface language with a sample page scanned from the simulated scanner
# and its buttons numbered as the guide's table numbers them (guide/images/<code>/window.png), and
# the settings dialog's three pages side by side (guide/images/<code>/settings.png). The sample
# page is drawn from guide/images/<code>/sample-page.txt.
# Usage: scripts/guide-screenshots.sh BIN_DIR [CODE...]   (default: every guide; codes en nl de pt
# ru br es fr it). BIN_DIR holds tessavo, tessavo-scansim and the language modules (build/bin).
set -euo pipefail
if [[ -z "${TESSAVO_UNDER_XVFB:-}" ]]; then
  TESSAVO_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
bin=$(cd "${1:?usage: $0 BIN_DIR [CODE...]}" && pwd)
shift
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
codes=("$@")
[[ ${#codes[@]} -gt 0 ]] || codes=(en nl de pt ru br es fr it)

# Guide code: interface-language code (the settings key "Language"), string table of app/lang.
declare -A interface=([en]=9 [nl]=19 [de]=7 [pt]=22 [ru]=25 [br]=-999 [es]=10 [fr]=12 [it]=16)
declare -A strings=([en]=en [nl]=nl [de]=de [pt]=pt_PT [ru]=ru [br]=pt_BR [es]=es [fr]=fr [it]=it)

# The sample page's texts in each language: guide/images/<code>/sample-page.txt holds four blocks
# parted by empty lines: title, paragraph, steps, stamp.
sample_text() { awk -v block="$2" 'BEGIN { RS = "" } NR == block' "$1"; }

# Badge centres in the normal layout, in the order of the guides' button table: the left column,
# the right column, the row under the preview, the title strip (badges under its buttons).
badges=(
  23:90 23:191 23:292 23:393
  705:90 705:191 705:292 705:393
  255:501 314:501 373:501 432:501 491:501 550:501
  644:42 684:42 724:42 764:42
)

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "guide-screenshots: $*" >&2
  for f in "$work"/*.log; do [[ -e "$f" ]] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}

# The program in a folder of its own with a stand-in guide, so that Help shows whatever the
# build folder holds.
mkdir -p "$work/bin"
cp "$bin/tessavo" "$bin"/Lang*.rcc "$work/bin/"
echo "%PDF-1.4" >"$work/bin/quick_start_guide_en.pdf"

# Repeats `import` of the window until two pictures in a row are the same; leaves it in $2.
settled_shot() {
  local window=$1 out=$2 before="" now
  for _ in $(seq 100); do
    import -window "$window" "$out" 2>/dev/null || true
    now=$(md5sum <"$out")
    [[ "$now" == "$before" ]] && return 0
    before=$now
    sleep 0.2
  done
  fail "the window does not settle"
}

# The window's Copy Text button as drawn; it changes when a scan has ended.
button_face() {
  import -window "$1" -crop 100x100+691+177 +repage "$work/face.rgb" 2>/dev/null &&
    md5sum <"$work/face.rgb"
}

# The centres of the settings dialog's tabs, "x" per line, from the ink of their titles.
tab_centres() {
  local shot=$1 width
  width=$(identify -format '%w' "$shot")
  convert "$shot" -crop "${width}x16+0+16" +repage -colorspace Gray -threshold 80% \
    -scale "${width}x1!" -depth 8 txt:- |
    awk -F'[,:]' 'BEGIN { start = -1 }
      NR > 1 && $0 !~ /gray\(255\)|#FFFFFF/ {
        # Ink further than 12 pixels from the last starts the next tab title.
        if (start >= 0 && $1 - last > 12) print int((start + last) / 2)
        if (start < 0 || $1 - last > 12) start = $1
        last = $1
      }
      END { if (start >= 0) print int((start + last) / 2) }'
}

sample_page() {
  local texts=$repo/guide/images/$1/sample-page.txt out=$2
  convert -size 1240x1754 xc:white \
    -fill '#0f766e' -draw 'rectangle 0,0 1240,36' \
    -font DejaVu-Sans-Bold -pointsize 60 -annotate +110+210 "$(sample_text "$texts" 1)" \
    -fill black -font DejaVu-Serif -pointsize 34 -interline-spacing 12 \
    -annotate +110+340 "$(sample_text "$texts" 2)" \
    -font DejaVu-Sans -pointsize 30 -fill '#333333' \
    -annotate +110+760 "$(sample_text "$texts" 3)" \
    -stroke '#c2410c' -strokewidth 6 -fill '#fff7ed' -draw 'rectangle 100,1300 1140,1650' \
    -stroke none -fill '#c2410c' -font DejaVu-Sans-Bold -pointsize 44 \
    -gravity North -annotate +0+1450 "$(sample_text "$texts" 4)" \
    -depth 8 -type TrueColor "PNG24:$out"
}

# Small PNGs: 256 colours are plenty for an interface, metadata and timestamps are dropped so
# that a picture taken again is the same file.
optimise() {
  convert "$1" -strip -dither None -colors 256 -define png:exclude-chunks=date,time \
    "PNG8:$2"
}

shoot() {
  local code=$1 out=$repo/guide/images/$1
  local run=$work/$code
  mkdir -p "$run/run" "$run/drives" "$run/config/Tessavo" "$out" && chmod 700 "$run/run"
  export XDG_RUNTIME_DIR=$run/run XDG_CONFIG_HOME=$run/config XDG_DATA_HOME=$run/data HOME=$run
  export TESSAVO_SCANSIM=$run/drives
  unset QT_QPA_PLATFORM
  printf '[Tessavo]\nLanguage=%s\n' "${interface[$code]}" >"$run/config/Tessavo/tessavo.conf"
  sample_page "$code" "$run/page.png"
  xdotool mousemove 1590 1190

  "$work/bin/tessavo" >"$work/tessavo.log" 2>&1 &
  local tessavo=$!
  pids+=("$tessavo")
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessavo$' | head -n1) ||
    fail "no window titled Tessavo ($code)"
  settled_shot "$window" "$run/idle.png"
  local off
  off=$(button_face "$window")
  "$bin/tessavo-scansim" --dir "$run/drives" --delay 300 --finish-after 0 "$run/page.png" \
    >"$work/scansim.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 600); do [[ "$(button_face "$window")" != "$off" ]] && break; sleep 0.1; done
  [[ "$(button_face "$window")" != "$off" ]] || fail "the scan did not end ($code)"
  settled_shot "$window" "$run/window.png"

  # The buttons numbered: orange discs with white figures.
  local draw=() n=1 centre x y
  for centre in "${badges[@]}"; do
    x=${centre%:*} y=${centre#*:}
    draw+=(-fill '#ea580c' -stroke white -strokewidth 1.5 -draw "circle $x,$y $((x + 11)),$y"
           -stroke none -fill white -annotate "$(printf '%+d%+d' $((x - 400)) $((y - 300)))" "$n")
    n=$((n + 1))
  done
  # Outside its rounded corners the window has no pixels of its own and X gives black there:
  # white, as the paper under it.
  convert "$run/window.png" -fill white \
    -region 10x10+0+0 -opaque black -region 10x10+790+0 -opaque black \
    -region 10x10+0+590 -opaque black -region 10x10+790+590 -opaque black +region \
    "$run/window-round.png"
  convert "$run/window-round.png" -font DejaVu-Sans-Bold -pointsize 12 -gravity Center \
    "${draw[@]}" "$run/window-numbered.png"
  optimise "$run/window-numbered.png" "$out/window.png"

  # The settings dialog, each of its pages chosen with the mouse as a user would.
  local caption
  caption=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["27"])' \
    "$repo/app/lang/${strings[$code]}.json")
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + 741)) $((Y + 328)) click 1 mousemove 1590 1190
  local dialog
  dialog=$(timeout 30 xdotool search --sync --onlyvisible --name "^${caption}\$" | head -n1) ||
    fail "the settings dialog \"$caption\" did not open ($code)"
  settled_shot "$dialog" "$run/tab0.png"
  local D_X D_Y centres
  eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/D_/')"
  mapfile -t centres < <(tab_centres "$run/tab0.png")
  [[ ${#centres[@]} -eq 3 ]] || fail "found ${#centres[@]} tabs instead of 3 ($code)"
  for tab in 1 2; do
    xdotool mousemove $((D_X + centres[tab])) $((D_Y + 24)) click 1 mousemove 1590 1190
    sleep 0.3
    settled_shot "$dialog" "$run/tab$tab.png"
  done
  xdotool mousemove $((D_X + 40)) $((D_Y + 40)) key Escape mousemove 1590 1190
  # The OCR page whole; beside it the tops of the Scan and General pages, where their settings
  # are; each framed like the window it was cut from.
  local frame=(-bordercolor '#cbd5e1' -border 1)
  convert \( "$run/tab1.png" "${frame[@]}" \) \( -size 16x1 xc:white \) \
    \( \( "$run/tab0.png" -crop x140+0+0 +repage "${frame[@]}" \) \( -size 1x16 xc:white \) \
       \( "$run/tab2.png" -crop x112+0+0 +repage "${frame[@]}" \) -background white -append \) \
    -background white -gravity North +append "$run/settings.png"
  optimise "$run/settings.png" "$out/settings.png"

  kill -TERM "$tessavo"
  wait "$tessavo" || fail "tessavo ended with status $? ($code)"
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  pids=()
  echo "guide/images/$code: window.png settings.png"
}

for code in "${codes[@]}"; do
  [[ -n "${interface[$code]:-}" ]] ||
    fail "no guide language \"$code\" (en nl de pt ru br es fr it)"
  shoot "$code"
done
