#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 / Ubuntu.
# Only missing packages are installed; nothing happens when all are present.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    # dpkg-buildflags: the release build takes the distribution's flags.
    dpkg-dev
    qt6-base-dev qt6-svg-dev qt6-image-formats-plugins libgl-dev
    zlib1g-dev libdeflate-dev libisal-dev libwmf-dev libxcb1-dev
    fonts-wine fonts-nanum
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(
        libgtest-dev libgmock-dev libpng-dev
        # Unicode's own data, for the text field's conformance tests.
        unicode-data
        clang libclang-rt-dev clang-format clang-tidy xvfb xauth
        desktop-file-utils appstream file
        # The Debian package's checks (tools/package.sh): lintian, and
        # hardening-check from devscripts.
        lintian devscripts
        # The Windows cross-build of the core and pngb64, tested under Wine.
        g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest wine wine64
        # The Windows installer (wixl; msiinfo to read it) and the end-to-end
        # tests that drive real windows and the X clipboard, capture them
        # (ImageMagick's import) and measure them (xwininfo).
        wixl msitools xdotool xclip imagemagick x11-utils
    )
fi
if [[ "${1:-}" == "--test" || "${1:-}" == "--bench" ]]; then
    # References the benchmarks compare with; building works without them.
    packages+=(libpng-dev libspng-dev libssl-dev)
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
