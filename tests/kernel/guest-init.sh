#!/bin/busybox sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The guest's first process: loads the modules, mounts the machine's root (read-only) and the
# results folder over 9p, and runs the checks in that root. Every way out powers the guest off.
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev /host
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
end() {
  echo # the firmware's screen codes leave the console mid-line
  echo "TESSAVO-RESULT $1"
  sync
  sleep 1 # the serial line drains before the power goes
  poweroff -f
  exit 1 # the kernel then panics, and QEMU ends all the same (-no-reboot)
}
for module in $(cat /modules/order); do
  insmod "/modules/$module.ko" || echo "guest: cannot load $module"
done
for word in $(cat /proc/cmdline); do
  case "$word" in
    tessavo.bin=*) bin="${word#tessavo.bin=}" ;;
    tessavo.tests=*) tests="${word#tessavo.tests=}" ;;
    tessavo.checks=*) checks="$(echo "${word#tessavo.checks=}" | tr , ' ')" ;;
  esac
done
options=trans=virtio,version=9p2000.L,msize=262144
mount -t 9p -o "$options,cache=loose,ro" hostroot /host || end "fail: cannot mount the machine's root"
# The guest's /tmp is its own; a build or checkout under the machine's /tmp (a fresh clone there,
# say) is carried over into it, so that the programs and the checks stay where they are.
mkdir -p /machine-tmp
mount --bind /host/tmp /machine-tmp || end "fail: cannot keep the machine's /tmp"
mount -t tmpfs -o mode=1777 tmpfs /host/tmp || end "fail: no /tmp"
for path in "$bin" "$tests"; do
  case "$path" in
    /tmp/?*)
      top="${path#/tmp/}"
      top="${top%%/*}"
      if [ ! -d "/host/tmp/$top" ]; then
        mkdir -p "/host/tmp/$top"
        mount --bind "/machine-tmp/$top" "/host/tmp/$top" || end "fail: cannot reach /tmp/$top"
      fi
      ;;
  esac
done
mount -t tmpfs -o mode=0755 tmpfs /host/run || end "fail: no /run"
mkdir -p /host/run/lock /host/tmp/results
chmod 1777 /host/run/lock
mount -t 9p -o "$options" results /host/tmp/results || end "fail: cannot mount the results folder"
mount --move /dev /host/dev
mount --move /sys /host/sys
mount --move /proc /host/proc
ip link set lo up
chroot /host /bin/bash "$tests/guest-checks.sh" "$bin" /tmp/results "$checks"
status=$?
[ "$status" = 0 ] && end pass
end "fail: the checks ended with status $status"
