#!/usr/bin/env bash
# Configures and builds one or more of the project's builds: linux, windows, sanitize.
# Usage: scripts/build.sh [linux] [windows] [sanitize]   (no argument: all three)
set -euo pipefail
cd "$(dirname "$0")/.."

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(linux windows sanitize)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}

for target in "${targets[@]}"; do
  case "$target" in
    linux)
      cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null ;;
    windows)
      cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null ;;
    sanitize)
      cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELLAMORA_SANITIZE=ON -DVELLAMORA_BENCH=OFF >/dev/null ;;
    *)
      echo "build.sh: unknown build '$target' (linux, windows or sanitize)" >&2
      exit 2 ;;
  esac
  echo "== building $target"
  ninja -C "build/$target" -j "$jobs"
done
