#!/usr/bin/env bash
# The best any tool could do against a server: eight curl range requests started together, each
# for its exact eighth of the file, into OUT/part.0 ... part.7 (the bench joins and compares them
# after the clock stops).
#
#   bash bench/oracle_fetch.sh URL BYTES OUT CA_FILE
set -u
url=$1 bytes=$2 out=$3 ca=$4
share=$(((bytes + 7) / 8))
pids=()
for i in 0 1 2 3 4 5 6 7; do
  first=$((i * share))
  last=$(((i + 1) * share - 1))
  ((last >= bytes)) && last=$((bytes - 1))
  curl -s -f --cacert "$ca" -r "$first-$last" -o "$out/part.$i" "$url" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
