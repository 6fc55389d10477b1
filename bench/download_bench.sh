#!/usr/bin/env bash
# make bench: the download engine (xldl-get, up to 8 connections) against curl (one connection)
# and aria2c (-x8 -s8) on loopback from nginx (two worker processes, one per core), over plain
# http and over https (the test CA's server certificate): without a cap, with a per-connection
# rate cap, and from a server that allows one connection per client; beside curl, curl with an
# fdatasync of the file added (what the engine's durable finish costs). Each capped, distant and
# shared-line row also has the oracle (bench/oracle_fetch.sh: eight curl range requests for their
# exact shares at once, the best any tool could do against that server), every tool's throughput
# as a fraction of it, and the engine's connections over time in its best round. Then two distant
# mirrors, the vendor server answering every request 80 ms late over https: one capping each
# connection at 8 MiB/s, one with a line of 24 MiB/s that all connections share; and a mirror of
# two nodes with validators of their own, one of them slow. Then the web servers real mirrors run,
# each capping every connection (bench/mirror_servers.sh: nginx limit_rate at three rates,
# lighttpd, Apache mod_ratelimit, an nginx balancer over two nodes with their own validators),
# each row with the engine's time as a multiple of aria2c's. Each tool's throughput is its best
# of three interleaved rounds and its CPU time the least of them (with the engine's CPU per GiB
# against curl's); each row prints the connections the engine settled on, and every output is
# compared byte for byte. Then the engine's peak memory for a 100 MiB and a 1 GiB
# file; then, under Wine, the client's start against a bare window, its memory, and the download
# list's fill and poll costs. Prints figures and ratios; asserts nothing.
#
#   bash bench/download_bench.sh [--downloads-only]
#
# BENCH_SIZE_MIB (default 1024), BENCH_CAP (nginx limit_rate per connection, default 40m),
# BENCH_WORKERS (nginx worker processes, default 2), BENCH_ONLY (an extended regular expression:
# only the rows whose title matches) and BENCH_TOOLS (only these tools, of those a row has).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
size_mib=${BENCH_SIZE_MIB:-1024}
cap=${BENCH_CAP:-40m}
workers=${BENCH_WORKERS:-2}
work="$top/build/bench"
downloads_only=false
[ "${1:-}" = --downloads-only ] && downloads_only=true

