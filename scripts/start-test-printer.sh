#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The print queues of the tests: CUPS's PDF printer as the queue "TessavoTest", which writes every
# job as a PDF file into /var/spool/cups-pdf/TessavoTest/<user>/; "TessavoRefusing", a queue
# that accepts no job, for what the window tells when CUPS refuses one; and "TessavoStopped", a
# stopped queue that holds the jobs it takes. Starts cupsd when none is
# running; `stop` removes the queues again and ends cupsd only when this script started it.
# Never fails: when the queue cannot be made, the reason is written to the state folder, where
# the print tests find it and skip saying why.
# Usage: scripts/start-test-printer.sh [start|stop]
set -uo pipefail

queue=TessavoTest
refusing=TessavoRefusing
stopped=TessavoStopped
out=/var/spool/cups-pdf/$queue
config=/etc/cups/cups-pdf-$queue.conf
state=${TMPDIR:-/tmp}/tessavo-test-printer-$(id -u)
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
mkdir -p "$state"

running() { lpstat -r 2>/dev/null | grep -q 'scheduler is running'; }
unavailable() {
  echo "$*" >"$state/unavailable"
  echo "start-test-printer: no test printer: $*" >&2
  exit 0
}

stop() {
  for q in "$queue" "$refusing" "$stopped"; do
    if running && lpstat -p "$q" >/dev/null 2>&1; then lpadmin -x "$q" 2>/dev/null || true; fi
  done
  rm -f "$config" "/var/log/cups/cups-pdf-${queue}_log"
  rm -rf "$out"
  if [[ -f "$state/cupsd.pid" ]]; then
    # Only the cupsd this script started, by its own process id.
    pid=$(<"$state/cupsd.pid")
    if [[ "$pid" =~ ^[0-9]+$ ]] && [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == cupsd ]]; then
      kill "$pid"
      for _ in $(seq 100); do [[ -d "/proc/$pid" ]] || break; sleep 0.1; done
    fi
  fi
  rm -rf "$state"
}

start() {
  rm -f "$state/unavailable"
  command -v cupsd >/dev/null || unavailable "cupsd is not installed (Debian package cups)"
  command -v lpadmin >/dev/null || unavailable "lpadmin is not installed (Debian package cups-client)"
  [[ -x /usr/lib/cups/backend/cups-pdf && -f "$ppd" ]] ||
    unavailable "CUPS's PDF printer is not installed (Debian package printer-driver-cups-pdf)"
  if ! running; then
    [[ $(id -u) -eq 0 ]] || unavailable "cupsd is not running, and only root can start it"
    # In the foreground of a process of its own, so that its id is known for `stop`.
    cupsd -f >"$state/cupsd.log" 2>&1 &
    echo $! >"$state/cupsd.pid"
    for _ in $(seq 300); do
      running && break
      [[ -d "/proc/$(<"$state/cupsd.pid")" ]] ||
        unavailable "cupsd ended at once: $(tail -3 "$state/cupsd.log" /var/log/cups/error_log 2>/dev/null)"
      sleep 0.1
    done
    running || unavailable "cupsd started but does not answer: $(tail -3 /var/log/cups/error_log 2>/dev/null)"
  fi
  if ! lpstat -p "$queue" >/dev/null 2>&1; then
    [[ $(id -u) -eq 0 ]] || unavailable "the queue $queue is missing, and only root can add it"
    # The queue's own settings: its folder, and a job number in every name so that no job
    # overwrites another's file.
    printf 'Out %s/${USER}\nLabel 1\nGrp lp\n' "$out" >"$config"
    mkdir -p "$out"
    lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" \
      -D "Tessavo tests: PDF files in $out" >"$state/lpadmin.log" 2>&1 ||
      unavailable "lpadmin could not add the queue: $(tail -3 "$state/lpadmin.log")"
  fi
  if ! lpstat -p "$refusing" >/dev/null 2>&1; then
    [[ $(id -u) -eq 0 ]] || unavailable "the queue $refusing is missing, and only root can add it"
    # Enabled, so that the refusal is CUPS's answer to the job itself.
    { lpadmin -p "$refusing" -E -v "cups-pdf:/$queue" -P "$ppd" \
        -D "Tessavo tests: refuses every job" &&
      cupsreject -r "Tessavo tests: this queue refuses every job" "$refusing"; } \
      >"$state/lpadmin.log" 2>&1 ||
      unavailable "lpadmin could not add the queue $refusing: $(tail -3 "$state/lpadmin.log")"
  fi
  if ! lpstat -p "$stopped" >/dev/null 2>&1; then
    [[ $(id -u) -eq 0 ]] || unavailable "the queue $stopped is missing, and only root can add it"
    # Stopped before any job reaches it, so that none ever prints.
    { lpadmin -p "$stopped" -v "cups-pdf:/$queue" -P "$ppd" -D "Tessavo tests: stopped" &&
      cupsaccept "$stopped" &&
      cupsdisable -r "Tessavo tests: this queue is stopped" "$stopped"; } >"$state/lpadmin.log" 2>&1 ||
      unavailable "lpadmin could not add the queue $stopped: $(tail -3 "$state/lpadmin.log")"
  fi
  echo "start-test-printer: queues $queue, $refusing and $stopped ready, the files of $queue in" \
    "$out/<user>"
}

case "${1:-start}" in
start) start ;;
stop) stop ;;
*) echo "usage: $0 [start|stop]" >&2; exit 2 ;;
esac
