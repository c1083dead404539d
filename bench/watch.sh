#!/usr/bin/env bash
# What a watch (-w) takes: from a save's close to its output's name, 200 saves of a
# sprite one at a time, beside the tool's own run on that one file; a burst of 3,000
# sprites written at once, beside -r -u over the same 3,000 as one batch; and the CPU
# an idle watch over 10,000 folders takes in a minute. DISK=image (as root) runs it on
# a journaled ext4 image on a loop device, as run.sh does; IDLE_SECONDS sets the idle
# minute's length.
set -euo pipefail
# shellcheck source=setup.sh
. "$(dirname "$0")/setup.sh"
idle_seconds=${IDLE_SECONDS:-60}
probe="$build/bench/maskpair_bench_watch_probe"
watcher=""
bench_cleanup_extra() { [[ -z "$watcher" ]] || { kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null; } || true; }

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
p90() { sort -n | awk '{ a[NR] = $1 } END { print a[int(NR * 0.9 + 0.5)] }'; }
# Until the tool `$1` holds `$2` inotify watches.
watching() {
  local pid=$1 wanted=$2 have
  for _ in $(seq 600); do
    have=$(cat /proc/"$pid"/fdinfo/* 2>/dev/null | grep -c '^inotify wd:' || true)
    [[ "$have" -ge "$wanted" ]] && return 0
    sleep 0.1
  done
  echo "the watch never held $wanted watches" >&2
  return 1
}
start_watch() {
  "$tool" -w "$@" >/dev/null 2>&1 </dev/null &
  watcher=$!
}
stop_watch() {
  kill -TERM "$watcher"
  wait "$watcher" || true
  watcher=""
}
sprite_a="$corpus/sprites/sprite0000.png"
sprite_b="$corpus/sprites/sprite0001.png"

# --- One save at a time ------------------------------------------------------------
mkdir -p "$place/one" "$place/single"
start_watch "$place/one"
watching "$watcher" 1
waits=$("$probe" latency "$place/one" "$sprite_a" "$sprite_b" 200)
stop_watch
single=""
for i in $(seq 50); do
  cp "$( ((i % 2)) && echo "$sprite_a" || echo "$sprite_b")" "$place/single/s.png"
  start=$(date +%s%N)
  "$tool" "$place/single/s.png" >/dev/null
  single+="$(( ($(date +%s%N) - start) / 1000 )) "
done
single_ms=$(echo $single | tr ' ' '\n' | median | awk '{ printf "%.3f", $1 / 1000 }')
echo "save to output named, 200 saves: median $(echo "$waits" | median) ms, p90 $(echo "$waits" | p90) ms"
echo "the tool's own run on the one file (process start included): median $single_ms ms"

# --- A burst -----------------------------------------------------------------------
mkdir -p "$place/staged" "$place/batch" "$place/burst"
for copy in 0 1 2; do
  for file in "$corpus"/sprites/*.png; do
    name=$(basename "$file" .png)
    cp "$file" "$place/staged/$name-$copy.png"
  done
done
cp "$place/staged/"*.png "$place/batch/"
sync
start=$(date +%s%N)
"$tool" -r -u "$place/batch" >/dev/null
batch_s=$(echo "scale=4; ($(date +%s%N) - $start) / 1000000000" | bc)
start_watch "$place/burst"
watching "$watcher" 1
burst_s=$("$probe" burst "$place/staged" "$place/burst")
stop_watch
echo "3,000 sprites written at once into a watched folder: $burst_s s to the last output; -r -u over them as a batch: $batch_s s"

# --- Idle --------------------------------------------------------------------------
for i in $(seq -w 1 100); do
  for j in $(seq -w 1 99); do mkdir -p "$place/tree/f$i/g$j"; done
done
start_watch -r "$place/tree"
watching "$watcher" 10001
ticks() { awk '{ print $14 + $15 }' /proc/"$watcher"/stat; }
before=$(ticks)
sleep "$idle_seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
rss=$(awk '/VmRSS/ { print $2 }' /proc/"$watcher"/status)
stop_watch
echo "idle watch over 10,001 folders: $((after - before)) ticks of CPU in $idle_seconds s ($(echo "scale=4; 100 * ($after - $before) / ($hz * $idle_seconds)" | bc) % of one core), $rss KiB resident"
