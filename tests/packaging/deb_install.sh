#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package on this machine: installs it (dpkg -i, then apt-get -f install for what it
# depends on), recognises a rendered page with /usr/bin/tessavo-convert, starts the installed
# tessavo on a virtual X server and checks that it loads its language module and opens its
# quick-start guide from /usr/share/tessavo, checks the desktop entry, icons and metainfo, and
# removes the package again, together with any package installed for it, also when a check
# fails. Needs root; skips (status 77) otherwise.
# Usage: deb_install.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "${1:?usage: $0 PACKAGE.deb}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: installing $deb on the machine needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' tessavo 2>/dev/null | grep -q ' installed$'; then
  echo "FAILED: a tessavo package is installed already; not touching it" >&2
  exit 1
fi

work=$(mktemp -d)
pids=()
packages_before=$work/packages-before
dpkg-query -W -f='${Package}:${Architecture}\n' | sort >"$packages_before"

# Leaves the machine as it was: the programs started here end, the package goes, and so does
# every package that came with it.
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  if dpkg-query -W -f='${Status}' tessavo 2>/dev/null | grep -q -v 'not-installed'; then
    dpkg -r tessavo >"$work/remove.log" 2>&1 || { echo "dpkg -r tessavo failed:" >&2; cat "$work/remove.log" >&2; }
  fi
  local added
  added=$(comm -13 "$packages_before" <(dpkg-query -W -f='${Package}:${Architecture}\n' | sort))
  if [[ -n "$added" ]]; then
    # shellcheck disable=SC2086
    apt-get -o DPkg::Lock::Timeout=300 purge -y $added >"$work/purge.log" 2>&1 ||
      { echo "removing the packages installed for tessavo failed:" >&2; cat "$work/purge.log" >&2; }
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  local f
  for f in "$work"/*.log; do [[ -s "$f" ]] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}

echo "=== installing $deb"
if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
  apt-get -o DPkg::Lock::Timeout=300 -f install -y >"$work/apt.log" 2>&1 || fail "apt-get -f install"
fi
dpkg-query -W -f='${Status}' tessavo | grep -q ' installed$' || fail "tessavo is not installed"

# What the package holds and needs.
dpkg -L tessavo >"$work/files"
for path in /usr/bin/tessavo /usr/bin/tessavo-scan /usr/bin/tessavo-convert \
    /usr/share/tessavo/LangEng.rcc /usr/share/tessavo/quick_start_guide_en.pdf \
    /usr/share/applications/tessavo.desktop /usr/share/metainfo/org.tessavo.Tessavo.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/tessavo.svg \
    /usr/share/icons/hicolor/48x48/apps/tessavo.png /usr/share/doc/tessavo/copyright; do
  grep -q -x -F "$path" "$work/files" || fail "the package lacks $path"
  [[ -f "$path" ]] || fail "$path is not on the machine"
done
if grep -E '/(setup|tessavo-scansim)$|_tests?$|bench' "$work/files"; then
  fail "the package holds programs that are not to be installed"
fi
depends=$(dpkg-query -W -f='${Depends}' tessavo)
for needed in tesseract-ocr-eng tesseract-ocr-osd qt6-qpa-plugins libfreeimage3 libtesseract5 \
    libqt6widgets6; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
recommends=$(dpkg-query -W -f='${Recommends}' tessavo)
[[ "$recommends" == *qt6-translations-l10n* ]] || fail "Recommends lacks qt6-translations-l10n: $recommends"
desktop-file-validate /usr/share/applications/tessavo.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/org.tessavo.Tessavo.metainfo.xml ||
  fail "appstreamcli validate"

echo "=== /usr/bin/tessavo-convert on a rendered page"
"$repo/scripts/make-sample-page.sh" "$work/page.png"
(cd "$work" && /usr/bin/tessavo-convert -o "$work/page.txt" --format txt page.png) \
  >"$work/convert.log" 2>&1 || fail "tessavo-convert"
grep -q 'Tessavo sample page' "$work/page.txt" || fail "the recognised text lacks the title"
version=$(QT_QPA_PLATFORM=offscreen /usr/bin/tessavo --version) || fail "tessavo --version"

echo "=== the installed tessavo: its language module and its quick-start guide"
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  # A user of its own, no scanner (simulated drives: none), and a stand-in for the desktop's
  # opener that writes down what Help asks it to open.
  mkdir -p "$work/run" "$work/drives" "$work/opener" && chmod 700 "$work/run"
  cat >"$work/opener/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened"
EOS
  chmod +x "$work/opener/xdg-open"
  cat >"$work/window.sh" <<EOS
#!/usr/bin/env bash
set -euo pipefail
TESSAVO_TRACE=1 /usr/bin/tessavo >"$work/tessavo.log" 2>&1 &
pid=\$!
trap 'kill \$pid 2>/dev/null || true; wait \$pid 2>/dev/null || true' EXIT
window=\$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessavo\$' | head -n1)
eval "\$(xdotool getwindowgeometry --shell "\$window")"
# Help: 24 x 20 at (632, 6) in the normal layout.
xdotool mousemove \$((X + 644)) \$((Y + 16)) click 1
for _ in \$(seq 300); do [[ -s "$work/opened" ]] && break; sleep 0.2; done
kill -TERM \$pid
wait \$pid
EOS
  chmod +x "$work/window.sh"
  env -u QT_QPA_PLATFORM HOME="$work" XDG_RUNTIME_DIR="$work/run" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TESSAVO_SCANSIM="$work/drives" \
    PATH="$work/opener:$PATH" xvfb-run -a "$work/window.sh" >"$work/xvfb.log" 2>&1 ||
    fail "the installed tessavo did not start and end on a virtual X server"
  # Start-up always loads the module of the interface language, and traces when it cannot.
  if grep 'LoadLanguageModule: cannot load' "$work/tessavo.log"; then
    fail "the installed tessavo did not find its language module"
  fi
  opened=$(cat "$work/opened" 2>/dev/null || true)
  guide=/usr/share/tessavo/quick_start_guide_en.pdf
  [[ "$opened" == "$guide" || "$opened" == "file://$guide" ]] ||
    fail "Help asked to open \"$opened\", expected $guide"
else
  echo "note: no xvfb-run or xdotool; the window was not tried"
fi

echo "package $(basename "$deb") installed and tried ($version); removing it"
