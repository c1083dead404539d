#!/usr/bin/env bash
# Runs a Windows program under wine, in the wine prefix of the Windows build
# (build-windows/wine-prefix unless WINEPREFIX says otherwise), which it makes
# first when it is missing. CTest runs the Windows tests through this script, and
# the Linux suite's wine tests run wine, wineboot and the wine server through it:
# the one place that finds wine and sets how it runs.
#   wine-run.sh PROGRAM [ARGUMENT]...   the program under wine
#   wine-run.sh --server [OPTION]...    wine's server of the prefix (-p, -k, -w)
#   wine-run.sh --check                 whether wine is installed (status 1, and why, if not)
set -euo pipefail
# shellcheck source=wine-env.sh
. "$(dirname "$0")/wine-env.sh"
case "${1:-}" in
  --check)
    if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then
      echo "wine64 is not installed (scripts/build-windows.sh installs it)" >&2
      exit 1
    fi
    exit 0
    ;;
  --server)
    shift
    exec "$wineserver" "$@"
    ;;
esac
# (wineboot makes the prefix itself.)
if [ ! -f "$WINEPREFIX/system.reg" ] && [ "${1:-}" != wineboot ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Tests started side by side must not make the same prefix twice.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then "$wine" wineboot -i >/dev/null 2>&1; fi
  flock -u 9
  exec 9>&-
fi
# Wine spells Windows names in the codeset of the Unix locale: without a UTF-8 one (a
# bare machine sets no LANG) a name beyond ASCII cannot be made at all. A UTF-8 locale
# of the caller (ja_JP.UTF-8 for code page 932, say) is left as it is; this program's
# alone is changed, never that of a script that sources the wine set-up.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then export LC_ALL=C.UTF-8; fi
exec "$wine" "$@"
