#!/usr/bin/env bash
# The desktop file and the AppStream metadata as desktops and software
# centres read them (desktop-file-validate, appstreamcli), plus what "Open
# with" needs: the file passed as %f and the picture types declared.
# Exits 77 (skipped) where the validators are not installed.
set -euo pipefail
dir="$(cd "$(dirname "$0")" && pwd)"
command -v desktop-file-validate >/dev/null && command -v appstreamcli >/dev/null || {
    echo "desktop-file-validate or appstreamcli not installed (desktop-file-utils, appstream); skipped"
    exit 77
}
desktop-file-validate "$dir/pngbase64.desktop"
appstreamcli validate --no-net "$dir/io.github.pngbase64.PngBase64.metainfo.xml"
grep -qx 'Exec=PngBase64 %f' "$dir/pngbase64.desktop"
for type in image/png image/bmp image/vnd.microsoft.icon image/tiff image/wmf image/emf; do
    grep -q "^MimeType=.*$type;" "$dir/pngbase64.desktop" || { echo "no $type"; exit 1; }
done
echo "desktop file and AppStream metadata valid"
