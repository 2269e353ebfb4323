#!/usr/bin/env bash
# Tests the Windows installer (tools/package-windows.sh) under Wine, in a
# fresh prefix of its own on a private Xvfb, both removed at the end:
#   - an older version is installed first, and the package replaces it;
#   - the older one is then refused (no downgrade);
#   - the files under Program Files, the Start-menu shortcut and the
#     registrations for "Open with" are where they belong, and the picture
#     types' default programs are left as they were;
#   - the installed window opens a picture the way "Open with" starts it,
#     shows no error and closes; the installed pngb64.exe encodes the
#     picture as base64 does;
#   - uninstalling removes the files, the shortcut and every registry key.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
for tool in wine winepath wineserver Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool not found: tools/install-deps.sh --test installs it"; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw/CMakeCache.txt 2>/dev/null || true)
msi="build/mingw/PngBase64-$version-x64.msi"
[[ -n "$version" && -f "$msi" ]] || { echo "no installer in build/mingw: run tools/package-windows.sh first"; exit 1; }

# winemenubuilder would copy the Start-menu shortcut into this machine's own
# desktop menus; the prefix stays to itself.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# English messages from reg.exe, which the registry helpers read.
export LC_ALL=C.UTF-8
export WINEPREFIX="$PWD/build/wine-installer"
work=$(mktemp -d)
display_file="$work/display"
xvfb_pid="" window_pid=""
clean_up() {
    [[ -n "$window_pid" ]] && kill "$window_pid" 2>/dev/null
    wineserver -k 2>/dev/null || true # this prefix's server only
    [[ -n "$xvfb_pid" ]] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
    rm -rf "$WINEPREFIX" "$work"
}
trap clean_up EXIT
fail() { echo "FAILED: $*"; exit 1; }
# A step that fails without its own message still says which it was.
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND"' ERR

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do # Xvfb writes the number once it accepts clients
    [[ -s "$display_file" ]] && break
    sleep 0.1
done
[[ -s "$display_file" ]] || fail "Xvfb did not start"
display=$(head -n1 "$display_file")
export DISPLAY=":$display"

rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
echo "== fresh Wine prefix ready after $((SECONDS - started)) s"

# ---- Registry helpers ---------------------------------------------------------
# Every query reads the 64-bit view, where a 64-bit package writes. One
# reg.exe takes most of a second under Wine, so a key is listed once with
# its subkeys and the values are looked up in the listing.
classes='HKEY_LOCAL_MACHINE\Software\Classes'
# KEY and its subkeys as reg.exe lists them; empty when KEY is absent (then
# reg.exe says so on standard output). A query that failed otherwise (Wine
# lost its connection now and then, see tools/test-windows.sh) is tried again.
reg_tree() {
    local out
    for _ in 1 2 3; do
        if out=$(wine reg query "$1" /s /reg:64 2>/dev/null); then
            tr -d '\r' <<<"$out"
            return 0
        fi
        grep -q 'Unable to find' <<<"$out" && return 0
    done
    echo "reg.exe could not read $1"
}
# The data of value NAME ("" for the default value) of the key KEY (its full
# name, HKEY_LOCAL_MACHINE\...) in LISTING; status 1 when absent. reg.exe
# lists each value as "    NAME    TYPE    DATA" and an unset default value
# as "(value not set)".
tree_value() { # LISTING KEY NAME
    awk -v key="$2" -v name="${3:-(Default)}" '
        /^HKEY/ { here = (tolower($0) == tolower(key)); next }
        here && index($0, "    " name "    ") == 1 {
            data = substr($0, length(name) + 9)
            sub(/^REG_[A-Z_]+/, "", data)
            sub(/^    /, "", data)
            if (name == "(Default)" && data == "(value not set)") exit
            print data; found = 1; exit
        }
        END { exit !found }' <<<"$1"
}
# The installed products named PngBase64, one "DisplayVersion" line each.
installed_versions() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:64 2>/dev/null |
        tr -d '\r' | awk '/^HKEY/ { name = ""; version = "" }
            /^ +DisplayName / { name = $NF } /^ +DisplayVersion / { version = $NF }
            name == "PngBase64" && version != "" { print version; name = "" }'
}
windows_variable() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }

