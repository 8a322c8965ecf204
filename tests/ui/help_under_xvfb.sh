#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Help in the real window opens the quick-start guide that the build put beside the program: the
# desktop's opener (a stand-in xdg-open first in PATH that writes down what it was asked to open)
# is handed the guide of the interface language, German here, not the English one that comes first
# of the nine.
# Usage: help_under_xvfb.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/ui/window_support.sh
source "$here/window_support.sh"
make_user_world

guide=$bin/quick_start_guide_de.pdf
[[ -f "$guide" && -f "$bin/quick_start_guide_en.pdf" ]] || fail "the build made no guide $guide"
mkdir -p "$work/config/Tessavo"
printf '[Tessavo]\nLanguage=7\n' >"$work/config/Tessavo/tessavo.conf"

mkdir -p "$work/opener"
cat >"$work/opener/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened"
EOF
chmod +x "$work/opener/xdg-open"
export PATH="$work/opener:$PATH"

"$bin/tessavo" >"$work/tessavo.log" 2>&1 &
pid=$!
pids+=("$pid")
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessavo$' | head -n1) ||
  fail "no window titled Tessavo"
eval "$(xdotool getwindowgeometry --shell "$window")"

# Help: 24 x 20 at (632, 6) in the normal layout.
click 644 16
wait_for "request to open the guide" test -s "$work/opened"
opened=$(cat "$work/opened")
[[ "$opened" == "$guide" || "$opened" == "file://$guide" ]] ||
  fail "Help asked the desktop to open \"$opened\", expected $guide"

kill -TERM "$pid"
wait "$pid" || fail "tessavo ended with status $?"
echo "Help opened $opened"
