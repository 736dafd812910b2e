#!/usr/bin/env bash
# Installs the Debian 12 packages Quillet needs that are not there yet. Sourced by run.sh and test.sh.
# Usage: deps.sh [run|test]
set -euo pipefail
mode=${1:-run}

pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev libgl-dev
      liblzo2-dev zlib1g-dev libzip-dev libpng-dev libjpeg62-turbo-dev)
if [ "$mode" = test ]; then
  # Test runner, fuzz replay and the outside tools that judge our output.
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
         python3 python3-lzo python3-pil
         netpbm
         pngquant gifsicle giflib-tools icoutils
         ffmpeg imagemagick pngcheck libjpeg-turbo-progs)
fi

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
