# Sourced by the script tests: a scratch folder removed at exit, and fail,
# which counts a failure; finish reports them as the exit code.
set -uo pipefail
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
  [ "$failures" -eq 0 ] && echo "all passed"
  exit "$failures"
}
