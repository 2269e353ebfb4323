#!/usr/bin/env bash
# How long a long text takes through the X clipboard in the window, both
# ways, next to the same text passed between two xclip processes, on a
# private Xvfb display with openbox running. Not part of the tests.
#
#   tools/clipboard-timing.sh [PngBase64 binary] [picture MB] [runs]
#
# The window encodes a noise PNG of about <picture MB> MB given on its
# command line (50 MB: a text of 67 million characters). Each run times:
# - xclip: `xclip -i` serving the text, `xclip -o` reading it;
# - paste: `xclip -i` serving it, from Ctrl+V in the field until the window
#   has taken it (a click on "ClipBoard copy" queued behind the key makes
#   the window the clipboard's owner once the paste is done);
# - copy: from the click on "ClipBoard copy" until `xclip -o` has read the
#   last byte, which must equal the text (so the paste arrived whole).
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

now() { date +%s.%N; }

# Reads the clipboard into $work/out; fails unless it is the text.
read_whole() {
    xclip -o -selection clipboard > "$work/out"
    cmp -s "$work/out" "$work/text" || { echo "read $(stat -c %s "$work/out") of $chars characters, or other ones" >&2; exit 1; }
}

# xclip serving one request answers no other meanwhile: a bounded wait.
owner_offers() { timeout 5 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q "$1"; }

wait_for_owner_class() { # until `xclip -o -t TARGETS` lists $1
    for _ in $(seq 3000); do
        owner_offers "$1" && return 0
        sleep 0.01
    done
    echo "the clipboard never offered $1" >&2
    exit 1
}

# The clipboard's owner window, and waiting for another one, asked of the
# server directly (a TARGETS request would wait on a busy owner).
cat > "$work/owner.py" <<'PY'
import ctypes, sys, time
xcb = ctypes.CDLL("libxcb.so.1")
xcb.xcb_connect.restype = ctypes.c_void_p
xcb.xcb_intern_atom.restype = ctypes.c_uint32
xcb.xcb_intern_atom.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint16, ctypes.c_char_p]
xcb.xcb_intern_atom_reply.restype = ctypes.POINTER(ctypes.c_uint32 * 3)
xcb.xcb_intern_atom_reply.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]
xcb.xcb_get_selection_owner.restype = ctypes.c_uint32
xcb.xcb_get_selection_owner.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
xcb.xcb_get_selection_owner_reply.restype = ctypes.POINTER(ctypes.c_uint32 * 3)
xcb.xcb_get_selection_owner_reply.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]
c = xcb.xcb_connect(None, None)
clipboard = xcb.xcb_intern_atom_reply(c, xcb.xcb_intern_atom(c, 0, 9, b"CLIPBOARD"), None)[0][2]
def owner():
    return xcb.xcb_get_selection_owner_reply(c, xcb.xcb_get_selection_owner(c, clipboard), None)[0][2]
if len(sys.argv) == 1:
    print(owner())
else:
    before = int(sys.argv[1])
    deadline = time.time() + 60
    while owner() in (0, before) and time.time() < deadline:
        time.sleep(0.002)
PY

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

# Client coordinates at 100 %: the field and "ClipBoard copy".
field=(200 212)
copy_button=(531 212)

printf "text: %d characters; times in seconds\n" "$chars"
printf "%4s %8s %8s %6s %8s %6s\n" run xclip paste ratio copy ratio
for run in $(seq "$runs"); do
    # Two other clients: xclip serves, xclip reads.
    xclip -i -selection clipboard -loops 1 < "$work/text" &
    server=$!
    wait_for_owner_class STRING
    start=$(now)
    read_whole
    reference=$(echo "$(now) - $start" | bc)
    wait "$server" 2>/dev/null || true

    # Paste over the whole field, then "ClipBoard copy" behind it.
    xclip -i -selection clipboard -loops 1 < "$work/text" &
    server=$!
    wait_for_owner_class STRING
    xclip_window=$(python3 "$work/owner.py")
    xdotool mousemove --window "$window" "${field[@]}" click 1 key ctrl+a
    start=$(now)
    xdotool key ctrl+v mousemove --window "$window" "${copy_button[@]}" click 1
    python3 "$work/owner.py" "$xclip_window"
    paste=$(echo "$(now) - $start" | bc)
    wait "$server" 2>/dev/null || true

    start=$(now)
    xdotool mousemove --window "$window" "${copy_button[@]}" click 1
    read_whole
    copy=$(echo "$(now) - $start" | bc)
    printf "%4d %8.3f %8.3f %6.2f %8.3f %6.2f\n" "$run" "$reference" "$paste" \
        "$(echo "$paste / $reference" | bc -l)" "$copy" "$(echo "$copy / $reference" | bc -l)"
done
