# Wine for the Windows test tier; sourced by run_all.sh and tools/run_client.sh.
#
# wine_environment PREFIX  exports what every Windows program of the tests runs with
# wine_prefix CA_PEM IMPORT_TOOL  makes the prefix once (fonts, font mapping, test CA, no
#                                 debugger on crashes) and reuses it while nothing changed
# wine_server_start / wine_server_stop  a persistent wineserver; stopping it ends every program
#                                       of the prefix first, Wine's own services among them
# wine_processes                  the process ids of Wine programs still running on the prefix
# wine_user_defaults              clears the prefix user's proxy settings and puts the user's
#                                 data folder record back, which a test that sets them and was
#                                 cut short would leave behind
# virtual_display_start [SCREEN]  an Xvfb on a free display, exported as DISPLAY; its process id
#                                 in virtual_display_pid

WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
wine_server_pid=

wine_environment() {
  export WINEPREFIX=$1
  export WINEARCH=win64
  export WINEDEBUG=-all
  # No Mono or Gecko installer prompts: the machines have no network and we need neither.
  # The system DLLs that Windows does not keep among its KnownDLLs: Wine prefers its own copies
  # of them, where Windows takes a copy beside the program first (for DbgHelp even when the
  # program names the system's by full path), and the tests of planted DLLs need the Windows
  # behaviour. A Windows program's children take this from the host's environment, not from
  # their parent's.
  local planted="bcrypt,comctl32,crypt32,dbghelp,dwmapi,gdiplus,iphlpapi,msimg32,oleacc,secur32"
  planted+=",userenv,uxtheme,version,winhttp,winmm,wintrust,wtsapi32,msftedit,riched20"
  export WINEDLLOVERRIDES="mscoree,mshtml=;$planted=n,b"
  # Wine hands the host's variables to Windows programs, and curl with OpenSSL would then trust
  # the host's bundle instead of the Windows store: a test could pass for the wrong reason.
  unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE
}

# Starts after the prefix exists: the server belongs to the prefix folder's device and inode.
wine_server_start() {
  # A server left on this prefix by an earlier run (a persistent one never ends by itself).
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINESERVER" -w
  "$WINESERVER" -f -p >/dev/null 2>&1 &
  wine_server_pid=$!
  # Up once it listens on its socket; it exits at once if another server holds the prefix.
  local up=0
  for _ in $(seq 100); do
    kill -0 "$wine_server_pid" 2>/dev/null || break
    if find "/proc/$wine_server_pid/fd" -lname 'socket:*' 2>/dev/null | grep -q .; then
      up=1
      break
    fi
    sleep 0.05
  done
  if [ "$up" = 1 ]; then
    # The first program starts Wine's services and its desktop process, which keep the standard
    # handles they inherited: they must get /dev/null, not a test runner's pipe, or ctest waits
    # for the pipe's end as long as they live. The services live as long as the server; the
    # desktop process ends a second after its last program and the next program would start it
    # again with its own pipe. So the first program is a command interpreter waiting on a pipe
    # no one writes to: it starts both and holds the desktop until the server ends.
    local hold="$WINEPREFIX/korvessa-desktop-hold"
    rm -f "$hold"
    mkfifo "$hold" || return 1
    "$WINE64" cmd.exe /k <>"$hold" >/dev/null 2>&1 &
    local held=0 running
    for _ in $(seq 200); do
      running=$(for pid in $(wine_processes); do
        tr '\0' ' ' <"/proc/$pid/cmdline"
        echo
      done 2>/dev/null)
      if grep -q 'explorer.exe /desktop' <<<"$running" && grep -q 'services.exe' <<<"$running" &&
        ! grep -q 'wineboot.exe' <<<"$running"; then
        held=1
        break
      fi
      sleep 0.05
    done
    [ "$held" = 1 ] && return 0
    echo "[wine] the desktop process did not come up" >&2
    return 1
  fi
  echo "[wine] the wineserver did not come up" >&2
  return 1
}

wine_server_stop() {
  [ -n "$wine_server_pid" ] || return 0
  # The server's end alone leaves services.exe, winedevice.exe, plugplay.exe, rpcss.exe and
  # svchost.exe behind, one set per run.
  "$WINESERVER" -k >/dev/null 2>&1
  kill "$wine_server_pid" 2>/dev/null
  wait "$wine_server_pid" 2>/dev/null
  wine_server_pid=
}

