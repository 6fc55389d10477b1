#!/bin/bash
# How ctest starts a Windows program: Wine's 64-bit loader, the harness's WINE64 (/usr/bin/wine
# may choose a 32-bit loader that cannot start on these machines), started once more when the
# loader ended with a failure before any program could have run. Now and then, in about one of
# a thousand starts on a busy machine, it ends within 20 ms with a failure and prints nothing;
# the shortest run of a program here takes 140 ms or more. That is not the program's verdict, so it is
# not reported as one.
source "$(dirname "$0")/wine.sh"
before=$(date +%s%N)
"$WINE64" "$@"
status=$?
elapsed_ms=$((($(date +%s%N) - before) / 1000000))
if [ "$status" -ne 0 ] && [ "$elapsed_ms" -lt 100 ]; then
  echo "[wine] the loader ended with status $status after $elapsed_ms ms, before the program" \
    "could run; starting it once more" >&2
  exec "$WINE64" "$@"
fi
exit "$status"
