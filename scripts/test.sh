#!/usr/bin/env bash
# Sets everything up, builds maskpair (and maskpair.exe for Windows) and runs every
# test: the suite, one batch under valgrind, a minute of fuzzing, the Windows build's
# tests under wine, and the suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# The tree as .clang-format says, and the tool's own code clean under clang-tidy.
"$root/scripts/lint.sh"
# The Windows build first, with its own unit tests under wine: the suite then runs
# its maskpair.exe under wine end to end.
"$root/scripts/test-windows.sh"
# The benchmark's programs and the picture-making tools are built here too, so that
# they keep compiling.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DMASKPAIR_BENCH=ON -DMASKPAIR_TOOLS=ON
cmake --build "$root/build" -j "$(nproc)"
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"

# The fuzz target for about a minute (the suite above ran one batch under valgrind).
"$root/scripts/fuzz.sh"

# Last, so that the run ends on the test runner's own summary.
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMASKPAIR_SANITIZE=ON
cmake --build "$root/build-asan" -j "$(nproc)"
ctest --test-dir "$root/build-asan" --output-on-failure -j "$(nproc)"
