#!/usr/bin/env bash
# Builds the Windows form of the tool (scripts/build-windows.sh) and runs its unit
# tests under wine, in a wine prefix made afresh for this run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-windows"
"$root/scripts/build-windows.sh"
# The Windows layer under clang-tidy, with the build's compile commands.
"$root/scripts/lint.sh" --windows

export WINEPREFIX="$out/wine-prefix"
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
# A prefix left from an earlier run may hold anything; this run's starts empty.
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
mkdir -p "$WINEPREFIX"
# One wine server for the whole run, rather than one started and stopped per test.
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$root/scripts/wine-run.sh" cmd /c exit 0  # makes the prefix
ctest --test-dir "$out" --output-on-failure -j "$(nproc)"
