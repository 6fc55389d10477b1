# A real HTTP proxy for the tests of the system's proxy settings; sourced by run_all.sh.
#
# proxy_start LOG_DIR PORT...       tinyproxy on a free loopback port, its configuration and log
#                                   in LOG_DIR; tunnels (CONNECT) only to the PORTs given, so a
#                                   tunnel anywhere else is refused with 403. Exports
#                                   KORVESSA_TEST_PROXY (127.0.0.1:PORT) and
#                                   KORVESSA_TEST_PROXY_LOG (the log, one line per request)
# proxy_stop                        stops it by its process id

proxy_pid=

_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

proxy_start() {
  local dir=$1 port allowed
  shift
  mkdir -p "$dir"
  # The port is free when asked but may be taken before tinyproxy binds it: a few tries.
  for _ in 1 2 3 4 5; do
    port=$(_free_port) || return 1
    {
      printf '%s\n' "Port $port" "Listen 127.0.0.1" "Timeout 60" "LogFile \"$dir/proxy.log\"" \
        "LogLevel Connect" "MaxClients 64" "Allow 127.0.0.1" "DisableViaHeader Yes"
      for allowed in "$@"; do echo "ConnectPort $allowed"; done
    } >"$dir/proxy.conf"
    : >"$dir/proxy.log"
    tinyproxy -d -c "$dir/proxy.conf" >"$dir/proxy.out" 2>&1 &
    proxy_pid=$!
    for _ in $(seq 50); do
      kill -0 "$proxy_pid" 2>/dev/null || break
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        export KORVESSA_TEST_PROXY="127.0.0.1:$port" KORVESSA_TEST_PROXY_LOG="$dir/proxy.log"
        return 0
      fi
      sleep 0.1
    done
    proxy_stop
  done
  echo "[proxy] tinyproxy did not come up: $(tail -3 "$dir/proxy.out")" >&2
  return 1
}

proxy_stop() {
  [ -n "$proxy_pid" ] || return 0
  kill "$proxy_pid" 2>/dev/null
  wait "$proxy_pid" 2>/dev/null
  proxy_pid=
}
