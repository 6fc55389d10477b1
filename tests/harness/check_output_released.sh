#!/usr/bin/env bash
# check_output_released.sh WINE_LOADER
# A Windows program's output must end when the program does. A Wine process it starts in
# passing, such as the desktop process, would otherwise keep the pipe and make ctest wait for
# the pipe's end until the test times out, though the test itself passed and exited.
set -u
wine=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/out"
cat "$dir/out" >/dev/null &
reader=$!
# rundll32 makes a window for the function it calls, so it connects to the desktop.
"$wine" rundll32.exe user32.dll,GetDesktopWindow >"$dir/out" 2>&1
# The server lets go of the program's handles a moment after its end, later on a busy machine;
# the desktop process would keep them a second or more after it.
ended=${EPOCHREALTIME/./}
while :; do
  holders=$(find /proc/[0-9]*/fd -lname "$dir/out" 2>/dev/null | cut -d/ -f3 | sort -u |
    grep -vx "$reader")
  [ -z "$holders" ] || (( ${EPOCHREALTIME/./} - ended > 600000 )) && break
  sleep 0.05
done
if [ -n "$holders" ]; then
  echo "still holding the program's output after its end:"
  for pid in $holders; do
    echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
  kill "$reader"
  exit 1
fi
wait "$reader"
echo "the output ended with the program"
