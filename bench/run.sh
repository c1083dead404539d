#!/usr/bin/env bash
# Builds maskpair in Release, makes the corpus once, and times the tool against
# libpng's decoding alone. ROUNDS=n sets the rounds per corpus (default 15);
# CPU=n runs everything on that one processor, which steadies the figures on a
# busy machine; OUTPUTS_ON_DISK=1 syncs before each run of the tool, so that the
# outputs it replaces are on the disk, as a run a while after the last one finds them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
corpus="$root/bench/corpus"
results="$root/bench/results"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMASKPAIR_TESTS=OFF -DMASKPAIR_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# A corpus made before the interlaced photo joined it is made again.
if [[ ! -f "$corpus/.complete" || ! -d "$corpus/interlaced" ]]; then
  echo "making the corpus in $corpus ..." >&2
  rm -rf "$corpus"
  "$build/bench/maskpair_bench_make_corpus" "$corpus"
  touch "$corpus/.complete"
fi

mkdir -p "$results"
report="$results/$(date -u +%Y%m%dT%H%M%SZ).txt"
{
  echo "maskpair $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) cores," \
    "load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u)"
  pin=()
  [[ -n "${CPU:-}" ]] && pin=(taskset -c "$CPU")
  "${pin[@]}" "$build/bench/maskpair_bench_run_bench" "$build/maskpair" "$build/bench/maskpair_bench_decode_only" \
    "${ROUNDS:-15}" "$corpus/photo" "$corpus/interlaced" "$corpus/sprites" "$corpus/mixed"
} | tee "$report"
echo "saved in $report" >&2
