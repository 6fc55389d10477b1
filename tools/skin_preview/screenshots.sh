#!/usr/bin/env bash
# make screenshots: draws the client's windows with skin-preview under Wine on a virtual
# display and writes the pictures the README shows into docs/screenshots.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
source tests/harness/wine.sh
source tools/chinese_prefix.sh

bash cmake/deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target skin_preview_tool import_root_ca client xldl

wine_environment "$top/build/wine-prefix"
wine_prefix "$top/tools/devkeys/test_ca.pem" build/win64/bin/import_root_ca.exe

# The pictures come from a Wine desktop on this display: no server of an earlier run may hold
# the prefix with another one, and ours goes before its display does.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w
virtual_display_pid=
stop_display() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w
  [ -n "$virtual_display_pid" ] && kill "$virtual_display_pid" 2>/dev/null
  virtual_display_pid=
  return 0
}
trap stop_display EXIT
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
shoot download MainWnd.xml --tab 2 --rows 6 --row downloading:42.5 --show btnMenu --show downloadTools \
  --text 'savePathGame=C:\Users\Public\Downloads\Korvessa'
shoot row_finished DownLoadList.xml --row finished
shoot row_paused DownLoadList.xml --row paused:63.25
shoot notice MessageWnd.xml
shoot agreement VipHelp.xml
shoot menu Menu.xml
shoot reporter ErrorReporter.xml \
  --text 'dumpPath=C:\Users\user\AppData\Local\Korvessa\CrashDumps\Korvessa_12-16_19-40-12.dmp' \
  --text 'logPath=C:\Users\user\AppData\Local\Korvessa\logs\korvessa.log'

# The real client on a small laptop's screen, 1366 x 768 with Wine's taskbar, where its
# 1000 x 800 at 96 dpi would not fit: it scales itself down to the work area above the taskbar.
# Its first page needs no vendor server. In the Chinese prefix of make run, so that the taskbar
# shows the window's title.
stop_display
chinese_prefix "$top/build/run-prefix"
virtual_display_start 1366x768x24
small="$top/build/screenshot-client"
rm -rf "$small"
mkdir -p "$small"
cp build/win64/bin/Korvessa.exe build/win64/bin/xldl.dll "$small/"
(cd "$small" && LC_ALL=zh_CN.UTF-8 "$WINE64" explorer /desktop=shell,1366x768 Korvessa.exe \
  >/dev/null 2>&1) &
# The desktop is one X window: wait for the program inside it, then for its first paint.
for _ in $(seq 100); do
  pgrep -f 'Korvessa.exe' >/dev/null && break
  sleep 0.2
done
sleep 6
import -window root "$out/client_small_screen.png"
echo "docs/screenshots/client_small_screen.png"
