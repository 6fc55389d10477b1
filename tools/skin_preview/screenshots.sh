#!/usr/bin/env bash
# make screenshots: draws the client's windows with skin-preview under Wine on a virtual
# display and writes the pictures the README shows into docs/screenshots.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
source tests/harness/wine.sh

bash cmake/deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target skin_preview_tool import_root_ca

wine_environment "$top/build/wine-prefix"
wine_prefix "$top/tools/devkeys/test_ca.pem" build/win64/bin/import_root_ca.exe

# The pictures come from a Wine desktop on this display: no server of an earlier run may hold
# the prefix with another one, and ours goes before its display does.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w
virtual_display_pid=
trap '"$WINESERVER" -k >/dev/null 2>&1; "$WINESERVER" -w; [ -n "$virtual_display_pid" ] && kill "$virtual_display_pid" 2>/dev/null' EXIT
virtual_display_start

out="$top/docs/screenshots"
mkdir -p "$out"
shoot() {
  local name=$1
  shift
  "$WINE64" build/win64/bin/skin-preview.exe "$@" --out "$(winepath -w "$out/$name.png")"
  echo "docs/screenshots/$name.png"
}
shoot quick_install MainWnd.xml
shoot progress MainWnd.xml --tab 1 --value progress=60 --text label_progress=60%
shoot download MainWnd.xml --tab 2 --rows 6 --row downloading:42.5 --show btnMenu \
  --text 'savePathGame=C:\Users\Public\Downloads\Korvessa'
shoot row_finished DownLoadList.xml --row finished
shoot row_paused DownLoadList.xml --row paused:63.25
shoot notice MessageWnd.xml
shoot agreement VipHelp.xml
shoot menu Menu.xml
