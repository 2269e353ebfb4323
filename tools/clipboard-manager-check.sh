#!/usr/bin/env bash
# Whether the text that "ClipBoard copy" put on the clipboard outlives the
# program where a clipboard manager runs, and how long closing takes. Run it
# on an X display where the manager runs (e.g. Xvfb with openbox and
# parcellite or xfce4-clipman). Not part of the tests.
#
#   tools/clipboard-manager-check.sh <PngBase64 binary> <picture file>
#
# The window encodes the file given on its command line, the script clicks
# "ClipBoard copy", closes the window with Alt+F4, times the exit and then
# compares what `xclip -o` reads with the file's Base64 text.
# Needs xdotool, xclip and base64.
set -uo pipefail
app=$1
picture=$2
expected=$(base64 -w0 "$picture" | md5sum | cut -d' ' -f1)
"$app" "$picture" >/dev/null 2>&1 &
pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --pid "$pid" --onlyvisible --name "PNG Image" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the window did not appear" >&2; kill "$pid"; exit 1; }
sleep 3 # the encode on start
xdotool mousemove --window "$window" 531 212 click 1
sleep 2 # a manager that polls takes its copy now
start=$(date +%s.%N)
xdotool key --window "$window" alt+F4 2>/dev/null
# The window is gone before the key is released: release it, or the next
# window the script opens closes at once.
xdotool keyup alt F4 2>/dev/null || true
for _ in $(seq 1000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
end=$(date +%s.%N)
kill -0 "$pid" 2>/dev/null && echo "still running after 20 s"
printf "closing took %.2f s\n" "$(echo "$end - $start" | bc)"
sleep 1
got=$(timeout 20 xclip -o -selection clipboard 2>/dev/null | md5sum | cut -d' ' -f1)
if [ "$got" = "$expected" ]; then echo "the text outlived the program"; else echo "the text is gone"; fi