types=(.png .bmp .ico .tif .tiff .wmf .emf)
# The default program of TYPE ("none" when it has none) and whether its
# OpenWithProgids names ours, from one listing of the type's key.
type_state() {
    local tree
    tree=$(reg_tree "$classes\\$1")
    printf 'default %s, ' "$(tree_value "$tree" "$classes\\$1" "" || echo none)"
    if tree_value "$tree" "$classes\\$1\\OpenWithProgids" PngBase64.Picture >/dev/null; then
        echo "open with PngBase64.Picture"
    else
        echo "no PngBase64.Picture"
    fi
}
# A fresh prefix has no default program for these types; each gets one here,
# as on a used machine, for the package to leave alone both ways.
{
    echo 'Windows Registry Editor Version 5.00'
    for type in "${types[@]}"; do
        printf '\r\n[%s\\%s]\r\n@="OtherViewer%s"\r\n' "$classes" "$type" "$type"
    done
} >"$work/defaults.reg"
wine reg import "$(winepath -w "$work/defaults.reg")" /reg:64 >/dev/null 2>&1 ||
    fail "could not give the picture types default programs"
for type in "${types[@]}"; do
    state=$(type_state "$type")
    [[ "$state" == "default OtherViewer$type, no PngBase64.Picture" ]] || fail "$type before installing: $state"
done

echo "== install an older version, then this one over it"
bash tools/package-windows.sh --version 0.0.1 --output "$work/old.msi" >/dev/null
wine msiexec /i "$work/old.msi" /qn || fail "the older version did not install"
[[ "$(installed_versions)" == "0.0.1" ]] || fail "the older version is not registered"
wine msiexec /i "$msi" /qn || fail "$msi did not install"
[[ "$(installed_versions)" == "$version" ]] || fail "installed versions: $(installed_versions | xargs), not $version alone"
if wine msiexec /i "$work/old.msi" /qn; then fail "the older version was installed over $version"; fi
[[ "$(installed_versions)" == "$version" ]] || fail "refusing the older version changed what is installed"
echo "$version replaced 0.0.1; 0.0.1 refused over $version"

echo "== files"
folder='C:\Program Files\PngBase64'
folder_unix=$(winepath -u "$folder")
for file in PngBase64.exe pngb64.exe LICENSE.txt; do
    [[ -f "$folder_unix/$file" ]] || fail "$folder\\$file missing"
done
cmp -s LICENSE "$folder_unix/LICENSE.txt" || fail "LICENSE.txt differs from LICENSE"
echo "$folder: PngBase64.exe pngb64.exe LICENSE.txt"

echo "== Start-menu shortcut"
# A per-machine package puts it in the all-users Start menu (ProgramData);
# Wine 8's installer resolves ProgramMenuFolder to the user's own Start menu
# even then. Either is accepted; exactly one must hold it.
shortcuts=()
for base in "$(windows_variable ProgramData)" "$(windows_variable APPDATA)"; do
    lnk="$base\\Microsoft\\Windows\\Start Menu\\Programs\\PngBase64.lnk"
    [[ -f "$(winepath -u "$lnk")" ]] && shortcuts+=("$lnk")
