#!/usr/bin/env bash
# How long another X client waits for the text that "ClipBoard copy" puts on
# the clipboard, next to the same text passed between two xclip processes,
# on a private Xvfb display with openbox running. Not part of the tests.
#
#   tools/clipboard-timing.sh [PngBase64 binary] [picture MB] [runs]
#
# The window encodes a noise PNG of about <picture MB> MB given on its
# command line (50 MB: a text of 67 million characters), the script clicks
# "ClipBoard copy" with xdotool and times `xclip -o` until the last byte.
# Needs Xvfb, openbox, xclip, xdotool and python3.
set -euo pipefail
app=${1:-build/dev/app/PngBase64}
megabytes=${2:-50}
runs=${3:-3}
display=:${CLIPBOARD_TIMING_DISPLAY:-97}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

python3 - "$work/noise.png" "$megabytes" <<'PY'
import os, struct, sys, zlib
path, megabytes = sys.argv[1], float(sys.argv[2])
side = int((megabytes * 1e6 / 4) ** 0.5)
row = side * 4
raw = bytearray()
noise = os.urandom(row * side)
for y in range(side):
    raw += b"\0" + noise[y * row:(y + 1) * row]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)))
    f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 1)))
    f.write(chunk(b"IEND", b""))
PY
base64 -w0 "$work/noise.png" > "$work/text"
chars=$(stat -c %s "$work/text")

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# Seconds until `xclip -o` has read the whole clipboard text; checks its length.
timed_read() {
    local start end got
    start=$(date +%s.%N)
    got=$(xclip -o -selection clipboard | wc -c)
    end=$(date +%s.%N)
    [ "$got" = "$chars" ] || { echo "read $got of $chars characters" >&2; exit 1; }
    echo "$end - $start" | bc
}

wait_for_owner_class() { # until `xclip -o -t TARGETS` lists $1
    for _ in $(seq 600); do
        xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q "$1" && return 0
        sleep 0.1
    done
    echo "the clipboard never offered $1" >&2
    exit 1
}

"$app" "$work/noise.png" >/dev/null 2>&1 &
app_pid=$!
pids+=("$app_pid")
window=""
for _ in $(seq 300); do
    window=$(xdotool search --pid "$app_pid" --onlyvisible --name "PNG Image" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 2 # the encode of the file on start

printf "text: %d characters; times in seconds\n" "$chars"
printf "%4s %10s %10s %7s\n" run xclip ours ratio
for run in $(seq "$runs"); do
    # Two other clients: xclip serves, xclip reads.
    xclip -i -selection clipboard -loops 1 < "$work/text" &
    server=$!
    wait_for_owner_class STRING
    reference=$(timed_read)
    wait "$server" 2>/dev/null || true

    # "ClipBoard copy" at its place in the window (client coordinates at 100 %).
    xdotool mousemove --window "$window" 531 212 click 1
    wait_for_owner_class SAVE_TARGETS # only Qt offers it
    ours=$(timed_read)
    printf "%4d %10.3f %10.3f %7.2f\n" "$run" "$reference" "$ours" "$(echo "$ours / $reference" | bc -l)"
done
