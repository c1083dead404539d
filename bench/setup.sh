# shellcheck shell=bash disable=SC2034  # the variables are for the scripts that source it
# Sourced by the benchmarks: builds maskpair and the benchmark's helpers in Release
# ($build, $tool), makes the corpus once ($corpus), and gives a work folder ($work,
# removed at the end) with a place to work in ($place): the work folder itself, or with
# DISK=image (as root) a journaled ext4 image on a direct-I/O loop device mounted in
# it, a disk as a user's is. A script's own cleanup goes in bench_cleanup_extra.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
corpus="$root/bench/corpus"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMASKPAIR_TESTS=OFF -DMASKPAIR_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
tool="$build/maskpair"
if [[ ! -f "$corpus/.complete" ]]; then
  rm -rf "$corpus"
  "$build/bench/maskpair_bench_make_corpus" "$corpus"
  touch "$corpus/.complete"
fi

work=$(mktemp -d "$build/$(basename "$0" .sh).XXXXXX")
loop=""
bench_cleanup_extra() { :; }
bench_cleanup() {
  bench_cleanup_extra
  if [[ -n "$loop" ]]; then
    umount "$work/mnt" 2>/dev/null || true
    losetup -d "$loop"
  fi
  rm -rf "$work"
}
trap bench_cleanup EXIT
place="$work"
if [[ "${DISK:-}" == image ]]; then
  truncate -s 4G "$work/fs.img"
  mkfs.ext4 -q -F "$work/fs.img"
  loop=$(losetup --direct-io=on -f --show "$work/fs.img")
  mkdir "$work/mnt"
  mount "$loop" "$work/mnt"
  place="$work/mnt"
fi
