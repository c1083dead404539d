# Sourced by the test scripts: what a missing program or locale means. Setup installs
# and makes everything the tests use, so in CI its absence is a failure; elsewhere the
# test is skipped, and 77 tells CTest so.
#   missing "valgrind is not installed (scripts/setup.sh installs it)"
missing() {
  case "${CI:-}" in
    [Tt][Rr][Uu][Ee] | 1) echo "FAILED: $1" >&2; exit 1 ;;
    *) echo "skipped: $1"; exit 77 ;;
  esac
}
