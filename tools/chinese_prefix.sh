# chinese_prefix PREFIX: a Wine prefix for running the client as its users see it, with the
# Chinese code page of the systems it is made for, under which Wine knows the CJK font by its
# Chinese family name; it trusts the local test CA. Source tests/harness/wine.sh first; run
# programs in it with LC_ALL=zh_CN.UTF-8.
chinese_prefix() {
  # Wine takes the Windows code page from the locale's name and the charset of file names from
  # the locale itself, so the locale must exist or no file with a Chinese name can be written.
  if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    sed -i 's/^# *\(zh_CN\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    locale-gen >/dev/null
  fi
  wine_environment "$1"
  wine_prefix "$top/tools/devkeys/test_ca.pem" build/win64/bin/import_root_ca.exe
  local fonts="$WINEPREFIX/chinese-fonts.reg"
  [ -f "$fonts" ] && return 0
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
    '"微软雅黑"="文泉驿微米黑"' '"Microsoft YaHei"="文泉驿微米黑"' '' |
    iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$fonts.tmp"
  LC_ALL=zh_CN.UTF-8 "$WINE64" regedit /S "$(winepath -w "$fonts.tmp")"
  "$WINESERVER" -w
  mv "$fonts.tmp" "$fonts"
}
