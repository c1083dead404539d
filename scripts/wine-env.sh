# Sourced by the scripts that run wine: the prefix of the Windows build
# (build-windows/wine-prefix unless WINEPREFIX says otherwise), wine without its own
# messages, and wine's programs, which Debian's wine64 package keeps out of PATH (the
# wine package links them). Sets $wine and $wineserver.
wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$wine_root/build-windows/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# A new prefix would otherwise offer to install Mono and Gecko, which nothing here needs.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
