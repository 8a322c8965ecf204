# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end scripts of the window (sourced, not run): a user of its own for the
# run, and the real tessavo window with a page scanned from tessavo-scansim. Expects $bin; sets
# $work and the array pids (make_user_world), $window, $X and $Y (start_scanner_and_window).

# A user of its own: runtime, configuration and data folders and the simulated drives' folder in
# $work, all removed at the end together with every program listed in pids.
make_user_world() {
  work=$(mktemp -d)
  pids=()
  trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
  mkdir -p "$work/run" "$work/drives" && chmod 700 "$work/run"
  export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
  export HOME=$work TESSAVO_SCANSIM=$work/drives
  unset QT_QPA_PLATFORM
}

fail() {
  echo "FAILED: $*" >&2
  for f in "$work"/*.log; do echo "--- $f" >&2; tail -20 "$f" >&2; done
  exit 1
}

# Runs the command until it succeeds, for up to 60 s.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  fail "no $what within 60 s"
}

click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

# A fingerprint of the Paste Text button as drawn: it changes when the button is enabled.
button_face() {
  import -window "$window" -crop 100x100+691+177 +repage "$work/face.rgb" 2>/dev/null &&
    md5sum <"$work/face.rgb"
}

# Starts tessavo without a scanner, then the scanner with page.png; returns once the scan has
# ended and the output buttons are on.
start_scanner_and_window() {
  "$bin/tessavo" >"$work/tessavo.log" 2>&1 &
  pids+=($!)
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessavo$' | head -n1) ||
    fail "no window titled Tessavo"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The button as drawn while off, once the window has settled.
  local before="" face=""
  for _ in $(seq 300); do
    face=$(button_face) || true
    [[ -n "$face" && "$face" == "$before" ]] && break
    before=$face
    sleep 0.1
  done
  [[ -n "$face" ]] || fail "cannot take a picture of the window"

  "$bin/tessavo-scansim" --dir "$work/drives" --delay 300 --finish-after 0 "$work/page.png" \
    >"$work/scansim.log" 2>&1 &
  pids+=($!)
  off_face=$face
  wait_for "end of the scan (the output buttons on)" button_changed
}

button_changed() { [[ "$(button_face)" != "$off_face" ]]; }
