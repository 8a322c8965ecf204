#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The checks inside the guest, run as root in the machine's own (read-only) root: the simulated
# scanner served on the guest's loopback and attached through vhci-hcd; the programs run as the
# ordinary user nobody. Writes a line per check to RESULTS/summary, everything said to
# RESULTS/log, and "pass" or "fail" to RESULTS/result.
#   guest-checks.sh BIN_DIR RESULTS [CHECKS]   (CHECKS: their numbers; default "1 2 3 4 5 6")
set -u
bin="$1"
results="$2"
pages="$results/pages"
exec >"$results/log" 2>&1
: >"$results/summary"
failures=0
pass() { echo "PASS: $*"; echo "PASS: $*" >>"$results/summary"; }
fail() { echo "FAIL: $*"; echo "FAIL: $*" >>"$results/summary"; failures=$((failures + 1)); }

# wait_for TENTHS COMMAND...: true as soon as COMMAND succeeds, false once TENTHS tenths of a
# second have passed (however long COMMAND itself takes).
wait_for() {
  local until=$(( $(date +%s%N) / 100000000 + $1 ))
  shift
  until "$@"; do
    [[ $(( $(date +%s%N) / 100000000 )) -lt $until ]] || return 1
    sleep 0.1
  done
}
# Which checks run: all, unless the command line names them.
checks="${3:-1 2 3 4 5 6}"
wanted() { [[ " $checks " == *" $1 "* ]]; }
as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups -- \
    env -u TESSAVO_SCANSIM HOME=/tmp/nobody timeout --kill-after=5 "$@"
}
mkdir -p /tmp/nobody /tmp/out
chown 65534:65534 /tmp/nobody /tmp/out
# No udev here: the test grants the node to everyone itself, as the rule would to the seat's user.
echo 0 >/sys/module/usb_storage/parameters/delay_use

device=""
start_device() {
  : >/tmp/device.out
  "$bin/tessavo-scansim" --usbip 127.0.0.1:3240 --delay 300 "$@" >/tmp/device.out 2>&1 &
  device=$!
  wait_for 200 grep -q "ready at" /tmp/device.out || { cat /tmp/device.out; return 1; }
}
sg_node() { basename "$(readlink /sys/block/sda/device/generic 2>/dev/null)" 2>/dev/null; }
node_ready() { local sg; sg="$(sg_node)"; [[ -n "$sg" && -c "/dev/$sg" ]]; }
attach() {
  wait_for 100 "$bin/kernel_attach" 127.0.0.1 3240 0 2>/dev/null || { echo "cannot attach"; return 1; }
  wait_for 300 node_ready || { echo "no sg node appeared"; return 1; }
  chmod 0666 "/dev/$(sg_node)"
}
gone() { [[ ! -e /sys/block/sda ]]; }
stop_device() {
  [[ -n "$device" ]] && kill "$device" 2>/dev/null
  wait "$device" 2>/dev/null
  device=""
  wait_for 100 gone || echo "the disk stayed after the device stopped"
}

if wanted 1; then
echo "=== 1: scans through SG_IO equal the page served (an older scanner's page is stretched)"
for firmware in "2015/01/01 V1.03" "2014/05/19 V1.00"; do
  for mode in colour grey; do
    what="$mode scan, firmware $firmware"
    if start_device --firmware "$firmware" "$pages/page.png" && attach; then
      [[ "$(cat /sys/block/sda/removable)" == 1 ]] || fail "$what: sda is not removable"
      out="/tmp/out/$mode-${firmware:0:4}.png"
      as_user 90 "$bin/tessavo-scan" -o "$out" "--$mode" --timeout 60
      status=$?
      if [[ $firmware == 2014* ]]; then
        compared=(stretched "$pages/page.png" "$out")
      else
        compared=(same "$pages/page.png" "$out" "$mode")
      fi
      if [[ $status -eq 0 ]] && "$bin/kernel_probe" "${compared[@]}"; then
        pass "$what"
      else
        fail "$what (tessavo-scan's status $status)"
      fi
    else
      fail "$what: the scanner was not attached"
    fi
    stop_device
  done
done

fi

if wanted 5 || wanted 4; then
echo "=== 5: the card, mounted, gives the folder Download opens"
if start_device --card "$pages/card" "$pages/page.png" && attach; then
  mkdir -p /tmp/card
  if wait_for 100 test -e /dev/sda1 && mount -t vfat -o ro /dev/sda1 /tmp/card; then
    folder="$("$bin/kernel_probe" card A)"
    if [[ "$folder" == /tmp/card/DCIM/100MEDIA ]] &&
       cmp "$pages/page.png" "$folder/Page one, long name.png" &&
       cmp "$pages/card/DCIM/100MEDIA/NOTE.TXT" "$folder/NOTE.TXT"; then
      pass "card mounted, Download's folder $folder found with the pictures"
    else
      ls -la /tmp/card /tmp/card/DCIM/100MEDIA
      fail "card: folder \"$folder\" or its files differ"
    fi
    umount /tmp/card
  else
    fail "card: /dev/sda1 cannot be mounted"
  fi

  echo "=== 4: --grant-access writes the rule for the ids read from sysfs"
  # The machine's /etc is read-only here: a copy of it takes the rules folder. What the machine's
  # user running the guest may not read stays behind; the tool needs none of it.
  cp -a /etc /tmp/etc 2>/dev/null
  mount --bind /tmp/etc /etc && mkdir -p /etc/udev/rules.d
  timeout 30 "$bin/tessavo-scan" --grant-access
  status=$?
  rules=/etc/udev/rules.d/70-tessavo-scanner.rules
  if grep -q 'ATTRS{idVendor}=="1209", ATTRS{idProduct}=="0001"' "$rules" 2>/dev/null &&
     [[ $status -eq 0 || $status -eq 6 ]]; then
    if command -v udevadm >/dev/null; then
      pass "grant-access wrote the rule (status $status)"
    else
      pass "grant-access wrote the rule; no systemd-udevd on this machine, so it is not applied (status $status)"
    fi
  else
    cat "$rules" 2>/dev/null
    fail "grant-access (status $status)"
  fi
  umount /etc
