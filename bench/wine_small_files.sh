#!/usr/bin/env bash
# How much of a small file's cost under wine is wine's own: the Windows build
# converts COUNT (default 1500) small sprites under wine with -j 1 and -j JOBS
# (default 4), ROUNDS times (default 3), pinned to CPUS (default 0-3); beside it the
# Linux build converts the same files. Says, per file, the elapsed time, the CPU time
# of the program's own process (the tool and the parts of wine that run in it) and
# that of the wine server (every call that a Windows program makes of the system and
# that wine hands to its server: opening files, waiting, the console), read from
# /proc before and after each run. Needs perf and wine (scripts/build-windows.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${COUNT:-1500}
jobs=${JOBS:-4}
rounds=${ROUNDS:-3}
cpus=${CPUS:-0-3}
exe="$root/build-windows/maskpair.exe"
native="$root/build-bench/maskpair"
[[ -x "$native" ]] || { cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DMASKPAIR_TESTS=OFF >/dev/null && cmake --build "$root/build-bench" -j "$(nproc)" --target maskpair >/dev/null; }
[[ -f "$exe" ]] || "$root/scripts/build-windows.sh" >/dev/null
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/maskpair-wine-bench.XXXXXX")
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
python3 - "$work/sprites" "$count" <<'PY'
import os, struct, sys, zlib
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
for i in range(count):
    raw = b''.join(b'\0' + os.urandom(48 * 4) for _ in range(48))
    with open(os.path.join(folder, 's%05d.png' % i), 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 48, 48, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
PY
"$wineserver" -p
"$root/scripts/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1
server=$(pgrep -n -f wineserver)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
windowsPath="Z:${work//\//\\}\\sprites"
# A folder without pictures: what a run costs before its first file (wine starting a
# process costs thousands of server requests), taken off each run's figures.
mkdir "$work/empty"
emptyPath="Z:${work//\//\\}\\empty"
# One run: "elapsed_ms process_cpu_ms server_cpu_ms".
run() {
  rm -rf "$work/sprites/out" "$work/empty/out"
  local before after start end
  before=$(ticks "$server")
  start=$(date +%s%N)
  # The CPU time of the program and of every process it starts (wine's console host).
  perf stat -x, -e task-clock -o "$work/cpu" taskset -c "$cpus" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  after=$(ticks "$server")
  awk -F, -v e="$(( (end - start) / 1000000 ))" -v s="$(( after - before ))" -v hz="$hz" \
    '/task-clock/ { printf "%d %d %d\n", e, $1, s * 1000 / hz }' "$work/cpu"
}
# Per file, in microseconds: a run's figures less those of the empty folder's run.
perFile() {
  awk -v count="$count" -v run="$1" -v empty="$2" 'BEGIN {
    split(run, r, " "); split(empty, e, " ");
    for (i = 1; i <= 3; ++i) printf "%12.0f", (r[i] - e[i]) * 1000 / count; printf "\n" }'
}
printf '%s small sprites (48x48), %s rounds, processors %s; per file, in microseconds,\n' "$count" "$rounds" "$cpus"
printf 'less a run over an empty folder\n'
printf '%-14s %12s %12s %12s\n' "run" "elapsed" "process CPU" "server CPU"
for _ in $(seq "$rounds"); do
  for j in 1 "$jobs"; do
    empty=$(run "$wine" "$exe" -j "$j" "$emptyPath")
    printf '%-14s %s\n' "wine -j $j" "$(perFile "$(run "$wine" "$exe" -j "$j" "$windowsPath")" "$empty")"
    empty=$(run "$native" -j "$j" "$work/empty")
    printf '%-14s %s\n' "Linux -j $j" "$(perFile "$(run "$native" -j "$j" "$work/sprites")" "$empty")"
  done
done