missing=()
while read -r package; do
  case "$package" in '#'* | '') continue ;; esac
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done <bench/packages.txt
if ((${#missing[@]})); then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
bash cmake/deps.sh --packages-only
cmake --preset native >/dev/null &&
  cmake --build --preset native --target xldl-get query_bench vendor_server >/dev/null
ca="$top/tools/devkeys/test_ca.pem"

mkdir -p "$work/www/capped" "$work/www/slow" "$work/www/single" "$work/out" "$work/nginx"
for mib in 8 16 32 64 100 256 "$size_mib"; do
  file="$work/www/file_${mib}.bin"
  [ -f "$file" ] && [ "$(stat -c %s "$file")" = $((mib * 1048576)) ] ||
    head -c $((mib * 1048576)) /dev/urandom >"$file"
  for location in capped slow single; do ln -sf "$file" "$work/www/$location/file_${mib}.bin"; done
done
# The distant mirrors' files, served by the vendor server.
mkdir -p "$work/vendor/files"
ln -sf "$work/www/file_256.bin" "$work/vendor/files/file_256.bin"

port=$((20000 + RANDOM % 20000))
tls_port=$((port + 1))
source bench/mirror_servers.sh
{
  nginx_config_head "$work/nginx" "$workers"
  cat <<CONF
  limit_conn_zone \$binary_remote_addr zone=perclient:1m;
  server {
    listen 127.0.0.1:$port;
    listen 127.0.0.1:$tls_port ssl;
    ssl_certificate $top/tools/devkeys/server.pem;
    ssl_certificate_key $top/tools/devkeys/server.key;
    root $work/www;
    location /capped/ { limit_rate $cap; }
    location /slow/ { limit_rate 64k; }
    # Download mirrors that allow one connection per client answer the next one with 503.
    location /single/ { limit_conn perclient 1; }
  }
}
CONF
} >"$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx"
vendor_pid=
trap 'kill "$(cat "$work/nginx/nginx.pid")" $vendor_pid 2>/dev/null; mirror_servers_stop' EXIT
mirror_servers_start "$work" "$work/www"
rm -f "$work/vendor.port"
build/native/bin/vendor_server --data "$work/vendor" --cert tools/devkeys/server.pem \
  --key tools/devkeys/server.key --vendor-key tools/devkeys/vendor_private.pem \
  --port-file "$work/vendor.port" >"$work/vendor.out" 2>&1 &
vendor_pid=$!
for _ in $(seq 100); do
  [ -s "$work/vendor.port" ] && break
  sleep 0.05
done
sleep 0.3

# measure NAME COMMAND...: wall seconds, CPU seconds, peak memory (KiB) of one run, whether it
# produced the whole file, and the connections the engine settled on ("-" for the others).
measure() {
  local name=$1
  shift
  rm -rf "$work/out"/*
  # Let the system finish with the last run's gigabyte before the next one is timed.
  sync
  sleep 1
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || true
  read -r wall user system rss < <(tail -1 "$work/time.txt")
  # The oracle's shares are joined once the clock has stopped.
  [ "$name" = oracle ] && cat "$work/out"/part.[0-7] >"$work/out/file.bin" 2>/dev/null
  local ok=failed connections=- growth
  cmp -s "$work/out/file.bin" "$expected" && ok=ok
  connections=$(sed -n 's/.*connections: settled on \([0-9]*\), \([0-9]*\) at most.*/\1(\2)/p' \
    "$work/err.txt")
  growth=$(sed -n 's/.*connections over time (seconds settled\/most): //p' "$work/err.txt" | tr ' ' _)
  finish=$(sed -n 's/.*finish: \([0-9.]*\) s after the last byte.*/\1/p' "$work/err.txt")
  [ -n "$growth" ] && growth="$growth;_finish_${finish:-?}_s_after_the_last_byte"
  printf '%s %s %s %s %s %s %s\n' "$name" "$wall" "$(echo "$user + $system" | bc)" "$rss" "$ok" \
    "${connections:--}" "${growth:--}"
}

# run_set LABEL URL MIB [TOOL...]: three interleaved rounds of each tool (engine, curl, curl+sync,
# aria2c, oracle; the first four when none is named) on URL, whose bytes are file_MIB.bin.
run_set() {
  local label=$1 url=$2 mib=$3
  shift 3
  [[ -n ${BENCH_ONLY:-} && ! $label =~ $BENCH_ONLY ]] && return 0
  local tools=("$@")
  ((${#tools[@]})) || tools=(engine curl curl+sync aria2c)
  if [ -n "${BENCH_TOOLS:-}" ]; then
    local wanted=" $BENCH_TOOLS " tool kept=()
    for tool in "${tools[@]}"; do [[ $wanted == *" $tool "* ]] && kept+=("$tool"); done
    tools=("${kept[@]}")
  fi
  local out="$work/out/file.bin"
  expected="$work/www/file_$mib.bin"
  # Three interleaved rounds; each tool's best round counts, so no tool pays for coming first.
  {
    for _ in 1 2 3; do
      for tool in "${tools[@]}"; do
        case $tool in
          engine)
            measure engine build/native/bin/xldl-get --cacert "$ca" --connections 8 "$url" \
              "$work/out" file.bin ;;
          curl) measure curl curl -s --cacert "$ca" -o "$out" "$url" ;;
          curl+sync)
            measure curl+sync sh -c 'curl -s --cacert "$1" -o "$2" "$3" && sync --data "$2"' - \
              "$ca" "$out" "$url" ;;
          aria2c)
            measure aria2c aria2c -q -x8 -s8 -k1M --file-allocation=none --allow-overwrite=true \
              --ca-certificate="$ca" -d "$work/out" -o file.bin "$url" ;;
          oracle)
            measure oracle bash bench/oracle_fetch.sh "$url" $((mib * 1048576)) "$work/out" "$ca" ;;
        esac
      done
    done
  } | awk -v mib="$mib" -v label="$label" '
    !($1 in wall) { order[++n]=$1 }
    $5 != "ok" { failed[$1]++; next }
    # CPU time on a shared machine only grows with the noise: for each tool the least round counts.
    !($1 in least) || $3 < least[$1] { least[$1]=$3 }
    !($1 in best) || $2 < wall[$1] {
      best[$1]=1; wall[$1]=$2; rss[$1]=$4; conns[$1]=$6; growth[$1]=$7
    }
    END {
      printf "\n%s, %d MiB (best of 3; CPU the least of 3; connections: settled on, most at once)\n", label, mib
      printf "%-10s %10s %10s %10s %10s %12s %12s %7s\n", "tool", "MiB/s", "wall s", "CPU s", "CPU s/GiB", "peak KiB", "connections", "failed"
      for (i = 1; i <= n; i++) {
        t=order[i]
        if (!(t in best)) { printf "%-10s %10s %10s %10s %10s %12s %12s %7d\n", t, "-", "-", "-", "-", "-", "-", failed[t]; continue }
        printf "%-10s %10.1f %10.2f %10.2f %10.2f %12d %12s %7d\n", t, mib/wall[t], wall[t], least[t], least[t]*1024/mib, rss[t], conns[t], failed[t]
      }
      if ("oracle" in best) {
        printf "fraction of the oracle:"
        for (i = 1; i <= n; i++) {
          if (order[i] != "oracle" && (order[i] in best)) printf " %s %.2f", order[i], wall["oracle"]/wall[order[i]]
        }
        printf "\n"
      }
      if (("engine" in growth) && growth["engine"] != "-") {
        g=growth["engine"]; gsub("_", " ", g)
        sub(";", "\nengine", g)
        printf "engine connections over time (seconds settled/most): %s\n", g
      }
      sep=""
      split("curl curl+sync aria2c", peers, " ")
      for (p = 1; p <= 3; p++) {
        if ((peers[p] in best) && ("engine" in best)) {
          printf "%sengine/%s throughput %.2f", sep, peers[p], wall[peers[p]]/wall["engine"]
          sep=", "
        }
      }
      printf "\n"
      if (("aria2c" in best) && ("engine" in best)) {
        printf "engine time %.2f x aria2c'"'"'s\n", wall["engine"]/wall["aria2c"]
      }
      if (("curl" in least) && ("engine" in least) && least["curl"] > 0) {
        printf "engine/curl CPU per GiB %.2f\n", least["engine"]/least["curl"]
      }
    }'
}