else
  fail "card: the scanner was not attached"
fi
stop_device
fi

if wanted 2; then
echo "=== 2: unplugged in the middle of a scan, and plugged in again"
# Two pages: the first is cut off, the second waits for the scanner's return. (A looping scanner
# would start its next scan while a host slowed down by emulation still reads the last one.)
if start_device --lines-per-block 8 --vanish-after 3 --vanish-for 1500 "$pages/page.png" \
     "$pages/page.png" && attach; then
  as_user 60 "$bin/tessavo-scan" -o /tmp/out/cut.png --colour --timeout 30
  status=$?
  if [[ $status -eq 5 && -s /tmp/out/cut.png ]]; then
    pass "a scan cut off by the unplug wrote the partial page, status 5"
  else
    fail "cut-off scan: status $status"
  fi
  if wait_for 50 gone; then pass "the unplugged disk and its sg node went away"; else fail "the disk stayed"; fi
  if attach; then
    as_user 60 "$bin/tessavo-scan" -o /tmp/out/again.png --colour --timeout 30
    status=$?
    if [[ $status -eq 0 ]] && "$bin/kernel_probe" same "$pages/page.png" /tmp/out/again.png colour; then
      pass "plugged in again, the scanner is found and scans"
    else
      fail "plugged in again: status $status"
    fi
  else
    fail "the scanner could not be attached again"
  fi
  node="/dev/$(sg_node)"
  kill -9 "$device"
  wait "$device" 2>/dev/null
  device=""
  if wait_for 20 test ! -e "$node"; then pass "killing the device program removed $node"; else fail "$node stayed"; fi
else
  fail "unplug: the scanner was not attached"
fi
stop_device
fi

if wanted 3; then
echo "=== 3: a scanner that stops answering"
if start_device --no-answer "$pages/page.png" && attach; then
  started=$SECONDS
  as_user 120 "$bin/tessavo-scan" -o /tmp/out/silent.png --colour --timeout 60
  status=$?
  took=$((SECONDS - started))
  if [[ $status -ne 0 && $status -ne 124 && $status -ne 137 ]] &&
     flock -n /run/lock/NVUSB_EVENT_A true; then
    pass "a silent scanner: tessavo-scan ended in ${took} s with status $status, the service lock free"
  else
    fail "silent scanner: status $status after ${took} s"
  fi
else
  fail "silent: the scanner was not attached"
fi
stop_device
fi

if wanted 6; then
echo "=== 6: the window scans a page from the disk and shows it"
# The preview's corner in the window, and where the page's quarters land in it: 600 x 800 is drawn
# 300 x 400 from x 101 (as the window's own tests have it): black, red above green, blue.
preview_x=149 preview_y=76
shown() {
  DISPLAY=:7 import -window "$window" /tmp/win/shot.png 2>/dev/null &&
    [[ "$(convert /tmp/win/shot.png -format \
      "%[fx:p{$((preview_x + 176)),$((preview_y + 100))}.r<0.2]%[fx:p{$((preview_x + 326)),$((preview_y + 100))}.r>0.8]%[fx:p{$((preview_x + 176)),$((preview_y + 300))}.g>0.8]%[fx:p{$((preview_x + 326)),$((preview_y + 300))}.b>0.8]" \
      info: 2>/dev/null)" == 1111 ]]
}
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || [[ ! -x "$bin/tessavo" ]]; then
  fail "the window: Xvfb, xdotool or tessavo is missing"
elif start_device --delay 1000 "$pages/quarters.png" && attach; then
  started=$SECONDS
  mkdir -p /tmp/win/run /tmp/.X11-unix
  chmod 1777 /tmp/.X11-unix
  chmod 700 /tmp/win/run
  chown -R 65534:65534 /tmp/win
  as_user 200 Xvfb :7 -screen 0 1600x1200x24 -nolisten tcp >/tmp/win/xvfb.log 2>&1 &
  display=$!
  wait_for 300 test -e /tmp/.X11-unix/X7
  DISPLAY=:7 as_user 200 env XDG_RUNTIME_DIR=/tmp/win/run XDG_CONFIG_HOME=/tmp/win/config \
    XDG_DATA_HOME=/tmp/win/data "$bin/tessavo" >/tmp/win/tessavo.log 2>&1 &
  program=$!
  window="$(DISPLAY=:7 timeout 120 xdotool search --sync --onlyvisible --name '^Tessavo$' | head -n 1)"
  opened=$((SECONDS - started))
  if [[ -z "$window" ]]; then
    fail "the window: no window titled Tessavo"
  elif wait_for 900 shown; then
    pass "the window opened in ${opened} s and showed the scanned page $((SECONDS - started)) s after start"
  else
    cp /tmp/win/shot.png "$results/window.png" 2>/dev/null
    cat /tmp/win/tessavo.log /tmp/device.out
    fail "the window: opened in ${opened} s, the scanned page not shown $((SECONDS - started)) s after start"
  fi
  kill "$program" "$display" 2>/dev/null
  wait "$program" "$display" 2>/dev/null
else
  fail "the window: the scanner was not attached"
fi
stop_device
fi

echo "=== the kernel's word"
dmesg | grep -E 'usb|sd |sg|vhci|scsi' | tail -n 60
if [[ $failures -eq 0 ]]; then echo pass >"$results/result"; else echo fail >"$results/result"; fi
sync
exit "$failures"
