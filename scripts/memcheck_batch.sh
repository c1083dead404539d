#!/usr/bin/env bash
# Runs one batch of the built tool under valgrind's memcheck over a folder holding
# the conformance suite, the regression files and a few odd entries: no invalid
# access and no leak, whether a file converts or fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/maskpair}

# shellcheck source=requirement.sh
. "$root/scripts/requirement.sh"
command -v valgrind >/dev/null || missing "memcheck: valgrind is not installed (scripts/setup.sh installs it)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
batch=$work/batch
mkdir "$batch"
if [ -d "$root/tests/data/pngsuite" ]; then cp "$root"/tests/data/pngsuite/*.png "$batch/"; fi
cp "$root"/tests/data/regressions/*.png "$batch/"
: >"$batch/empty.png"
echo "not a picture" >"$batch/text.png"
ln -s missing.png "$batch/dangling.png"
mkfifo "$batch/fifo.png"

status=0
echo "$batch" | LC_ALL=C.UTF-8 valgrind --quiet --error-exitcode=1 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect,possible --log-file="$work/memcheck.log" \
  "$binary" >"$work/out.txt" 2>"$work/err.txt" || status=$?
inputs=$(find "$batch" -maxdepth 1 -name '*.png' | wc -l)
outputs=$( (find "$batch/out" -maxdepth 1 -name "*.bmp" 2>/dev/null || true) | wc -l)
if [ "$status" -ne 0 ] || [ -s "$work/memcheck.log" ]; then
  cat "$work/memcheck.log"
  echo "memcheck: errors over $inputs files (exit status $status)" >&2
  exit 1
fi
if [ "$outputs" -eq 0 ]; then
  echo "memcheck: nothing was converted; the batch did not run" >&2
  exit 1
fi
# The same folder twice more with -u (and a folder below it, with -r): the first run
# writes the state, the second reads it and passes every picture over, by the state.
mkdir "$batch/below"
cp "$root"/tests/data/regressions/*.png "$batch/below/"
for round in writes reads; do
  LC_ALL=C.UTF-8 valgrind --quiet --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect,possible --log-file="$work/memcheck-$round.log" \
    "$binary" -r -u "$batch" >"$work/out-$round.txt" 2>"$work/err-$round.txt" || status=$?
  if [ -s "$work/memcheck-$round.log" ]; then
    cat "$work/memcheck-$round.log"
    echo "memcheck: errors in the -r -u run that $round the state" >&2
    exit 1
  fi
done
if [ ! -f "$batch/out/.maskpair-state" ]; then
  echo "memcheck: the -u run wrote no state" >&2
  exit 1
fi
echo "memcheck: $inputs files, $outputs converted, no error and no leak; with -r -u the same"
