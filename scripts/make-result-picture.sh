#!/usr/bin/env bash
# Makes docs/result.png, the README's picture: one sample converted by the tool,
# shown beside the mask-pair BMP it wrote.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sample=${1:-glow_ring}
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DMASKPAIR_TOOLS=ON >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target maskpair maskpair_result_picture >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/samples/$sample.png" "$work/"
# The folder is named on standard input: no dialog, whatever the session.
printf '%s\n' "$work" | env -u DISPLAY -u WAYLAND_DISPLAY "$root/build/maskpair" >/dev/null
mkdir -p "$root/docs"
"$root/build/maskpair_result_picture" "$work/$sample.png" "$work/out/$sample.bmp" "$root/docs/result.png"
echo "wrote docs/result.png"