done
[[ ${#shortcuts[@]} -eq 1 ]] || fail "${#shortcuts[@]} Start-menu shortcuts named PngBase64.lnk, not one"
shortcut_windows=${shortcuts[0]}
shortcut=$(winepath -u "$shortcut_windows")
# A shell link keeps its target's path as text; the installed window it must be.
strings -a "$shortcut" | grep -qiF 'Program Files\PngBase64\PngBase64.exe' ||
    strings -a -el "$shortcut" | grep -qiF 'Program Files\PngBase64\PngBase64.exe' ||
    fail "the shortcut does not point at $folder\\PngBase64.exe"
echo "$shortcut_windows -> $folder\\PngBase64.exe"

echo "== registry"
command="\"$folder\\PngBase64.exe\" \"%1\""
expect_value() { # LISTING KEY NAME EXPECTED
    local got
    got=$(tree_value "$1" "$2" "$3") || fail "$2 ${3:-(Default)} missing"
    [[ "$got" == "$4" ]] || fail "$2 ${3:-(Default)} is '$got', not '$4'"
}
application="$classes\\Applications\\PngBase64.exe"
tree=$(reg_tree "$application")
expect_value "$tree" "$application" FriendlyAppName PngBase64
expect_value "$tree" "$application\\shell\\open\\command" "" "$command"
for type in "${types[@]}"; do
    expect_value "$tree" "$application\\SupportedTypes" "$type" ""
done
progid="$classes\\PngBase64.Picture"
tree=$(reg_tree "$progid")
expect_value "$tree" "$progid\\shell\\open\\command" "" "$command"
expect_value "$tree" "$progid\\DefaultIcon" "" "$folder\\PngBase64.exe,0"
for type in "${types[@]}"; do
    state=$(type_state "$type")
    [[ "$state" == "default OtherViewer$type, open with PngBase64.Picture" ]] || fail "$type installed: $state"
done
echo "Applications\\PngBase64.exe with its SupportedTypes, PngBase64.Picture, and"
echo "PngBase64.Picture in the OpenWithProgids of ${types[*]}, whose defaults stay"

echo "== the installed window opens a picture"
picture="$work/small.png"
cp tests/data/graphics/small.png "$picture"
picture_windows=$(winepath -w "$picture")
# As "Open with" starts it: the program of the registered command, the
# picture as its argument.
program=$(sed -E 's/^"([^"]+)".*/\1/' <<<"$command")
wine "$program" "$picture_windows" &
window_pid=$!
caption='PNG Image Base64 Encoder / Decoder'
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^$caption" | head -n1) ||
    fail "no window named '$caption...' appeared"
echo "window $window: $(xdotool getwindowname "$window")"
# An error (a picture it could not read) shows a message box titled after
# the program ("Pngbase64") once the window has handled the file.
sleep 2
if xdotool search --onlyvisible --name '^Pngbase64$' >/dev/null; then
    fail "the window reported an error on $(basename "$picture")"
fi
kill -0 "$window_pid" 2>/dev/null || fail "the window's program ended by itself"
# Closed as a user closes it: Alt+F4 on the focused window (no window
# manager runs, so the focus is set directly).
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 300); do
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$window_pid" 2>/dev/null && fail "the window did not close on Alt+F4"
wait "$window_pid" || fail "the window's program ended with status $?"
window_pid=""
echo "opened $(basename "$picture") without an error, closed on Alt+F4, status 0"

echo "== the installed pngb64.exe"
encoded=$(wine "$folder\\pngb64.exe" encode "$picture_windows") || fail "pngb64.exe encode failed"
[[ "$encoded" == "$(base64 -w0 "$picture")" ]] || fail "pngb64.exe encode differs from base64 -w0"
echo "pngb64.exe encode $(basename "$picture") = base64 -w0"

echo "== uninstall"
wine msiexec /x "$msi" /qn || fail "$msi did not uninstall"
[[ ! -e "$folder_unix" ]] || fail "$folder is still there"
[[ ! -e "$shortcut" ]] || fail "the Start-menu shortcut is still there"
for key in "$classes\\Applications\\PngBase64.exe" "$classes\\PngBase64.Picture" \
    'HKEY_LOCAL_MACHINE\Software\PngBase64'; do
    [[ -z "$(reg_tree "$key")" ]] || fail "$key is still there"
done
for type in "${types[@]}"; do
    state=$(type_state "$type")
    [[ "$state" == "default OtherViewer$type, no PngBase64.Picture" ]] || fail "$type uninstalled: $state"
done
[[ -z "$(installed_versions)" ]] || fail "still registered as installed: $(installed_versions | xargs)"
echo "files, shortcut, registry keys and the product's entry removed"

echo "installer test passed in $((SECONDS - started)) s"
