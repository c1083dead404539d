#!/usr/bin/env bash
# Runs a test program on an emulated x86-64 processor without SSSE3 (qemu's user
# mode), so that the code the tool takes on such a processor is tested on any machine.
set -euo pipefail
if ! command -v qemu-x86_64 >/dev/null; then
  # Setup installs qemu-user, so in CI its absence is a failure; elsewhere the run is
  # skipped (77 tells ctest so).
  case "${CI:-}" in
    [Tt][Rr][Uu][Ee] | 1) echo "qemu-x86_64 is missing; scripts/setup.sh installs it" >&2; exit 1 ;;
    *) echo "skipped: qemu-x86_64 is not installed (scripts/setup.sh installs it)"; exit 77 ;;
  esac
fi
MASKPAIR_TEST_WITHOUT_SSSE3=1 exec qemu-x86_64 -cpu qemu64,-ssse3 "$@"
