#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs whatever of scripts/packages.txt this machine lacks, and unpacks the kernel the kernel
# tests boot. A complete machine installs nothing and asks for nothing; otherwise apt-get runs as
# root, through sudo when needed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/packages.txt" | grep -v '^$')
declare -A installed=()
while read -r package status; do
  [[ "$status" == "installed" ]] && installed["${package%%:*}"]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for package in "${wanted[@]}"; do
  [[ -n "${installed[$package]:-}" ]] || missing+=("$package")
done
if [[ $(id -u) -eq 0 ]]; then as_root=(); else as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing missing Debian packages: ${missing[*]}" >&2
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The kernel tests boot Debian's own kernel in a guest: its package is downloaded and unpacked into
# the caller's cache, keyed by its version, never installed. A complete cache asks for nothing.
kernel_cache="${TESSAVO_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessavo-kernel}"
kernel_package() { apt-cache depends linux-image-amd64 2>/dev/null |
                     sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1; }
kernel="$(kernel_package)"
if [[ -z "$kernel" ]]; then
  "${as_root[@]}" apt-get update -qq
  kernel="$(kernel_package)"
fi
if [[ -z "$kernel" ]]; then
  echo "install-deps: apt knows no linux-image-amd64; the kernel tests will be skipped" >&2
elif [[ ! -f "$kernel_cache/$kernel/unpacked" ]]; then
  echo "Unpacking $kernel into $kernel_cache/$kernel for the kernel tests" >&2
  rm -rf "$kernel_cache/$kernel"
  mkdir -p "$kernel_cache/$kernel/deb"
  # A package list older than the archive names a file that is gone: update once and retry.
  if ! (cd "$kernel_cache/$kernel/deb" && apt-get download -qq "$kernel" 2>/dev/null); then
    "${as_root[@]}" apt-get update -qq
    (cd "$kernel_cache/$kernel/deb" && apt-get download -qq "$kernel")
  fi
  dpkg-deb -x "$kernel_cache/$kernel"/deb/*.deb "$kernel_cache/$kernel/root"
  rm -rf "$kernel_cache/$kernel/deb"
  touch "$kernel_cache/$kernel/unpacked"
fi
