#!/usr/bin/env bash
# Runs a test program on an emulated x86-64 processor without SSSE3 (qemu's user
# mode), so that the code the tool takes on such a processor is tested on any machine.
set -euo pipefail
# shellcheck source=requirement.sh
. "$(dirname "$0")/requirement.sh"
command -v qemu-x86_64 >/dev/null || missing "qemu-x86_64 is not installed (scripts/setup.sh installs it)"
MASKPAIR_TEST_WITHOUT_SSSE3=1 exec qemu-x86_64 -cpu qemu64,-ssse3 "$@"
