#!/usr/bin/env bash
# Compiles the Windows resource script with the MinGW resource compiler, so a
# broken script shows up on Linux too. Exits 77 (skipped) without the tool.
# Usage: check-rc.sh <output.res>
set -euo pipefail
cd "$(dirname "$0")"
windres=$(command -v x86_64-w64-mingw32-windres || true)
if [[ -z "$windres" ]]; then
    echo "x86_64-w64-mingw32-windres not found (binutils-mingw-w64-x86-64); skipped"
    exit 77
fi
# The host preprocessor will do: the script includes no Windows headers.
"$windres" --preprocessor=cpp -i PngBase64.rc -O coff -o "$1"
# The compiled resources must hold the icon, the manifest and the version.
for needle in MAINICON Microsoft.Windows.Common-Controls asInvoker 040904E4; do
    if ! LC_ALL=C grep -a -q "$needle" "$1" && ! iconv -f UTF-16LE -t UTF-8 "$1" 2>/dev/null | grep -a -q "$needle"; then
        echo "compiled resources lack $needle"
        exit 1
    fi
done
echo "resources compile: $1"
