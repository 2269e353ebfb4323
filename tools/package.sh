#!/usr/bin/env bash
# Builds the Debian package (pngbase64_VERSION-REVISION_amd64.deb in
# build/release), checks it with lintian (any error or warning fails) and
# hardening-check, installs it with apt, and runs what it installed: pngb64
# on a round trip and the window's --version. Run as root or with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/pngbase64_*.deb
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls build/release/pngbase64_*_amd64.deb)
echo "== $deb"
dpkg-deb --info "$deb" | sed -n 's/^ *\(Package\|Version\|Depends\):/  &/p'

echo "== lintian"
# Packaging checks a distribution's reviewer runs: policy, the manual pages,
# the changelog and copyright file, and the binaries' hardening.
lintian --fail-on error,warning --display-info "$deb"
echo "lintian: no error, no warning"

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "./$deb" >/dev/null

echo "== hardening-check"
# PIE, stack protector, fortified functions, read-only relocations and
# immediate binding, each required of the installed programs. CET's marking
# is not: the linker sets it only when every object carries it, and Debian
# 12's C library start files (Scrt1.o, crti.o, crtn.o) do not, so no program
# built there has it. Our own code is compiled with -fcf-protection all the
# same (cmake/DistributionFlags.cmake), ready for a C library that has it.
hardening-check --nocfprotection /usr/bin/pngb64 /usr/bin/PngBase64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 100000 /dev/urandom >"$work/any.bin"
/usr/bin/pngb64 encode "$work/any.bin" | /usr/bin/pngb64 decode --bytes -o "$work/back.bin"
cmp "$work/any.bin" "$work/back.bin"
man -w pngb64 >/dev/null
man -w PngBase64 >/dev/null
[[ -f /usr/share/bash-completion/completions/pngb64 ]]
QT_QPA_PLATFORM=offscreen /usr/bin/PngBase64 --version
echo "installed package: pngb64 round trip, manual pages, completion and window as expected"
