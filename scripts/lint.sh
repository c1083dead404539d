#!/usr/bin/env bash
# Checks that the tree is formatted as .clang-format says and that the tool's own
# code passes the clang-tidy checks of .clang-tidy. Fails on the first finding.
#   scripts/lint.sh             check
#   scripts/lint.sh --fix       format the tree in place (clang-tidy findings stay for a person)
#   scripts/lint.sh --windows   clang-tidy on the Windows layer alone, with the compile commands
#                               of the Windows build (scripts/build-windows.sh makes them)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
  exit 0
fi

# The Windows layer, parsed as for mingw-w64 (its headers and its libstdc++), with the
# flags the Windows build compiles it with.
tidy_windows() {
  local build="$root/build-windows"
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint: no $build/compile_commands.json: run scripts/build-windows.sh first" >&2
    return 1
  fi
  local gcc
  gcc=$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name | xargs dirname)
  local -a target=(--extra-arg=--target=x86_64-w64-mingw32
    "--extra-arg=-isystem$gcc/include/c++" "--extra-arg=-isystem$gcc/include/c++/x86_64-w64-mingw32"
    "--extra-arg=-isystem$gcc/include/c++/backward")
  mapfile -t windows < <(git ls-files 'platform/windows/*.cpp')
  printf '%s\n' "${windows[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet --warnings-as-errors='*' "${target[@]}" 2>/dev/null
  echo "clang-tidy: ${#windows[@]} files of the Windows layer without a finding"
}
if [ "${1:-}" = "--windows" ]; then
  tidy_windows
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
# The Windows layer too where the Windows build has been made.
if [ -f "$root/build-windows/compile_commands.json" ]; then tidy_windows; fi
