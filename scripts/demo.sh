#!/usr/bin/env bash
# The main job: builds the Linux program and runs it. Until the compress road is built this
# shows the help text.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh linux >/dev/null
build/linux/vellamora "$@"