http="http://127.0.0.1:$port"
https="https://127.0.0.1:$tls_port"
vendor="https://127.0.0.1:$(cat "$work/vendor.port")"
echo "Download benchmark on loopback (nginx, $workers worker processes), $(nproc) cores"
run_set "No cap, http" "$http/file_$size_mib.bin" "$size_mib"
run_set "Per-connection cap $cap/s, http" "$http/capped/file_$size_mib.bin" "$size_mib" \
  engine curl curl+sync aria2c oracle
run_set "One connection per client, http" "$http/single/file_$size_mib.bin" "$size_mib"
run_set "No cap, https" "$https/file_$size_mib.bin" "$size_mib"
run_set "Per-connection cap $cap/s, https" "$https/capped/file_$size_mib.bin" "$size_mib" \
  engine curl curl+sync aria2c oracle
run_set "One connection per client, https" "$https/single/file_$size_mib.bin" "$size_mib"
echo
echo "Real mirror servers, each capping every connection (one connection alone takes about 16 s)"
run_set "nginx limit_rate 512k" "$mirror_nginx/512k/file_8.bin" 8 engine curl aria2c oracle
run_set "nginx limit_rate 1m" "$mirror_nginx/1m/file_16.bin" 16 engine curl aria2c oracle
run_set "nginx limit_rate 4m" "$mirror_nginx/4m/file_64.bin" 64 engine curl aria2c oracle
run_set "lighttpd connection.kbytes-per-second 2048" "$mirror_lighttpd/file_32.bin" 32 \
  engine curl aria2c oracle
run_set "Apache mod_ratelimit 1024 KiB/s" "$mirror_apache/file_16.bin" 16 \
  engine curl aria2c oracle
# Compare with the "nginx limit_rate 4m" row: the same file and cap from one node.
run_set "Two nginx nodes behind a balancer, own validators, limit_rate 4m each" \
  "$mirror_balancer/file_64.bin" 64 engine curl aria2c oracle
echo
echo "Distant mirrors: the vendor server over https, every response 80 ms late"
run_set "8 MiB/s per connection" "$vendor/k/delay=80,rate=8388608/files/file_256.bin" 256 \
  engine curl aria2c oracle
run_set "A 24 MiB/s line all connections share" \
  "$vendor/k/delay=80,linkrate=25165824/files/file_256.bin" 256 engine curl aria2c oracle
# Two nodes behind one name, each naming the same bytes with an ETag and Last-Modified of its
# own, and every third answer from a node that gives 1 MiB/s where the others give 8.
run_set "Two nodes, own validators, a 1 MiB/s node among 8 MiB/s ones" \
  "$vendor/k/delay=80,nodes=same,rate=8388608,trickle=3,tricklerate=1048576/files/file_256.bin" \
  256 engine curl aria2c oracle
echo
echo "Engine peak memory as the file grows"
for mib in 100 "$size_mib"; do
  expected="$work/www/file_$mib.bin"
  measure "engine_${mib}MiB" build/native/bin/xldl-get "$http/file_$mib.bin" "$work/out" file.bin
done | awk '{ printf "%-16s peak %d KiB, %.1f MiB/s\n", $1, $4, ($1 ~ /_100MiB/ ? 100 : '"$size_mib"')/$2 }'
rm -rf "$work/out"/*
$downloads_only && exit 0
echo
echo "Progress queries while the engine thread downloads"
build/native/bin/query_bench "$http/capped/file_$size_mib.bin" "$work/out"
rm -rf "$work/out"/*
echo
echo "The client under Wine"
# Over https: the client refuses a package address that is not.
bash bench/windows_bench.sh "$https/slow/file_100.bin"
