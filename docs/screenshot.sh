#!/usr/bin/env bash
# Takes docs/window.png: starts the built program under Xvfb at 96 dpi and
# captures its window as it first appears.
# Usage: docs/screenshot.sh [path to PngBase64]  (default: build/dev/app/PngBase64)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/dev/app/PngBase64}")
out=$(realpath docs)/window.png
if [[ -z "${DISPLAY_READY:-}" ]]; then
    exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 800x400x24 -dpi 96" bash "$0" "$program"
fi
"$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    id=$(xwininfo -root -tree | awk '/PNG Image Base64 Encoder/ {print $1; exit}')
    [[ -n "$id" ]] && break
    sleep 0.2
done
[[ -n "$id" ]] || { echo "window did not appear"; exit 1; }
sleep 1
import -window "$id" "$out"
echo "wrote $out"
