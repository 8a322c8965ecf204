#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak resident memory and speed of tessavo-convert over long batches of A4 pages, against two
# tesseract processes side by side on the same pages. Run by hand after building:
#
#     bench/convert_memory.sh [BUILD] [JOBS] [COUNT...]     (default: build 2 24 60)
#
# The pages are drawn once with bench/compare_recognition.py's pages (text, skewed text, a table,
# text around a photo, a 24-bit colour BMP of text), repeated in that order up to COUNT, and
# written as plain text. Peak memory is /usr/bin/time's maximum resident set size; for the two
# tesseract processes, the sum of their peaks. Target: at most 300 MB with --jobs 2, the same
# for 24 pages as for 60.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
jobs=${2:-2}
shift $(($# < 2 ? $# : 2))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(24 60)
convert_tool=$build/bin/tessavo-convert
[ -x "$convert_tool" ] || { echo "convert_memory: no $convert_tool; build it first" >&2; exit 1; }
for tool in /usr/bin/time tesseract convert; do
  command -v "$tool" >/dev/null || { echo "convert_memory: $tool is missing" >&2; exit 1; }
done

folder=$(mktemp -d -t convert-memory-XXXXXX)
trap 'rm -rf "$folder"' EXIT
kinds=(english english-skewed table photo english-24bit-bmp)
PYTHONPATH=$here python3 - "$folder" "${kinds[@]}" <<'PY'
import sys
import compare_recognition as bench
folder, names = sys.argv[1], sys.argv[2:]
for page in bench.PAGES:
    if page.name in names:
        page.draw(page, f"{folder}/{page.name}" + (".bmp" if page.name.endswith("bmp") else ".png"))
PY

peak_kb() { sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$1"; }
wall_s() {
  sed -n 's/^\s*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$1" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }'
}

printf '| pages | tessavo-convert --jobs %s MB | pages/min | two tesseract MB | pages/min |\n' "$jobs"
printf '|-------|------|------|------|------|\n'
for count in "${counts[@]}"; do
  pictures=()
  for ((n = 0; n < count; n++)); do
    kind=${kinds[n % ${#kinds[@]}]}
    source=$(ls "$folder/$kind".*)
    picture="$folder/page$n.${source##*.}"
    [ -e "$picture" ] || ln -s "$source" "$picture"
    pictures+=("$picture")
  done
  /usr/bin/time -v -o "$folder/ours.time" "$convert_tool" -o "$folder/out.txt" \
    --lang "English (USA)" --jobs "$jobs" "${pictures[@]}" 2>/dev/null >/dev/null
  # Two tesseract processes on one thread each, every other page each, as side by side as ours.
  half=()
  other=()
  for ((n = 0; n < count; n++)); do
    if ((n % 2 == 0)); then half+=("${pictures[n]}"); else other+=("${pictures[n]}"); fi
  done
  printf '%s\n' "${half[@]}" >"$folder/one.list"
  printf '%s\n' "${other[@]}" >"$folder/two.list"
  start=$(date +%s.%N)
  OMP_THREAD_LIMIT=1 /usr/bin/time -v -o "$folder/one.time" tesseract "$folder/one.list" \
    "$folder/one" -l eng 2>/dev/null >/dev/null &
  OMP_THREAD_LIMIT=1 /usr/bin/time -v -o "$folder/two.time" tesseract "$folder/two.list" \
    "$folder/two" -l eng 2>/dev/null >/dev/null &
  wait
  end=$(date +%s.%N)
  ours_mb=$(($(peak_kb "$folder/ours.time") / 1024))
  theirs_mb=$((($(peak_kb "$folder/one.time") + $(peak_kb "$folder/two.time")) / 1024))
  ours_rate=$(awk -v n="$count" -v s="$(wall_s "$folder/ours.time")" 'BEGIN { printf "%.1f", n * 60 / s }')
  theirs_rate=$(awk -v n="$count" -v s="$(echo "$end - $start" | bc)" 'BEGIN { printf "%.1f", n * 60 / s }')
  printf '| %s | %s | %s | %s | %s |\n' "$count" "$ours_mb" "$ours_rate" "$theirs_mb" "$theirs_rate"
done
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
