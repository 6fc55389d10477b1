#!/usr/bin/env bash
# make run: builds the Windows client and starts it under Wine in the test prefix (which trusts
# the local vendor server's CA), on the current display or a virtual one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source tests/harness/wine.sh

bash cmake/deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64

wine_environment "$top/build/wine-prefix"
wine_prefix "$top/tools/devkeys/test_ca.pem" build/win64/bin/import_root_ca.exe

echo
echo "Built: build/win64/bin/Korvessa.exe (64-bit Windows, system DLL imports only)."
echo "The client so far installs its crash handler and ends: its start-up and windows are not"
echo "built yet (the UI kit, the download engine and the vendor server they use are), so there"
echo "is nothing to show. make screenshots draws the windows' layouts with the preview tool."
rc=0
"$WINE64" build/win64/bin/Korvessa.exe || rc=$?
echo "Korvessa.exe ran under Wine and exited with code $rc."
