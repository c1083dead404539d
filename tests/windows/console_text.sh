#!/usr/bin/env bash
# The Windows console text of the real platform layer, through console_probe.exe
# under wine:
#   - redirected to files, standard output and error hold the stored Shift-JIS bytes
#     and the path exactly, lines ending in LF;
#   - on a console (a pseudo-terminal, which wine makes a console of) the texts read
#     right both where the console's code page is 932 (ja_JP) and where it is not
#     (C: code page 437, ANSI code page 1252, so the path is read as 1252 too).
# Usage: console_text.sh PROBE.exe
set -euo pipefail
probe=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
wine_run="$root/scripts/wine-run.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/maskpair-console-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

# Wine takes code page 932 from a Japanese locale, which must exist (scripts/setup.sh
# makes it); in CI its absence is a failure, elsewhere a reason to stop here.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  if [ "${CI:-}" = true ]; then
    echo "FAILED: the locale ja_JP.UTF-8 is missing (scripts/setup.sh makes it)" >&2
    exit 1
  fi
  echo "console text: skipped, no ja_JP.UTF-8 locale (scripts/setup.sh makes it)"
  exit 77
fi

# Redirected: the bytes as stored.
LANG=ja_JP.UTF-8 "$wine_run" "$probe" 'C:\pictures' >"$work/out" 2>"$work/err" </dev/null
{
  sjis 'フォルダ'
  printf '%s' 'C:\pictures'
  sjis '直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。'
  printf '\n'
  sjis '終了しました。'
  printf '\n'
} >"$work/out.expected"
{
  printf 'a.png: '
  sjis 'pngファイルが壊れています。'
  printf '\n'
} >"$work/err.expected"
cmp -s "$work/out" "$work/out.expected" || fail "standard output to a file: $(od -c "$work/out" | head -3)"
cmp -s "$work/err" "$work/err.expected" || fail "standard error to a file: $(od -c "$work/err" | head -3)"

# On a console: what the terminal shows, without wine's cursor movements, carriage
# returns and blanks (the console draws blanks by moving the cursor).
on_console() {
  local lang=$1 path=$2
  LANG=$lang script -qec "$(printf '%q ' "$wine_run" "$probe" "$path")" /dev/null </dev/null |
    sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' | tr -d '\r '
}
shows() {
  local what=$1 screen=$2 text=$3
  grep -qF -- "$text" <<<"$screen" || fail "$what does not show $text: $(head -c 400 <<<"$screen")"
}

screen=$(on_console C.UTF-8 'C:\café')
shows "a console of code page 437" "$screen" 'フォルダC:\café直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。'
shows "a console of code page 437" "$screen" 'a.png:pngファイルが壊れています。'
shows "a console of code page 437" "$screen" '終了しました。'

screen=$(on_console ja_JP.UTF-8 'C:\pictures')
shows "a console of code page 932" "$screen" 'フォルダC:\pictures直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。'
shows "a console of code page 932" "$screen" '終了しました。'

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "console text: as stored on files, readable on consoles of code pages 437 and 932"
