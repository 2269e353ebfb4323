#!/usr/bin/env bash
# Makes (or brings up to date) the Wine prefix the Windows tests run in:
#   tools/wine-prefix.sh PREFIX [DPI]
# - Tahoma in the prefix's own fonts folder: Wine 8 does not look in
#   /usr/share/wine/fonts by itself and quietly draws the window's Tahoma
#   with DejaVu Sans instead.
# - The visual theme off, so the window shows the system's classic 3-D look:
#   ThemeActive "0" under HKCU\Software\Microsoft\Windows\CurrentVersion\
#   ThemeManager, the value the theme service reads at log-on.
# - The display's resolution, LogPixels under HKCU\Control Panel\Desktop
#   (96 unless DPI is given), the value Windows documents for it.
# With PNGB64_WINE_TEMPLATE naming a prepared prefix, a missing PREFIX is
# copied from it (seconds instead of the half minute wineboot takes); the
# copy is kept for the next run.
set -euo pipefail
prefix=$1
dpi=${2:-96}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$prefix"
if [[ -n "${PNGB64_WINE_TEMPLATE:-}" ]]; then
    if [[ ! -f "$prefix/system.reg" ]]; then
        WINEPREFIX="$PNGB64_WINE_TEMPLATE" wineserver -w # its registry written out
        rm -rf "$prefix"
        cp -a "$PNGB64_WINE_TEMPLATE" "$prefix"
    fi
else
    # Made, or brought up to this Wine's version, with its background
    # programs done before any test starts.
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
fonts="$prefix/drive_c/windows/Fonts"
for font in tahoma.ttf tahomabd.ttf; do
    [[ -f "$fonts/$font" ]] || cp /usr/share/wine/fonts/$font "$fonts/"
done
settings="$prefix/drive_c/pngb64-settings.reg"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"LogPixels"=dword:%08x\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager]\r\n"ThemeActive"="0"\r\n' \
    "$dpi" >"$settings"
wine regedit /S 'C:\pngb64-settings.reg'
rm -f "$settings"
