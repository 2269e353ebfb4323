#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 / Ubuntu.
# Only missing packages are installed; nothing happens when all are present.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-image-formats-plugins libgl-dev
    zlib1g-dev libdeflate-dev libwmf-dev
    fonts-wine fonts-nanum
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(
        libgtest-dev libgmock-dev libpng-dev libspng-dev libssl-dev
        clang libclang-rt-dev xvfb xauth binutils-mingw-w64-x86-64
    )
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
