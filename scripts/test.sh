#!/usr/bin/env bash
# Builds every target and runs every test: the Linux build, the sanitizer build, the Windows
# build under Wine, the schema check and the real MCP clients. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh || exit 1
scripts/build.sh linux windows sanitize || exit 1

jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
failed=0
run() {
  echo
  echo "== $*"
  "$@" || failed=1
}

run ctest --test-dir build/linux --output-on-failure -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

source scripts/wine-env.sh
wine_prepare
run ctest --test-dir build/windows --output-on-failure -j "$jobs"

run tests/e2e/run.sh
# The Linux cases again on the sanitizer build, which checks for leaks before every exit.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run python3 tests/e2e/run.py --sanitize
run tests/schema/run.sh build/linux/tests/schema/dump_catalogue
run tests/schema/run.sh wine build/windows/tests/schema/dump_catalogue.exe
run tests/mcp_clients/run.sh linux windows
wine_stop
run fuzz/build.sh 20

echo
if [ "$failed" -ne 0 ]; then
  echo "test.sh: some tests failed"
  exit 1
fi
echo "test.sh: every test passed"
