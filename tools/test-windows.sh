#!/usr/bin/env bash
# Cross-builds the core, pngb64 and the window (PngBase64.exe) for Windows
# with MinGW-w64, runs the tests under Wine (the window's on Xvfb), and puts
# pngb64.exe through a round trip.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wine}"
cmake --preset mingw >/dev/null
cmake --build --preset mingw
# The prefix is made, and its background programs done, before the tests
# start two at a time. A test run still lost its Wine connection now and
# then at once ("wine client error:0: recvmsg: Connection reset by peer"),
# a different test each time, each passing on its own: a test that fails
# is run once more, so only a failure that holds fails the run.
# The window's tests (tests/win32) make real windows, which Wine puts on an
# X display: a private Xvfb on a free display number (-displayfd picks one,
# so runs beside other X servers never collide), stopped when the tests end.
if ! command -v Xvfb >/dev/null; then
    echo "Xvfb not found: tools/install-deps.sh --test installs it"; exit 1
fi
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
stop_xvfb() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"; }
trap stop_xvfb EXIT
for _ in $(seq 100); do # Xvfb writes the number once it accepts clients
    [[ -s "$display_file" ]] && break
    sleep 0.1
done
[[ -s "$display_file" ]] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
tools/wine-prefix.sh "$WINEPREFIX"
ctest --preset mingw -j2 --repeat until-pass:2

# The window's geometry and font at 144 and 192 dpi, each in a prefix of
# its own (copied once from the one above, LogPixels changed), the test told
# which DPI to expect.
for dpi in 144 192; do
    echo "== The window at $dpi dpi"
    PNGB64_WINE_TEMPLATE="$WINEPREFIX" tools/wine-prefix.sh "$WINEPREFIX-$dpi" "$dpi"
    WINEPREFIX="$WINEPREFIX-$dpi" PNGB64_EXPECTED_DPI=$dpi \
        wine build/mingw/tests/win32/Win32Window_test.exe \
        --gtest_filter='Win32WindowAtSystemDpi.*' --gtest_brief=1
done

echo "== The window as a user drives it"
tools/windows-end-to-end.sh
stop_xvfb
trap - EXIT

echo "== pngb64.exe round trip under Wine"
exe=build/mingw/cli/pngb64.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name="$work/그림 1.png" # a name outside the ANSI code page, with a blank
cp tests/data/graphics/small.png "$name"
wine "$exe" encode "$name" >"$work/text.txt"
# One line ended by a lone LF: standard output is binary, no CR is added.
if tr -d '\n' <"$work/text.txt" | grep -q $'\r'; then
    echo "pngb64.exe wrote a CR"; exit 1
fi
wine "$exe" decode --raw "$work/text.txt" -o "$work/back raw.png"
cmp "$name" "$work/back raw.png"
wine "$exe" decode "$work/text.txt" -o "$work/back.png"
wine "$exe" info "$work/back.png" >/dev/null
if wine "$exe" decode "$work/missing.txt" -o "$work/x.png" 2>"$work/err.txt"; then
    echo "a missing input was not refused"; exit 1
fi
grep -q "^pngb64: cannot open '.*missing.txt': " "$work/err.txt"
echo "pngb64.exe: round trip, Unicode names and errors as expected"

echo "== Windows programs: ASLR, DEP, no delay-loaded imports"
# Each executable's PE header: DllCharacteristics with DYNAMIC_BASE,
# HIGH_ENTROPY_VA and NX_COMPAT, relocations for the loader to move it,
# and an empty delay-import table (every import resolved at start-up).
pe_ok=0
while IFS= read -r exe; do
    header=$(x86_64-w64-mingw32-objdump -p "$exe")
    for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
        if ! grep -qx "[[:space:]]*$flag" <<<"$header"; then
            echo "$exe: DllCharacteristics lack $flag"; exit 1
        fi
    done
    if grep -q '^Entry 5 0000000000000000 00000000 Base Relocation Directory' <<<"$header"; then
        echo "$exe: no relocations, the loader cannot move it"; exit 1
    fi
    if ! grep -q '^Entry d 0000000000000000 00000000 Delay Import Directory' <<<"$header"; then
        echo "$exe: has delay-loaded imports"; exit 1
    fi
    echo "$exe: DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT, relocatable, no delay-loaded imports"
    pe_ok=$((pe_ok + 1))
done < <(find build/mingw -path '*/CMakeFiles' -prune -o -type f \( -name pngb64.exe -o -name PngBase64.exe \) -print)
[[ $pe_ok -gt 0 ]] || { echo "no Windows program to check"; exit 1; }
