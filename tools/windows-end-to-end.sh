#!/usr/bin/env bash
# The Windows window as a user meets it, under Wine on the X display in
# DISPLAY (tools/test-windows.sh starts Xvfb and makes the prefix): the real
# PngBase64.exe started with a picture, its pixels read from the screen,
# its buttons clicked and its field typed into with xdotool, the clipboard
# read and written with xclip. No window manager: Wine gives the X window
# the client area and names it by the caption.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wine}"
exe=build/mingw/win32/PngBase64.exe
picture=tests/data/graphics/small.png
work=$(mktemp -d)
program=
offer=
cleanup() {
    [[ -n "$program" ]] && kill "$program" 2>/dev/null || true
    [[ -n "$offer" ]] && kill "$offer" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "windows-end-to-end: $*" >&2; exit 1; }

# The window's layout at 96 dpi, in client pixels (win32/MainWindow.cpp).
encoderBox=(9 34)       # Panel4 (8, 8) + Panel9 (0, 25) + the bevel (1, 1)
decoderBox=(194 34)     # Panel5 (193, 8) + Panel7 (0, 25) + the bevel
clipboardCopy=(531 212) # Button1's middle: Panel2 (0, 194) + (487, 6) + (89, 25) / 2
decoderButton=(267 250) # Button3's middle: Panel3 (0, 232) + (183, 6) + (169, 25) / 2
field=(284 212)         # Edit1's middle: Panel2 + (88, 8) + (393, 21) / 2

# The window's pixels at x, y, width x height, as "RRGGBB" words.
pixels() {
    import -window "$window" "$work/shot.png"
    convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -depth 8 rgb:- | od -An -v -tx1 |
        tr -d ' \n' | fold -w6 | tr '\n' ' '
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# Runs the command given until it succeeds, `tries` times (20 s unless told).
waitFor() {
    for _ in $(seq "${tries:-200}"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
clipboardIs() { cmp -s "$1" <(xclip -o -selection clipboard 2>/dev/null); }
# Offers file $1 on the X clipboard from an xclip that ends once another
# program takes the clipboard, then pastes it into the field with Ctrl+V.
# The program reads the clipboard as it handles the key, before any click
# that follows.
pasteIntoField() {
    xclip -quiet -i -selection clipboard <"$1" >/dev/null 2>&1 &
    offer=$!
    waitFor clipboardIs "$1" || fail "xclip did not take the clipboard"
    xdotool windowfocus --sync "$window"
    click "${field[@]}"
    xdotool key ctrl+a ctrl+v
}
offerTaken() { ! kill -0 "$offer" 2>/dev/null; }

echo "== PngBase64.exe $picture"
wine "$exe" "$picture" &
program=$!
# The first visible X window named by `pattern`, in $found. Windows come
# and go while xdotool looks (Wine's own helper windows): its errors about
# them are only a reason to look again.
findWindow() {
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
    [[ -n "$found" ]]
}
gone() { ! findWindow "$1"; }

tries=600 waitFor findWindow '^PNG Image Base64 Encoder / Decoder ' || fail "no window appeared"
window=$found
[[ "$(xdotool getwindowname "$window")" == \
    "PNG Image Base64 Encoder / Decoder (https://github.com/pngbase64/pngbase64)" ]] ||
    fail "caption: $(xdotool getwindowname "$window")"
geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ "$geometry" == 584x268 ]] || fail "client area $geometry, not 584x268"
echo "caption and client area 584x268"

# The picture laid over white, as ImageMagick reads the file, at the encoder
# box's top-left pixel; white just past it.
expected=$(convert "$picture" -background white -alpha remove -alpha off -depth 8 rgb:- |
    od -An -v -tx1 | tr -d ' \n' | fold -w6 | tr '\n' ' ')
encoderAt() { [[ "$(pixels "${encoderBox[@]}" 3 2)" == "$expected" ]]; }
waitFor encoderAt || fail "encoder box: $(pixels "${encoderBox[@]}" 3 2), not $expected"
[[ "$(pixels $((encoderBox[0] + 3)) "${encoderBox[1]}" 1 1)" == ffffff ]] ||
    fail "no white past the picture"
echo "the picture at the encoder box's top-left: $expected"

base64 -w0 "$picture" >"$work/base64.txt"
click "${clipboardCopy[@]}"
waitFor clipboardIs "$work/base64.txt" || fail "ClipBoard copy: $(xclip -o -selection clipboard | head -c 80)"
echo "ClipBoard copy: the file's Base64"

[[ "$(pixels "${decoderBox[@]}" 3 2)" == "ffffff ffffff ffffff ffffff ffffff ffffff" ]] ||
    fail "the decoder box shows something before decoding"
click "${decoderButton[@]}"
decoderAt() { [[ "$(pixels "${decoderBox[@]}" 3 2)" == "$expected" ]]; }
waitFor decoderAt || fail "decoder box: $(pixels "${decoderBox[@]}" 3 2)"
echo "the decoder button shows the picture in the decoder box"

# A text that is no PNG: the message box, titled by the program's name
# with the rest lower case.
printf 'SGVsbG8sIHdvcmxkIQ==' >"$work/hello.txt"
pasteIntoField "$work/hello.txt"
click "${decoderButton[@]}"
waitFor findWindow '^Pngbase64$' || fail "no message box titled Pngbase64"
xdotool windowfocus --sync "$found" key Return
waitFor gone '^Pngbase64$' || fail "the message box stayed"
echo "a text that is no PNG: the message box Pngbase64"

# Ten million characters through the X clipboard, the field and back.
head -c 7500000 /dev/urandom | base64 -w0 >"$work/long.txt"
[[ $(stat -c %s "$work/long.txt") -eq 10000000 ]] || fail "the long text is not 10^7 characters"
pasteIntoField "$work/long.txt"
click "${clipboardCopy[@]}"
waitFor offerTaken || fail "ClipBoard copy did not take the X clipboard"
waitFor clipboardIs "$work/long.txt" ||
    fail "10^7 characters came back as $(xclip -o -selection clipboard | wc -c) bytes, not equal"
echo "10^7 characters pasted into the field and copied back whole"

xdotool windowfocus --sync "$window" key alt+F4
status=0
wait "$program" || status=$?
program=
[[ $status -eq 0 ]] || fail "PngBase64.exe ended with $status"
echo "closed with Alt+F4, exit status 0"
