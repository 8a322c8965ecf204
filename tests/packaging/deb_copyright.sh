#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence in the Debian package, without installing it: the package holds
# /usr/share/doc/tessavo/copyright as a plain readable file in the machine-readable format, under
# GPL-3+ with the system's copy of the GPL named, and lintian finds nothing about the copyright
# (its other findings are printed, not counted).
# Usage: deb_copyright.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "${1:?usage: $0 PACKAGE.deb}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x $deb"
copyright=$work/root/usr/share/doc/tessavo/copyright
[[ -f "$copyright" && ! -L "$copyright" ]] || fail "the package lacks usr/share/doc/tessavo/copyright"
mode=$(dpkg-deb -c "$deb" | awk '$NF == "./usr/share/doc/tessavo/copyright" { print $1 }')
[[ "$mode" == "-rw-r--r--" ]] || fail "usr/share/doc/tessavo/copyright has mode $mode"

[[ $(head -n1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "the copyright file does not start with the format's Format line"
# The paragraph for every file of the package, and its licence spelled out once.
grep -q -x 'Files: \*' "$copyright" || fail "the copyright file has no paragraph for every file"
[[ $(grep -c -x 'License: GPL-3+' "$copyright") == 2 ]] ||
  fail "the copyright file does not give GPL-3+ to the files and then its text"
grep -q -F '"/usr/share/common-licenses/GPL-3"' "$copyright" ||
  fail "the copyright file does not name /usr/share/common-licenses/GPL-3"
for library in FreeImage 'Qt 6' Tesseract Leptonica libzip libxlsxwriter; do
  grep -q -F " $library (" "$copyright" || fail "the copyright file does not name $library"
done

command -v lintian >/dev/null || fail "lintian is not installed (scripts/packages.txt lists it)"
# lintian's status says whether it found errors at all; the tags decide here.
lintian --no-tag-display-limit "$deb" >"$work/lintian" 2>&1 || true
grep -E '^[EWIXPO]: ' "$work/lintian" >"$work/tags" || true
if grep -E '^[EW]: [^ ]+: [^ ]*(copyright|dep5|licen[cs]e)' "$work/tags" >&2; then
  fail "lintian finds fault with the copyright"
fi
if [[ -s "$work/tags" ]]; then
  echo "note: lintian's other findings:"
  sed 's/^/  /' "$work/tags"
fi
echo "the package's copyright file is as Debian reads it"
