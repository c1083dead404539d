#!/usr/bin/env bash
# Installs what is missing to build and test maskpair (Debian packages), and makes
# the Japanese locales the console tests use.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

sudo_cmd=()
# Without sudo a locale that is missing is named at the end, for root to make.
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then sudo_cmd=(sudo); fi

"$here/install-packages.sh" "$here/packages-run.txt" "$here/packages-test.txt"

# ja_JP.UTF-8 and a real Shift-JIS locale, for the console tests.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  "${sudo_cmd[@]}" localedef -f UTF-8 -i ja_JP ja_JP.UTF-8 || true
fi
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.sjis'; then
  "${sudo_cmd[@]}" localedef -f SHIFT_JIS -i ja_JP --no-warnings=ascii ja_JP.SJIS || true
fi
# Two more for the console text tests: a Japanese codeset that is neither Shift-JIS nor
# UTF-8, and one that holds no Japanese at all.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.eucjp'; then
  "${sudo_cmd[@]}" localedef -f EUC-JP -i ja_JP ja_JP.EUC-JP || true
fi
if ! locale -a 2>/dev/null | grep -qix 'en_US.iso88591'; then
  "${sudo_cmd[@]}" localedef -f ISO-8859-1 -i en_US en_US.ISO-8859-1 || true
fi
# Wine takes its ANSI code page from the locale: the Windows tests run the tool under
# code pages 1252, 949 and 936 too, besides 932.
for locale in en_US ko_KR zh_CN; do
  if ! locale -a 2>/dev/null | grep -qix "$locale.utf8"; then
    "${sudo_cmd[@]}" localedef -f UTF-8 -i "$locale" "$locale.UTF-8" || true
  fi
done

for locale in ja_JP.utf8 ja_JP.sjis ja_JP.eucjp en_US.iso88591 en_US.utf8 ko_KR.utf8 zh_CN.utf8; do
  if ! locale -a 2>/dev/null | grep -qix "$locale"; then
    echo "scripts/setup.sh: the locale $locale could not be made; as root: localedef (see this script)" >&2
  fi
done
