#!/usr/bin/env bash
# Real MCP clients against both builds (the Windows one under Wine). Installs the pinned clients
# from the npm registry the first time.
# Usage: tests/mcp_clients/run.sh [linux] [windows]   (default both)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(linux windows)
if [ ! -d "$here/node_modules" ]; then
  if ! (cd "$here" && npm ci --no-audit --no-fund) >&2; then
    echo "mcp clients: npm ci failed in $here" >&2
    echo "0 passed, 1 failed"
    exit 1
  fi
fi
code=0
for build in "${builds[@]}"; do
  node "$here/check.mjs" "$build" || code=1
done
exit $code
