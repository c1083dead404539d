#!/usr/bin/env bash
# Checks that the tree is formatted as .clang-format says and that the tool's own
# code passes the clang-tidy checks of .clang-tidy. Fails on the first finding.
#   scripts/lint.sh          check
#   scripts/lint.sh --fix    format the tree in place (clang-tidy findings stay for a person)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
  exit 0
fi
clang-format --dry-run -Werror "${sources[@]}"
echo "clang-format: ${#sources[@]} files as .clang-format says"

# clang-tidy needs the compile commands of a Linux build of the tool alone.
build="$root/build-tidy"
cmake -S "$root" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DMASKPAIR_TESTS=OFF >/dev/null
mapfile -t product < <(git ls-files 'app/*.cpp' 'bitmap/*.cpp' 'convert/*.cpp' 'platform/*.cpp' \
  | grep -v '^platform/windows/')
printf '%s\n' "${product[@]}" |
  xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null
echo "clang-tidy: ${#product[@]} files without a finding"
