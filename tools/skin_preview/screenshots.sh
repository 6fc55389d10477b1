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
fd_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 2048x1536x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap '"$WINESERVER" -k >/dev/null 2>&1; "$WINESERVER" -w; kill "$xvfb_pid" 2>/dev/null; rm -f "$fd_file"' EXIT
for _ in $(seq 100); do
  [ -s "$fd_file" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -1 "$fd_file")"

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
