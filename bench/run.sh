#!/usr/bin/env bash
# Builds maskpair in Release, makes the corpus once, and times the tool against
# libpng's decoding alone. ROUNDS=n sets the rounds per corpus (default 15);
# CPU=n runs everything on that one processor, which steadies the figures on a
# busy machine; OUTPUTS_ON_DISK=1 syncs before each run of the tool, so that the
# outputs it replaces are on the disk, as a run a while after the last one finds them.
# DISK=image (as root) runs the corpus on a journaled ext4 image behind a loop device
# that writes to its file directly (the closest this machine has to a desktop's disk),
# with the outputs of the previous run on the device; TOOL=path times another build
# of the tool, an older one say, against the same floor; JOBS=n has the tool convert
# n pictures side by side (-j n; else its default, the processors it may use).
# CPUS=list (taskset's, "0-3" say) pins the tool and the one-thread floor to those
# processors, ratio run by run.
# The targets, as ratios to the floor (docs/performance.md has the figures measured):
# with CPUS=0-3 DISK=image, photo 0.95, photos 0.36, sprites 0.42, mixed 0.80, the
# sprites' peak 24 MiB; with CPU=0, sprites 1.45 and photo 0.95.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
corpus="$root/bench/corpus"
results="$root/bench/results"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMASKPAIR_TESTS=OFF -DMASKPAIR_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
tool=${TOOL:-$build/maskpair}

# A corpus made before the interlaced photo joined it is made again.
if [[ ! -f "$corpus/.complete" || ! -d "$corpus/interlaced" || ! -d "$corpus/photos" ]]; then
  echo "making the corpus in $corpus ..." >&2
  rm -rf "$corpus"
  "$build/bench/maskpair_bench_make_corpus" "$corpus"
  touch "$corpus/.complete"
fi

where="root disk"
folders="$corpus"
if [[ "${DISK:-}" == image ]]; then
  [[ $(id -u) == 0 ]] || { echo "DISK=image needs root (losetup, mount)" >&2; exit 1; }
  image_dir=$(mktemp -d "$root/build-bench/disk.XXXXXX")
  loop=""
  cleanup() {
    mountpoint -q "$image_dir/mnt" && umount "$image_dir/mnt"
    [[ -n "$loop" ]] && losetup -d "$loop"
    rm -rf "$image_dir"
  }
  trap cleanup EXIT
  truncate -s 4G "$image_dir/fs.img"
  mkfs.ext4 -q -F "$image_dir/fs.img"
  # Without direct I/O the loop device only reaches the host's page cache, which
  # answers at once where a disk takes its time.
  loop=$(losetup --direct-io=on -f --show "$image_dir/fs.img")
  mkdir "$image_dir/mnt"
  mount "$loop" "$image_dir/mnt"
  cp -r "$corpus/." "$image_dir/mnt/"
  folders="$image_dir/mnt"
  where="ext4 with its journal on $loop (direct I/O) over the root disk"
  export OUTPUTS_ON_DISK=1
fi

mkdir -p "$results"
report="$results/$(date -u +%Y%m%dT%H%M%SZ).txt"
{
  echo "maskpair $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) cores," \
    "load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u)"
  echo "tool $tool; corpus on the $where; outputs on the disk: ${OUTPUTS_ON_DISK:-0};" \
    "jobs: ${JOBS:-default}; processors: ${CPUS:-${CPU:-all}}"
  pin=()
  [[ -n "${CPU:-}" ]] && pin=(taskset -c "$CPU")
  [[ -n "${CPUS:-}" ]] && pin=(taskset -c "$CPUS")
  "${pin[@]}" "$build/bench/maskpair_bench_run_bench" "$tool" "$build/bench/maskpair_bench_decode_only" \
    "${ROUNDS:-15}" "$folders/photo" "$folders/interlaced" "$folders/photos" "$folders/sprites" "$folders/mixed"
} | tee "$report"
echo "saved in $report" >&2
