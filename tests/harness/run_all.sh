#!/usr/bin/env bash
# The whole test suite (make test): native unit tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, the engine's under ThreadSanitizer, the Windows tests under Wine (headless, then those that need
# windows on a virtual display), and short fuzz runs. Prints one summary and exits non-zero on
# any failure. Every process it starts is stopped by its process id, also when a test fails.
#
# FUZZ_RUNS (default 200000) is how many inputs each fuzz target tries, within at most 60 s.
set -uo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
source tests/harness/wine.sh
source tests/harness/proxy.sh

fuzz_runs=${FUZZ_RUNS:-200000}
jobs=$(nproc)
summary=()
total_passed=0
total_failed=0
xvfb_pid=
vendor_pids=()
small_disk=

cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  for pid in "${vendor_pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  proxy_stop
  wine_server_stop
  [ -n "$small_disk" ] && umount "$small_disk" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tier_started=$(date +%s)

record() {
  local tier=$1 passed=$2 failed=$3 now
  now=$(date +%s)
  summary+=("$(printf '%-22s %5d passed, %d failed  (%d s)' "$tier" "$passed" "$failed" \
    $((now - tier_started)))")
  tier_started=$now
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
}

# Counts a step that must succeed but has no tests of its own (a build) as one failure.
step() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    record "$name" 0 1
    return 1
  fi
}

build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j"$jobs"; }

# ctest_tier NAME BUILD_DIR [CTEST ARGS...]
ctest_tier() {
  local name=$1 dir=$2 log
  shift 2
  log=$(mktemp)
  echo "== $name"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$log"
  local line total failed
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [ -z "$line" ]; then
    if grep -q 'No tests were found' "$log"; then
      record "$name" 0 0
    else
      record "$name" 0 1
    fi
  else
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    record "$name" $((total - failed)) "$failed"
  fi
  rm -f "$log"
}

start_xvfb() {
  virtual_display_start || return 1
  xvfb_pid=$virtual_display_pid
}

# start_vendor_server NAME CERT KEY: a vendor server on a free loopback port; its address is
# left in vendor_url.
start_vendor_server() {
  local name=$1 cert=$2 key=$3 port_file="build/vendor-$1.port"
  rm -f "$port_file"
  build/native/bin/vendor_server --data build/vendor-data --cert "$cert" --key "$key" \
    --vendor-key tools/devkeys/vendor_private.pem --port-file "$port_file" \
    --log "build/vendor-$name.jsonl" >"build/vendor-$name.out" 2>&1 &
  vendor_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$port_file" ] && break
    sleep 0.05
  done
  [ -s "$port_file" ] || return 1
  vendor_url="https://127.0.0.1:$(cat "$port_file")/"
}

# The servers the protocol tests talk to, natively and under Wine: one whose certificate chains
# to the test CA and one whose certificate must be refused.
start_vendor_servers() {
  build/native/bin/vendor_server --make-demo build/vendor-data || return 1
  start_vendor_server trusted tools/devkeys/server.pem tools/devkeys/server.key || return 1
  export KORVESSA_TEST_SERVER=$vendor_url
  start_vendor_server untrusted tools/devkeys/untrusted_server.pem \
    tools/devkeys/untrusted_server.key || return 1
  export KORVESSA_TEST_UNTRUSTED_SERVER=$vendor_url
  # Tests add reply documents and files of their own to the server's data folder.
  export KORVESSA_TEST_DATA_DIR="$top/build/vendor-data"
  # Native programs trust the test CA through this file; Windows programs through the store.
  export KORVESSA_TEST_CA_FILE="$top/tools/devkeys/test_ca.pem"
}

# A 2 MiB file system for the engine's test of a file that cannot fit (needs root, as in CI).
mount_small_disk() {
  local folder="$top/build/small-disk"
  mkdir -p "$folder"
  mountpoint -q "$folder" && umount "$folder"
  mount -t tmpfs -o size=2m tmpfs "$folder" || return 1
  small_disk=$folder
  export KORVESSA_TEST_SMALL_DISK=$folder
}

native_tiers() {
  step "native build" build native || return
  step "vendor servers" start_vendor_servers || return
  step "small disk" mount_small_disk
  ctest_tier "native" build/native
  step "sanitizer build" build asan && ctest_tier "native asan+ubsan" build/asan
  # The engine's tests (its preset builds only them) with ThreadSanitizer, whose own thread
  # would be counted as one the engine left behind, and whose slowness makes the engine hand
  # more ranges to new connections than the request budget of the resume from many parts allows.
  step "thread sanitizer build" build tsan &&
    ctest_tier "native tsan (engine)" build/tsan -L engine \
      -E '^EngineCore[.](NoThreadOutlivesTheEngine|ResumeFromManyPartsKeepsToTheConnectionLimit)$'
}

windows_tier() {
  step "windows build" build win64 || return
  wine_environment "$top/build/wine-prefix"
  unset DISPLAY
  step "wine prefix" wine_prefix "$(cmake -L -N build/win64 | sed -n 's/^KORVESSA_TEST_CA:FILEPATH=//p')" \
    build/win64/bin/import_root_ca.exe || return
  step "wineserver" wine_server_start || return
  step "user defaults in the prefix" wine_user_defaults || return
  # The system proxy tests reach the vendor servers through it.
  step "proxy" proxy_start "$top/build/proxy" \
    "$(sed 's|.*:||; s|/$||' <<<"${KORVESSA_TEST_SERVER:-}")" \
    "$(sed 's|.*:||; s|/$||' <<<"${KORVESSA_TEST_UNTRUSTED_SERVER:-}")" || return
  ctest_tier "wine headless" build/win64 -LE gui
  step "virtual display" start_xvfb || return
  # Wine sizes its desktop when the server's first program starts: a server begun without a
  # display would clip every window to a small default screen.
  step "wineserver on the display" wine_server_start || return
  ctest_tier "wine on display" build/win64 -L gui
  proxy_stop
  wine_ended
}

# The README promises that the suite stops what it starts: checked, not assumed.
wine_ended() {
  local left
  echo "== wine ended"
  wine_server_stop
  for _ in $(seq 50); do
    left=$(wine_processes)
    [ -z "$left" ] && break
    sleep 0.1
  done
  if [ -n "$left" ]; then
    echo "still running in the test prefix:"
    ps -o pid=,args= -p "$(tr '\n' ',' <<<"$left" | sed 's/,$//')"
    record "wine ended" 0 1
    return 1
  fi
  echo "no process of the test prefix is left running"
  record "wine ended" 1 0
}

fuzz_tier() {
  step "fuzz build" build fuzz || return
  local target name passed=0 failed=0 corpus
  shopt -s nullglob
  for target in build/fuzz/bin/*_fuzz; do
    name=$(basename "$target")
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    echo "== fuzz $name, $fuzz_runs runs"
    if "$target" "$corpus" "fuzz/corpus/$name" -runs="$fuzz_runs" -max_total_time=60 -print_final_stats=1 \
      >"build/fuzz/$name.log" 2>&1; then
      passed=$((passed + 1))
      grep -E 'stat::number_of_executed_units' "build/fuzz/$name.log" || true
    else
      failed=$((failed + 1))
      tail -40 "build/fuzz/$name.log"
    fi
  done
  record "fuzz targets" "$passed" "$failed"
}

started=$(date +%s)
step "dependencies" bash cmake/deps.sh || { echo "dependencies could not be installed"; exit 1; }
tier_started=$(date +%s)
native_tiers
windows_tier
fuzz_tier

echo
echo "== Summary ($(($(date +%s) - started)) s)"
printf '%s\n' "${summary[@]}"
echo "tests: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
