# The web servers real mirrors run, each capping every connection its own way, for the download
# bench (sourced by download_bench.sh). None of them is ours: their pacing, bursts and validators
# are what users meet.
#
#   mirror_servers_start WORK WWW   starts them on free loopback ports over the files in WWW;
#                                   sets mirror_nginx, mirror_lighttpd, mirror_apache and
#                                   mirror_balancer to their base addresses
#   mirror_servers_stop             stops what it started
#   nginx_config_head FOLDER WORKERS  prints the start of an nginx configuration that keeps its
#                                   pid, log and temporary files in FOLDER, up to the open http
#                                   block
#
# nginx's limit_rate grants every response a second's worth at once before it paces; lighttpd
# and Apache's mod_ratelimit pace in lumps. The balancer is nginx in front of two nginx nodes
# that hold the same bytes under other modification times, so each node answers with an ETag and
# Last-Modified of its own, and every request goes to the next node in turn.

mirror_pids=()

# A port nobody listens on, of a range the bench owns.
mirror_free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  done
  echo "$port"
}

nginx_config_head() {
  local folder=$1 workers=$2
  cat <<CONF
worker_processes $workers;
pid $folder/nginx.pid;
error_log $folder/error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $folder;
  proxy_temp_path $folder;
  fastcgi_temp_path $folder;
  uwsgi_temp_path $folder;
  scgi_temp_path $folder;
CONF
}

mirror_wait_for() {
  local port=$1
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "bench: no server came up on port $port" >&2
  return 1
}

mirror_servers_start() {
  local work=$1 www=$2
  local folder="$work/mirrors"
  rm -rf "$folder"
  mkdir -p "$folder"/{nginx,node0,node1,lighttpd,apache}
  # The nodes' copies differ in their modification time only.
  local file
  for file in "$www"/file_*.bin; do
    cp --reflink=auto "$file" "$folder/node0/"
    cp --reflink=auto "$file" "$folder/node1/"
  done
  touch -d '2026-01-01 00:00:00' "$folder"/node0/*
  touch -d '2026-02-01 00:00:00' "$folder"/node1/*

  local nginx_port balancer_port node0_port node1_port
  nginx_port=$(mirror_free_port)
  balancer_port=$(mirror_free_port)
  node0_port=$(mirror_free_port)
  node1_port=$(mirror_free_port)
  {
    nginx_config_head "$folder/nginx" 2
    cat <<CONF
  server {
    listen 127.0.0.1:$nginx_port;
    root $www;
    location /512k/ { alias $www/; limit_rate 512k; }
    location /1m/ { alias $www/; limit_rate 1m; }
    location /4m/ { alias $www/; limit_rate 4m; }
  }
  server {
    listen 127.0.0.1:$node0_port;
    root $folder/node0;
    limit_rate 4m;
  }
  server {
    listen 127.0.0.1:$node1_port;
    root $folder/node1;
    limit_rate 4m;
  }
  upstream nodes {
    server 127.0.0.1:$node0_port;
    server 127.0.0.1:$node1_port;
  }
  server {
    listen 127.0.0.1:$balancer_port;
    location / {
      proxy_pass http://nodes;
      proxy_buffering off;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
}
CONF
  } >"$folder/nginx/nginx.conf"
  nginx -c "$folder/nginx/nginx.conf" -p "$folder/nginx" || return 1
  mirror_nginx_pidfile="$folder/nginx/nginx.pid"

  local lighttpd_port
  lighttpd_port=$(mirror_free_port)
  cat >"$folder/lighttpd/lighttpd.conf" <<CONF
server.document-root = "$www"
server.bind = "127.0.0.1"
server.port = $lighttpd_port
server.errorlog = "$folder/lighttpd/error.log"
server.max-connections = 256
connection.kbytes-per-second = 2048
CONF
  lighttpd -D -f "$folder/lighttpd/lighttpd.conf" >"$folder/lighttpd/out.log" 2>&1 &
  mirror_pids+=($!)

  local apache_port
  apache_port=$(mirror_free_port)
  local modules=/usr/lib/apache2/modules
  cat >"$folder/apache/apache.conf" <<CONF
ServerRoot "$folder/apache"
ServerName 127.0.0.1
Listen 127.0.0.1:$apache_port
PidFile "$folder/apache/apache.pid"
ErrorLog "$folder/apache/error.log"
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule ratelimit_module $modules/mod_ratelimit.so
LoadModule env_module $modules/mod_env.so
User www-data
Group www-data
DocumentRoot "$www"
<Directory "$www">
  Require all granted
  SetOutputFilter RATE_LIMIT
  SetEnv rate-limit 1024
</Directory>
CONF
  apache2 -f "$folder/apache/apache.conf" -DFOREGROUND >"$folder/apache/out.log" 2>&1 &
  mirror_pids+=($!)

  mirror_wait_for "$nginx_port" && mirror_wait_for "$balancer_port" &&
    mirror_wait_for "$lighttpd_port" && mirror_wait_for "$apache_port" || return 1
  mirror_nginx="http://127.0.0.1:$nginx_port"
  mirror_lighttpd="http://127.0.0.1:$lighttpd_port"
  mirror_apache="http://127.0.0.1:$apache_port"
  mirror_balancer="http://127.0.0.1:$balancer_port"
}

mirror_servers_stop() {
  [ -n "${mirror_nginx_pidfile:-}" ] && [ -s "$mirror_nginx_pidfile" ] &&
    kill "$(cat "$mirror_nginx_pidfile")" 2>/dev/null
  local pid
  for pid in "${mirror_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  mirror_pids=()
}
