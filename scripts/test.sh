#!/usr/bin/env bash
# Sets everything up, builds maskpair and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j "$(nproc)"
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMASKPAIR_SANITIZE=ON
cmake --build "$root/build-asan" -j "$(nproc)"
ctest --test-dir "$root/build-asan" --output-on-failure -j "$(nproc)"
# One batch under valgrind, then the fuzz target for about a minute.
"$root/scripts/memcheck_batch.sh" "$root/build/maskpair"
"$root/scripts/fuzz.sh"
