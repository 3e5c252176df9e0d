#!/usr/bin/env bash
# Installs every Debian package the builds and tests need, on a fresh Debian 12 machine as root.
# Packages already installed are skipped; nothing is downloaded from anywhere but Debian's archive.
set -euo pipefail

packages=(
  cmake ninja-build g++ python3
  libasio-dev nlohmann-json3-dev googletest
  g++-mingw-w64-x86-64-posix wine wine64
  unicode-data
  # The fuzz targets: Debian's default clang (14) cannot build asio's coroutines with the
  # sanitizers.
  clang-16 libclang-rt-16-dev
)
# The schema check runs on Node.js; a machine that has it from elsewhere keeps it.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is installed"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run this script as root (or with sudo)" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" </dev/null
