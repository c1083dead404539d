#!/usr/bin/env bash
# Ctrl+C while the output code holds interruptions off, through interruption_probe.exe
# under wine on a console (a pseudo-terminal, which wine makes a console of): the
# interruption waits for the steps in hand, then ends the program.
# Usage: interruptions.sh PROBE.exe
set -euo pipefail
probe=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
wine_run="$root/scripts/wine-run.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/maskpair-interruptions-XXXXXX")
trap 'rm -rf "$work"' EXIT

status=0
# script(1) runs its command with $SHELL, which may be any sh: the arguments go through
# the environment, never quoted into the command.
RUN=$wine_run PROBE=$probe LOG=$work/log \
  script -qec '"$RUN" "$PROBE" "$LOG"' /dev/null </dev/null >/dev/null || status=$?
log=$(cat "$work/log" 2>/dev/null || true)
if [ "$log" != held ]; then
  echo "FAILED: the probe's log reads '$log' (status $status), not 'held': the interruption did not wait for the steps in hand, or did not end the program after them" >&2
  exit 1
fi
echo "interruptions: Ctrl+C waited for the steps in hand, then ended the program"
