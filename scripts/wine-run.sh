#!/usr/bin/env bash
# Runs a Windows program under wine, in the wine prefix of the Windows build
# (build-windows/wine-prefix unless WINEPREFIX says otherwise), which it makes
# first when it is missing. CTest runs the Windows tests through this script.
set -euo pipefail
# shellcheck source=wine-env.sh
. "$(dirname "$0")/wine-env.sh"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Tests started side by side must not make the same prefix twice.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then "$wine" wineboot -i >/dev/null 2>&1; fi
  flock -u 9
  exec 9>&-
fi
exec "$wine" "$@"
