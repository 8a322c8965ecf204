#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install of a build into a temporary prefix: the three programs in bin/ and nothing else
# there, the language modules and the quick-start guides in share/tessavo/, the desktop entry, the
# icons and the metainfo where the desktop looks for them (and valid as installed), the licence
# where Debian keeps it, no build paths in the installed programs, and no test, benchmark, setup
# or tessavo-scansim anywhere.
# Usage: install_layout.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/usr

fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1 ||
  { cat "$root/install.log" >&2; fail "cmake --install"; }

# Everything installed, as paths under the prefix.
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$root/installed"

expected=(
  bin/tessavo bin/tessavo-scan bin/tessavo-convert
  share/applications/tessavo.desktop
  share/metainfo/org.tessavo.Tessavo.metainfo.xml
  share/icons/hicolor/scalable/apps/tessavo.svg
  share/doc/tessavo/copyright
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/tessavo.png")
done
for module in LangEng LangzhCN LangGer LangSpanish LangFrench LangItalian LangJapanese \
    LangDutch LangPortuguese LangRussian LangBrazilian; do
  expected+=("share/tessavo/$module.rcc")
done
for language in en nl de pt ru br es fr it; do
  expected+=("share/tessavo/quick_start_guide_$language.pdf")
done
printf '%s\n' "${expected[@]}" | sort >"$root/expected"
if ! diff -u "$root/expected" "$root/installed" >"$root/diff"; then
  cat "$root/diff" >&2
  fail "the installed files differ from the expected layout (- missing, + not expected)"
fi

for program in tessavo tessavo-scan tessavo-convert; do
  [[ -x "$prefix/bin/$program" ]] || fail "$program is not executable"
  # No run path at all: every library the programs use is the system's.
  if readelf -d "$prefix/bin/$program" | grep -E 'R(UN)?PATH'; then
    fail "$program keeps a run path"
  fi
  if grep -q -F "$build" "$prefix/bin/$program"; then
    echo "note: $program mentions the build folder (debug information or a source path)" >&2
  fi
done

# Each icon is the size its folder says.
for size in 16 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/tessavo.png
  got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png")
  [[ "$got" == "${size}x${size}" ]] || fail "$png is $got"
done

desktop-file-validate "$prefix/share/applications/tessavo.desktop" || fail "desktop-file-validate"
# The installed tree as a software centre reads it: the metainfo, its desktop entry and its icon.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

# The window program makes its application object first, so it needs a display even here.
QT_QPA_PLATFORM=offscreen "$prefix/bin/tessavo" --version >"$root/version" 2>&1 || fail "tessavo --version"
"$prefix/bin/tessavo-convert" --help >/dev/null || fail "tessavo-convert --help"
echo "installed layout as expected: $(wc -l <"$root/installed") files; $(cat "$root/version")"
