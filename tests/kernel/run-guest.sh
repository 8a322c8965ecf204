#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Boots Debian's kernel in a QEMU guest (software emulation) with a busybox initramfs, shares
# this machine's root with it read-only, and runs guest-checks.sh there: the simulated scanner
# attached through vhci-hcd as a USB disk, found and scanned by the programs as an ordinary user.
#   run-guest.sh BIN_DIR WORK_DIR
# TESSAVO_KERNEL_CHECKS names the checks to run (default "1 2 3 4 5 6"; see guest-checks.sh).
# Exit status: 0 every check passed, 1 a check failed or the guest did not finish (its log is
# shown), 77 this machine cannot run the guest (the reason is said).
set -euo pipefail
bin="$(cd "$1" && pwd)"
work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
skip() { echo "SKIP: $*" >&2; exit 77; }

command -v convert >/dev/null || skip "ImageMagick's convert is missing (Debian package imagemagick)"
qemu="$(command -v qemu-system-x86_64 || true)"
[[ -n "$qemu" ]] || skip "qemu-system-x86_64 is missing (Debian package qemu-system-x86; scripts/install-deps.sh installs it)"
busybox=/bin/busybox
[[ -x "$busybox" ]] && "$busybox" --list 2>/dev/null | grep -qx cpio ||
  skip "a static busybox is missing (Debian package busybox-static)"
file "$busybox" 2>/dev/null | grep -q 'dynamically linked' && skip "$busybox is not the static busybox (Debian package busybox-static)"
cache="${TESSAVO_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessavo-kernel}"
kernel_dir="$(ls -d "$cache"/linux-image-*/ 2>/dev/null | sort -V | tail -n 1 || true)"
[[ -n "$kernel_dir" && -f "$kernel_dir/unpacked" ]] ||
  skip "no unpacked kernel package in $cache (scripts/install-deps.sh unpacks it)"
root="$kernel_dir/root"
version="$(ls "$root/lib/modules" | head -n 1)"
vmlinuz="$root/boot/vmlinuz-$version"
[[ -f "$vmlinuz" ]] || skip "$vmlinuz is missing from the unpacked kernel package"
for program in tessavo tessavo-scan tessavo-scansim kernel_attach kernel_probe; do
  [[ -x "$bin/$program" ]] || { echo "FAIL: $bin/$program is not built" >&2; exit 1; }
done
case "$bin$here" in *[[:space:]]*) skip "the build or source folder has a blank in its path, which the guest's command line cannot carry";; esac

rm -rf "$work"
mkdir -p "$work/initramfs/bin" "$work/initramfs/modules" "$work/results"
chmod 0777 "$work/results"

# The modules the guest loads, each after those it depends on (read from the module itself: the
# package has no modules.dep until depmod runs, and depmod is not needed for this).
declare -A module_file=() loaded=()
while IFS= read -r path; do
  name="$(basename "$path" .ko)"
  module_file["${name//-/_}"]="$path"
done < <(find "$root/lib/modules/$version/kernel" -name '*.ko')
order=()
add_module() {
  local name="${1//-/_}" dependency
  [[ -n "${loaded[$name]:-}" ]] && return
  loaded[$name]=1
  [[ -n "${module_file[$name]:-}" ]] || return 0 # built into the kernel
  for dependency in $(tr '\0' '\n' < "${module_file[$name]}" | sed -n 's/^depends=//p' | tr ',' ' '); do
    add_module "$dependency"
  done
  order+=("$name")
}
for wanted in virtio_pci 9pnet_virtio 9p vhci_hcd usb_storage sd_mod sg vfat nls_cp437 nls_ascii; do
  add_module "$wanted"
done
for name in "${order[@]}"; do cp "${module_file[$name]}" "$work/initramfs/modules/$name.ko"; done
printf '%s\n' "${order[@]}" > "$work/initramfs/modules/order"

cp "$busybox" "$work/initramfs/bin/busybox"
cp "$here/guest-init.sh" "$work/initramfs/init"
chmod 0755 "$work/initramfs/init"
(cd "$work/initramfs" && find . | "$busybox" cpio -o -H newc 2>/dev/null) > "$work/initrd"

# The page the guest scans, small enough for a quick scan under emulation.
scratch="$work/results/pages"
mkdir -p "$scratch/card/DCIM/100MEDIA"
cp "$here/data/page.png" "$scratch/page.png"
cp "$here/data/page.png" "$scratch/card/DCIM/100MEDIA/Page one, long name.png"
printf 'a note\n' > "$scratch/card/DCIM/100MEDIA/NOTE.TXT"
# The window's page: black, red (top); green, blue (bottom), as the window's own tests scan it.
convert -size 300x400 xc:black xc:red +append \( -size 300x400 xc:lime xc:blue +append \) -append \
  "$scratch/quarters.png"
chmod -R a+rX "$scratch"

checks="${TESSAVO_KERNEL_CHECKS:-1 2 3 4 5 6}"
[[ "$checks" =~ ^[1-6\ ]+$ ]] || { echo "FAIL: TESSAVO_KERNEL_CHECKS holds check numbers 1 to 6" >&2; exit 1; }
checks="$(echo $checks | tr ' ' ,)"
echo "Booting $version under QEMU (software emulation), checks $checks"
started=$SECONDS
status=0
timeout --kill-after=10 300 "$qemu" -accel tcg,tb-size=64 -cpu max -m 512 -smp 2 -nographic \
  -no-reboot -nodefaults -serial stdio -kernel "$vmlinuz" -initrd "$work/initrd" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs local,path="$work/results",mount_tag=results,security_model=none \
  -append "console=ttyS0 quiet panic=-1 tessavo.bin=$bin tessavo.tests=$here tessavo.checks=$checks" \
  < /dev/null > "$work/console.log" 2>&1 || status=$?
echo "The guest ran $((SECONDS - started)) s (qemu's status $status)"

result="$(grep -ao 'TESSAVO-RESULT .*' "$work/console.log" | head -n 1 | tr -d '\r' || true)"
if [[ "$result" == "TESSAVO-RESULT pass" ]] && grep -q '^pass$' "$work/results/result" 2>/dev/null; then
  cat "$work/results/summary" 2>/dev/null || true
  exit 0
fi
echo "FAIL: the guest's checks did not pass (${result:-no result line on the console})" >&2
echo "--- the guest's console" >&2
tail -n 150 "$work/console.log" >&2
echo "--- the checks' log" >&2
cat "$work/results/log" >&2 2>/dev/null || echo "(none)" >&2
exit 1
