#!/usr/bin/env bash
# Builds the Windows installer, build/mingw/PngBase64-VERSION-x64.msi: the
# mingw preset's two programs (built here if needed), stripped of their
# debugging information, and the licence, put together by wixl from
# packaging/windows/PngBase64.wxs. VERSION is CMake's project version.
#   tools/package-windows.sh [--version V --output FILE]
# --version and --output make the same package under another version, which
# the installer's test uses to check that a newer version replaces an older.
set -euo pipefail
cd "$(dirname "$0")/.."
version="" msi=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --version) version=$2; shift 2 ;;
    --output) msi=$2; shift 2 ;;
    *) echo "usage: tools/package-windows.sh [--version V --output FILE]"; exit 2 ;;
    esac
done
for tool in wixl x86_64-w64-mingw32-strip; do
    command -v "$tool" >/dev/null || { echo "$tool not found: tools/install-deps.sh --test installs it"; exit 1; }
done
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target pngb64_win32_program pngb64
if [[ -z "$version" ]]; then
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw/CMakeCache.txt)
    [[ -n "$version" ]] || { echo "no project version in build/mingw/CMakeCache.txt"; exit 1; }
fi
msi=${msi:-build/mingw/PngBase64-$version-x64.msi}

# The installed programs carry no debugging information; the build's own
# copies keep theirs for the tests and debuggers. wixl looks sources up
# relative to the current folder only, so the stage is inside the tree.
stage=$(mktemp -d build/mingw/msi-stage.XXXXXX)
trap 'rm -rf "$stage"' EXIT
x86_64-w64-mingw32-strip -o "$stage/PngBase64.exe" build/mingw/win32/PngBase64.exe
x86_64-w64-mingw32-strip -o "$stage/pngb64.exe" build/mingw/cli/pngb64.exe

rm -f "$msi"
wixl --arch x64 -o "$msi" \
    -D Version="$version" \
    -D WindowProgram="$stage/PngBase64.exe" \
    -D CommandLineProgram="$stage/pngb64.exe" \
    -D Licence=LICENSE \
    -D Icon=resources/pngbase64.ico \
    packaging/windows/PngBase64.wxs
echo "$msi: $(stat -c %s "$msi") bytes"
