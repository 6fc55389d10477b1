#!/usr/bin/env bash
# make run: builds the client and runs it as a user would, against the bundled vendor server.
#
# The vendor server serves its demo catalogue and packages on https://127.0.0.1:8443/ (the
# client's default address); the client runs under Wine from build/run (Korvessa.exe and
# xldl.dll) in a prefix of its own, which trusts the server's CA. With a display the window opens there and is yours until you close
# it; without one, a virtual display is used and the script walks the journey itself (accept,
# install, start the first package, wait for it, close), saving a picture of every step.
# Everything it starts is stopped when it ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source tests/harness/wine.sh
source tools/chinese_prefix.sh

bash cmake/deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target vendor_server
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target client xldl import_root_ca

# The client runs as its users see it, in a prefix of its own with the Chinese code page.
chinese_prefix "$top/build/run-prefix"

run="$top/build/run"
shots="$top/build/run-pictures"
mkdir -p "$run" "$shots"
cp build/win64/bin/Korvessa.exe build/win64/bin/xldl.dll "$run/"

server_pid=
xvfb_pid=
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

build/native/bin/vendor_server --make-demo build/vendor-data >/dev/null
build/native/bin/vendor_server --data build/vendor-data --cert tools/devkeys/server.pem \
  --key tools/devkeys/server.key --vendor-key tools/devkeys/vendor_private.pem --port 8443 \
  --log build/run-vendor.jsonl >build/run-vendor.out 2>&1 &
server_pid=$!
sleep 0.5
kill -0 "$server_pid" 2>/dev/null || {
  echo "The vendor server could not start on port 8443 (is another one running?):"
  cat build/run-vendor.out
  exit 1
}

# The packages land in a folder of the run, chosen as the user's download folder.
downloads="$run/downloads"
mkdir -p "$downloads"
if ! grep -q DriveUrlW2V "$run/gameTools.ini" 2>/dev/null; then
  printf '[soft]\r\nDriveUrlW2V=%s\r\n' "$(winepath -w "$downloads")" >"$run/gameTools.ini"
fi

client() { (cd "$run" && LC_ALL=zh_CN.UTF-8 "$WINE64" Korvessa.exe); }

if [ -n "${DISPLAY:-}" ]; then
  echo "The client opens on $DISPLAY; the packages go to $downloads."
  rc=0
  client || rc=$?
  echo "Korvessa.exe ended with code $rc."
  exit 0
fi

# No display: a virtual one, and the journey walked by the script.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w 2>/dev/null || true
virtual_display_start 1280x1024x24
xvfb_pid=$virtual_display_pid
rm -f "$run/gameList.dat"

client >"$run/client.log" 2>&1 &
client_pid=$!
# The main window is the program's visible 1000 × 800 window (its shadow is a larger one). The
# title cannot be searched for: X gets it in the code page's encoding, which this host lacks.
main_window() {
  local id
  for id in $(xdotool search --onlyvisible --classname korvessa.exe 2>/dev/null); do
    xdotool getwindowgeometry "$id" | grep -q 'Geometry: 1000x800' && echo "$id" && return
  done
}
window=
for _ in $(seq 300); do
  window=$(main_window)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "The client's window did not open."; exit 1; }
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$window")"

step=0
picture() {
  step=$((step + 1))
  local file
  file=$(printf '%s/%d-%s.png' "$shots" "$step" "$1")
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$file"
  echo "  $file"
}
# Window pixels of the layout "MainWnd.xml" at 96 dpi.
click() {
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep "${3:-0.8}"
}

echo "Walking the journey on a virtual display; pictures:"
picture quick-install
click 500 605 0.4
picture progress
sleep 2
picture download-page
click 730 520 1
picture notice
click 500 456 1
click 730 520 0.5
# The demo serves its first package slowly: rest the pointer on its bar for the row's tooltip.
# The tip starts its wait on a move inside the row, after the one that entered it, as a hand
# gives it.
xdotool mousemove $((X + 720)) $((Y + 522))
sleep 0.2
xdotool mousemove $((X + 725)) $((Y + 522))
sleep 1.5
picture downloading
for _ in $(seq 60); do
  # A package appears under its own name only once it is complete.
  compgen -G "$downloads/*.exe" >/dev/null && break
  sleep 0.5
done
sleep 1
picture finished
click 979 19 1
wait "$client_pid" || true
echo "The client closed; it saved build/run/gameList.dat and downloaded into $downloads:"
ls -l "$downloads"
