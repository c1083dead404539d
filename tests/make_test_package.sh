#!/usr/bin/env bash
# Makes the Debian package that the packaging tests of one test run look at, once
# for all of them:
#   make_test_package.sh FOLDER CPackConfig.cmake
set -euo pipefail
out=$1
config=$2
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../scripts/requirement.sh
. "$root/scripts/requirement.sh"
# cpack takes the package's dependencies from dpkg-shlibdeps.
command -v dpkg-shlibdeps >/dev/null || missing "dpkg-shlibdeps is not installed (scripts/setup.sh installs it)"
rm -rf "$out"
mkdir -p "$out"
if ! log=$(cpack -G DEB --config "$config" -B "$out" 2>&1); then
  echo "$log" >&2
  exit 1
fi
ls "$out"/*.deb
