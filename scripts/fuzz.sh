#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it for a bounded time on a copy of
# the seed corpus (the conformance suite and the regression files). A crash, leak or
# sanitizer report fails the run; the input is kept in build-fuzz/artifacts/, to be
# added to tests/data/regressions/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${MASKPAIR_FUZZ_SECONDS:-60}
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMASKPAIR_FUZZ=ON -DMASKPAIR_SANITIZE=ON -DMASKPAIR_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target maskpair_convert_fuzzer

corpus=$build/corpus
rm -rf "$corpus"
mkdir -p "$corpus" "$build/artifacts"
if [ -d "$root/tests/data/pngsuite" ]; then cp "$root"/tests/data/pngsuite/*.png "$corpus/"; fi
cp "$root"/tests/data/regressions/*.png "$corpus/"

# The target's own standard error is closed (it prints nothing anyway: libpng's
# words are kept, not printed); libFuzzer's own report and the sanitizers' still come through.
"$build/fuzz/maskpair_convert_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
  -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$corpus" 2>"$build/fuzz.log" ||
  { tail -n 60 "$build/fuzz.log"; echo "fuzz: failed, see $build/artifacts/" >&2; exit 1; }
grep -E '^(Done|stat::)' "$build/fuzz.log" || true
