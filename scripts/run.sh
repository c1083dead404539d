#!/usr/bin/env bash
# Installs what building and running maskpair need (scripts/packages-run.txt, nothing
# of the tests), builds it without its tests and runs it, handing it the arguments:
#   scripts/run.sh               asks for the folder
#   scripts/run.sh ~/sprites     converts that folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-packages.sh" "$root/scripts/packages-run.txt"
cmake -S "$root" -B "$root/build-run" -DCMAKE_BUILD_TYPE=Release -DMASKPAIR_TESTS=OFF >/dev/null
cmake --build "$root/build-run" -j "$(nproc)" --target maskpair >/dev/null
exec "$root/build-run/maskpair" "$@"
