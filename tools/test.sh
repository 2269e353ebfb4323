#!/usr/bin/env bash
# Installs what is missing, builds the development configuration and runs
# every test: the Linux build, then the Windows cross-build under Wine, then
# the Windows installer, installed, run and uninstalled under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh --test
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev -j2
bash tools/test-windows.sh
bash tools/package-windows.sh
bash tools/test-windows-installer.sh