# Wine's programs run from its loader; the harness's own shells share the prefix variable but
# not the loader.
wine_processes() {
  local exe pid
  for exe in $(find /proc -mindepth 2 -maxdepth 2 -name exe -lname '/usr/lib/wine/*' 2>/dev/null); do
    pid=${exe#/proc/}
    pid=${pid%/exe}
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
      echo "$pid"
  done
}

# Writes a registry file in the UTF-16 form regedit reads whatever the host's locale is.
# "Managed"="N": the virtual display has no window manager, and Wine would otherwise wait up to
# two seconds for one each time it hides a window it hands to the manager.
_wine_registry_file() {
  local out=$1
  printf '%s\r\n' \
    'Windows Registry Editor Version 5.00' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
    '"微软雅黑"="WenQuanYi Micro Hei"' \
    '"Microsoft YaHei"="WenQuanYi Micro Hei"' \
    '"Microsoft YaHei UI"="WenQuanYi Micro Hei"' \
    '"SimSun"="WenQuanYi Micro Hei"' \
    '"宋体"="WenQuanYi Micro Hei"' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]' \
    '"Debugger"=""' '"Auto"="0"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' \
    '"ShowCrashDialog"=dword:00000000' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' \
    '"Managed"="N"' '' |
    iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$out"
}

wine_user_defaults() {
  local reg="$WINEPREFIX/korvessa-user-defaults.reg" local_app_data
  # The prefix's own value, REG_EXPAND_SZ, which a .reg file spells as UTF-16 bytes.
  local_app_data=$(printf '%%USERPROFILE%%\\AppData\\Local\0' | iconv -f UTF-8 -t UTF-16LE |
    od -An -tx1 -v | tr -s ' \n' ',,' | sed 's/^,//; s/,$//')
  printf '%s\r\n' \
    'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections]' \
    '"DefaultConnectionSettings"=-' '' \
    '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings]' \
    '"ProxyEnable"=-' '"ProxyServer"=-' '"ProxyOverride"=-' '"AutoConfigURL"=-' '' \
    '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders]' \
    "\"Local AppData\"=hex(2):$local_app_data" '' |
    iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
  "$WINE64" regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
}

wine_prefix() {
  local ca=$1 import_tool=$2 stamp
  stamp=$( (cat "${BASH_SOURCE[0]}" "$ca"; "$WINE64" --version) | sha1sum | cut -c1-16)
  if [ -f "$WINEPREFIX/.korvessa-$stamp" ]; then return 0; fi
  echo "[wine] making the test prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$WINE64" wineboot -i >/dev/null 2>&1 || return 1
  # Debian's Wine does not find its own fonts, and GDI+ then draws no text at all.
  cp /usr/share/wine/fonts/*.ttf /usr/share/fonts/truetype/wqy/wqy-microhei.ttc \
    "$WINEPREFIX/drive_c/windows/Fonts/" || return 1
  local reg="$WINEPREFIX/korvessa.reg"
  _wine_registry_file "$reg"
  "$WINE64" regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1 || return 1
  "$WINE64" "$import_tool" "$(winepath -w "$ca")" || return 1
  # Links as a junction looks to Wine, which cannot make one itself: the download folder rule's
  # tests follow them into the Windows folder and into another folder, and the checks of what
  # the client loads and starts through them.
  mkdir -p "$WINEPREFIX/drive_c/korvessa-links" "$WINEPREFIX/drive_c/korvessa-links-target"
  ln -sfn ../windows "$WINEPREFIX/drive_c/korvessa-links/into-windows"
  ln -sfn ../korvessa-links-target "$WINEPREFIX/drive_c/korvessa-links/into-elsewhere"
  ln -sfn "../Program Files" "$WINEPREFIX/drive_c/korvessa-links/into-programs"
  # Files that are links, as a library or a list beside the program could be: the signature
  # check and the list's save refuse them.
  ln -sfn ../korvessa-links-target/linked.dll "$WINEPREFIX/drive_c/korvessa-links/linked.dll"
  ln -sfn ../korvessa-links-target/linked.dat "$WINEPREFIX/drive_c/korvessa-links/linked.dat"
  "$WINESERVER" -w
  touch "$WINEPREFIX/.korvessa-$stamp"
}

virtual_display_start() {
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${1:-2048x1536x24}" -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  virtual_display_pid=$!
  for _ in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  [ -s "$fd_file" ] || {
    rm -f "$fd_file"
    return 1
  }
  export DISPLAY=":$(head -1 "$fd_file")"
  rm -f "$fd_file"
}
