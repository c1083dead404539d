#!/usr/bin/env bash
# The Windows console text of the real platform layer, through console_probe.exe
# under wine:
#   - redirected to files, standard output and error hold the stored Shift-JIS bytes
#     and the path exactly, lines ending in LF;
#   - on a console (a pseudo-terminal, which wine makes a console of) the texts read
#     right both where the console's code page is 932 (ja_JP) and where it is not
#     (C: code page 437, ANSI code page 1252, so the path is read as 1252 too).
#   - where the ANSI code page is UTF-8 (PROBE_UTF8.exe asks for it in its manifest, as
#     a system set to UTF-8 for every language gives it), the path is its UTF-8 bytes.
# Usage: console_text.sh PROBE.exe PROBE_UTF8.exe
set -euo pipefail
probe=$1
probe_utf8=$2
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
# shellcheck source=../../scripts/requirement.sh
. "$root/scripts/requirement.sh"

# Wine takes code page 932 from a Japanese locale, which must exist (scripts/setup.sh
# makes it); in CI its absence is a failure, elsewhere a reason to stop here.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  if in_ci; then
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

# Redirected on other code pages: the texts as stored, the path in the ANSI code
# page, where a character the code page lacks is '?', never a look-alike (which
# for U+FF3C on 1252, U+00A5 on 932 and U+20A9 on 949 would be a backslash).
redirected_path() {
  local lang=$1 path=$2 expected=$3 program=${4:-$probe}
  LANG=$lang "$wine_run" "$program" "$path" >"$work/out" 2>/dev/null </dev/null
  {
    sjis 'フォルダ'
    printf "$expected"
    sjis '直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。'
    printf '\n'
    sjis '終了しました。'
    printf '\n'
  } >"$work/out.expected"
  cmp -s "$work/out" "$work/out.expected" || fail "$path redirected under $lang: $(od -c "$work/out" | head -3)"
}
for lang in en_US.UTF-8 ko_KR.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qix "${lang/UTF-8/utf8}"; then
    if in_ci; then fail "the locale $lang is missing (scripts/setup.sh makes it)"; fi
    echo "console text: $lang is missing, its code page is not tried (scripts/setup.sh makes it)"
    continue
  fi
  case $lang in
    en_US.UTF-8) redirected_path "$lang" 'C:\café＼한¥' 'C:\\caf\351??\245' ;;
    ko_KR.UTF-8) redirected_path "$lang" 'C:\한₩é' 'C:\\\307\321??' ;;
  esac
done
redirected_path ja_JP.UTF-8 'C:\絵¥é' 'C:\\\212G??'
# UTF-8 lacks no character: every one comes out as it is, one beyond 16 bits too.
redirected_path ja_JP.UTF-8 'C:\café＼한¥😀' 'C:\\café＼한¥😀' "$probe_utf8"
redirected_path C.UTF-8 'C:\絵é' 'C:\\絵é' "$probe_utf8"

# On a console: what the terminal shows, without wine's cursor movements, carriage
# returns and blanks (the console draws blanks by moving the cursor).
on_console() {
  local lang=$1 path=$2
  # script(1) runs its command with $SHELL, which may be any sh: the arguments go
  # through the environment, never quoted into the command.
  LANG=$lang RUN=$wine_run PROBE=$probe PROBE_PATH=$path \
    script -qec '"$RUN" "$PROBE" "$PROBE_PATH"' /dev/null </dev/null |
    sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' | tr -d '\r '
}
shows() {
  local what=$1 screen=$2 text=$3
  grep -qF -- "$text" <<<"$screen" || fail "$what does not show $text: $(head -c 400 <<<"$screen")"
}

screen=$(on_console C.UTF-8 'C:\café＼한¥')
shows "a console of code page 437" "$screen" 'フォルダC:\café＼한¥直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。'
shows "a console of code page 437" "$screen" 'a.png:pngファイルが壊れています。'
shows "a console of code page 437" "$screen" '終了しました。'

# A name's control characters are shown escaped on a console, as on a Linux terminal
# (a carriage return would forge the line, ESC [2J clear the screen, an OSC sequence
# retitle the window); redirected they stay the bytes they are.
evil='C:\evil'$'\x1b''[2J'$'\r''ok'$'\x1b'']0;title'$'\a''x'$'\xc2\x9b'
screen=$(on_console C.UTF-8 "$evil")
shows "a console, for a name with controls" "$screen" 'フォルダC:\evil\033[2J\rok\033]0;title\ax\302\233直下の'
LANG=C.UTF-8 "$wine_run" "$probe" "$evil" >"$work/out" 2>/dev/null </dev/null
grep -qF -- "$(printf 'C:\\evil\033[2J\rok')" "$work/out" || fail "a name with controls redirected: $(od -c "$work/out" | head -3)"

screen=$(on_console ja_JP.UTF-8 'C:\pictures')
shows "a console of code page 932" "$screen" 'フォルダC:\pictures直下の*.pngをLanternixでのαチャンネル透過用BMPに変換します。'
shows "a console of code page 932" "$screen" '終了しました。'

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "console text: as stored on files, readable on consoles of code pages 437 and 932"
