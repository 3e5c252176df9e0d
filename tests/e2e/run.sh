#!/usr/bin/env bash
# The end-to-end cases against both builds (the Windows one under Wine).
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/wine-env.sh
wine_prepare
python3 tests/e2e/run.py "$@"
code=$?
wine_stop
exit $code
