#!/usr/bin/env bash
# Times -r -u against what it saves: a tree of 10,000 sprites in 50 folders (the
# corpus's 1,000 sprites, ten times over), converted once with -r -u, then run again
# unchanged, after a touch of every source, and with one source changed, each beside
# the one-thread decode-only floor of the same tree and find -newer's walk of it; and
# -r -u's first run beside -r alone. ROUNDS=n sets the rounds (default 5); the medians
# are reported. DISK=image (as root) runs it on a journaled ext4 image as run.sh does.
set -euo pipefail
# shellcheck source=setup.sh
. "$(dirname "$0")/setup.sh"
rounds=${ROUNDS:-5}
decoder="$build/bench/maskpair_bench_decode_only"
results="$root/bench/results"
tree="$place/tree"
for i in $(seq -w 1 50); do
  mkdir -p "$tree/folder$i"
  # 200 sprites a folder: the corpus's, in turn.
  start=$(( (10#$i - 1) % 5 * 200 ))
  ls "$corpus/sprites" | sort | sed -n "$((start + 1)),$((start + 200))p" |
    while read -r name; do cp "$corpus/sprites/$name" "$tree/folder$i/"; done
done

# Seconds one command takes, its output thrown away.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 </dev/null || true
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
floor() {
  for folder in "$tree"/folder*; do "$decoder" "$folder"; done
}
reset_outputs() { find "$tree" -name out -type d -prune -exec rm -rf {} +; }

declare -A took
for _ in $(seq "$rounds"); do
  took[floor]+="$(seconds floor) "
  reset_outputs
  took[plain]+="$(seconds "$tool" -r "$tree") "
  reset_outputs
  took[first]+="$(seconds "$tool" -r -u "$tree") "
  sync
  took[unchanged]+="$(seconds "$tool" -r -u "$tree") "
  took[find]+="$(seconds find "$tree" -newer "$tree/folder01/out/.maskpair-state") "
  # A source's change within two seconds of its record is told by its bytes: the
  # changes below come later, as an edit between two runs does.
  sleep 2.1
  cp "$corpus/sprites/$(ls "$corpus/sprites" | sort | sed -n 2p)" "$tree/folder01/$(ls "$corpus/sprites" | sort | sed -n 1p)"
  took[one]+="$(seconds "$tool" -r -u "$tree") "
  sleep 2.1
  find "$tree" -name '*.png' -exec touch {} +
  took[touched]+="$(seconds "$tool" -r -u "$tree") "
done
mkdir -p "$results"
report="$results/update-$(date -u +%Y%m%dT%H%M%SZ).txt"
{
  echo "maskpair $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) cores," \
    "load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u); tree on ${DISK:-the root disk}; $rounds rounds, medians"
  floor_s=$(tr ' ' '\n' <<<"${took[floor]}" | grep . | median)
  for name in floor plain first unchanged touched one find; do
    s=$(tr ' ' '\n' <<<"${took[$name]}" | grep . | median)
    printf '%-10s %8.3f s  %6.3f x the floor\n' "$name" "$s" "$(echo "scale=4; $s / $floor_s" | bc)"
  done
} | tee "$report"
echo "saved in $report" >&2
