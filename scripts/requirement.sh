# Sourced by the test scripts: what a missing program or locale means. Setup installs
# and makes everything the tests use, so in CI its absence is a failure; elsewhere the
# test is skipped, and 77 tells CTest so.
#   missing "valgrind is not installed (scripts/setup.sh installs it)"

# CI=true (in any case) or CI=1, as CI services and .ci/run set it, as the test
# programs read it too.
in_ci() {
  case "${CI:-}" in
    [Tt][Rr][Uu][Ee] | 1) return 0 ;;
    *) return 1 ;;
  esac
}

missing() {
  if in_ci; then
    echo "FAILED: $1" >&2
    exit 1
  fi
  echo "skipped: $1"
  exit 77
}
