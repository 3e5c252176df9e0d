#!/usr/bin/env bash
# Checks that every input schema of the MCP tool catalogue is valid JSON Schema for Ajv, as
# draft-07 and as 2020-12, in strict mode. Installs the pinned Ajv the first time.
# Usage: tests/schema/run.sh <dump_catalogue program> [its arguments...]
#   tests/schema/run.sh build/linux/tests/schema/dump_catalogue
#   tests/schema/run.sh wine build/windows/tests/schema/dump_catalogue.exe
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ $# -lt 1 ]; then
  echo "usage: $0 <dump_catalogue program> [its arguments...]" >&2
  echo "0 passed, 1 failed"
  exit 2
fi
if [ ! -d "$here/node_modules" ]; then
  if ! (cd "$here" && npm ci --no-audit --no-fund) >&2; then
    echo "schema: npm ci failed in $here" >&2
    echo "0 passed, 1 failed"
    exit 1
  fi
fi
exec node "$here/check.js" "$@"
