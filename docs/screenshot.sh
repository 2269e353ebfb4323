#!/usr/bin/env bash
# Takes docs/window.png and docs/window-200.png: starts the built program
# under Xvfb at 96 dpi, once as it is and once with QT_SCALE_FACTOR=2, and
# captures its window as it first appears.
# Usage: docs/screenshot.sh [path to PngBase64]  (default: build/dev/app/PngBase64)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/dev/app/PngBase64}")
docs=$(realpath docs)
if [[ -z "${DISPLAY_READY:-}" ]]; then
    exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1400x700x24 -dpi 96" bash "$0" "$program"
fi
shoot() { # scale, output file
    QT_SCALE_FACTOR=$1 "$program" &
    local pid=$!
    local id=
    for _ in $(seq 50); do
        id=$(xwininfo -root -tree | awk '/PNG Image Base64 Encoder/ {print $1; exit}')
        [[ -n "$id" ]] && break
        sleep 0.2
    done
    [[ -n "$id" ]] || { echo "window did not appear"; kill $pid; exit 1; }
    sleep 1
    import -window "$id" "$2"
    kill $pid
    wait $pid 2>/dev/null || true
    echo "wrote $2"
}
shoot 1 "$docs/window.png"
shoot 2 "$docs/window-200.png"
