#!/usr/bin/env bash
# The client under Wine, on a virtual display of its own: its start against a bare window and
# its memory, then the download list's fill and poll costs.
#   bench/windows_bench.sh URL   (a file served slowly: each of 100 downloads fetches its own copy)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source tests/harness/wine.sh
url=$1

cmake --preset win64 >/dev/null
cmake --build --preset win64 --target list_bench start_bench bare_window bare_window_manifest \
  bare_window_checked client xldl \
  error_reporter import_root_ca >/dev/null
wine_environment "$top/build/wine-prefix"
wine_prefix "$(cmake -L -N build/win64 | sed -n 's/^KORVESSA_TEST_CA:FILEPATH=//p')" \
  build/win64/bin/import_root_ca.exe

virtual_display_pid=
trap '"$WINESERVER" -k 2>/dev/null; "$WINESERVER" -w; [ -n "$virtual_display_pid" ] && kill "$virtual_display_pid" 2>/dev/null' EXIT
virtual_display_start 1280x1024x24
run="$top/build/bench/client"
mkdir -p "$run"
# As installed: the crash reporter beside the client is checked for its publisher at start-up.
cp build/win64/bin/Korvessa.exe build/win64/bin/xldl.dll build/win64/bin/ErrorReporter.exe "$run/"
"$WINE64" build/win64/bin/start_bench.exe "$(winepath -w "$run")" \
  "$(winepath -w build/win64/bin/bare_window.exe)" \
  "$(winepath -w build/win64/bin/bare_window_manifest.exe)" \
  "$(winepath -w build/win64/bin/bare_window_checked.exe)"
"$WINE64" build/win64/bin/list_bench.exe "$url"
