#!/usr/bin/env bash
# The main job: compresses the sample folder through the stand-in app, which the program
# starts by itself as it would start the desktop app. Extra words go to the program
# (for example --json or --dry-run).
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null || exit 1
scripts/build.sh linux >/dev/null || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r tests/samples "$work/Samples"
mkdir -p "$work/run"
python3 scripts/demo_scenario.py "$work/Samples" "$work/Compressed" "$work/scenario.json"

export XDG_RUNTIME_DIR="$work/run" USERNAME=demo
export VELLAMORA_APP="$PWD/build/linux/tests/fake_app/fake_app"
export VELLAMORA_FAKE_APP_SCENARIO="$work/scenario.json"
echo "\$ vellamora $work/Samples --output=$work/Compressed/ $*" >&2
build/linux/vellamora "$work/Samples" --output="$work/Compressed/" "$@"
