#!/usr/bin/env bash
# Installs what the project needs on a Debian 12 machine and builds the Windows libraries
# (OpenSSL, libcurl, jsoncpp, pugixml, libpng, GoogleTest) from Debian's source packages.
#
# Each library lands in its own folder of the cache, named after the Debian version of its
# source and a hash of the recipe below, so a second run (or another checkout) reuses it and a
# changed recipe or a new Debian version builds afresh. The cache lives outside the source tree:
# $DEPS_CACHE, else ~/.cache/korvessa-deps.
#
# Usage: cmake/deps.sh [--packages-only]
# Writes build/deps-win64.cmake, which the win64 configuration reads.
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
cache=${DEPS_CACHE:-$HOME/.cache/korvessa-deps}
triplet=x86_64-w64-mingw32
jobs=$(nproc)
log() { printf '[deps] %s\n' "$*"; }

install_packages() {
  local wanted missing=()
  mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Source entries mirror the binary ones the machine already uses for Debian's archive, so no
# archive address is written here.
enable_sources() {
  local out=/etc/apt/sources.list.d/project-deb-src.sources
  [ -f "$out" ] && return 0
  local f found=0
  : >"$out.tmp"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$out" ] && continue
    grep -q 'debian-archive-keyring' "$f" || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$out.tmp"
    printf '\n' >>"$out.tmp"
    found=1
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb\s' /etc/apt/sources.list | grep -v -E 'cdrom:' | sed -e 's/^deb\s/deb-src /' \
      >/etc/apt/sources.list.d/project-deb-src.list || true
    [ -s /etc/apt/sources.list.d/project-deb-src.list ] && found=1
  fi
  if [ "$found" = 1 ]; then mv "$out.tmp" "$out"; else rm -f "$out.tmp"; fi
  apt-get update -qq
}

source_versions() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V -r -u
}

# Fetches and unpacks a source package (with Debian's patches applied) into $cache/src and
# prints its version. The archive's index may list a newer version than it serves, so versions
# are tried from the newest down until one downloads.
unpack_source() {
  local pkg=$1 ver dir dl="$cache/src/dl-$1"
  for ver in $(source_versions "$pkg"); do
    dir="$cache/src/$pkg-$ver"
    if [ ! -d "$dir" ]; then
      rm -rf "$dl" && mkdir -p "$dl"
      (cd "$dl" && apt-get source -qq --download-only "$pkg=$ver" >/dev/null 2>&1) || continue
      rm -rf "$dir.tmp"
      dpkg-source -x --no-check "$dl/${pkg}_${ver#*:}.dsc" "$dir.tmp" >/dev/null
      mv "$dir.tmp" "$dir"
      rm -rf "$dl"
    fi
    printf '%s' "$ver"
    return 0
  done
  log "no source of $pkg could be downloaded" >&2
  return 1
}

recipe_hash() { declare -f "$1" | sha1sum | cut -c1-8; }

# The client runs elevated, so OpenSSL must take nothing from the machine it runs on: no-dso
# leaves it unable to load any shared object (a provider or module a configuration names), and
# its built-in folders (configuration, certificates, modules) are given a name holding "|",
# which no Windows file name can, so no user can create them, where the default would be this
# machine's cache path, a folder under the root of any Windows drive. OPENSSL_NO_FILENAMES
# keeps the source paths of this machine out of the error records.
build_openssl() {
  local src=$1 prefix=$2
  local none='|none|'
  cd "$src"
  ./Configure mingw64 no-shared no-tests no-engine no-module no-dso -DOPENSSL_NO_FILENAMES \
    --cross-compile-prefix=$triplet- CC=gcc-posix CXX=g++-posix \
    --prefix="$prefix" --libdir=lib >/dev/null
  make -j"$jobs" build_libs OPENSSLDIR="$none" ENGINESDIR="$none" MODULESDIR="$none" >/dev/null
  make install_dev >/dev/null
}

build_curl() {
  local src=$1 prefix=$2 openssl=$3
  cd "$src"
  # Debian renames the library for its GnuTLS and NSS flavours; we build the OpenSSL one.
  local p
  for p in $(tac debian/patches/series | grep -v '^#'); do
    case "$p" in *gnutls* | *nss*) patch -R -p1 -s <"debian/patches/$p" ;; esac
  done
  # libcurl writes the TLS secrets to the file SSLKEYLOGFILE names, which any program of the
  # user can set for the elevated client; this build never opens a key log.
  sed -i 's/keylog_file_name = curl_getenv("SSLKEYLOGFILE");/keylog_file_name = NULL;/' \
    lib/vtls/keylog.c
  grep -q 'keylog_file_name = NULL;' lib/vtls/keylog.c
  autoreconf -fi >/dev/null 2>&1
  # No OpenSSL configuration is loaded and no CA file or folder of this machine is built in:
  # the Windows certificate store decides (CURLSSLOPT_NATIVE_CA). The source paths of this
  # machine stay out of the library.
  ./configure --host=$triplet CC=$triplet-gcc-posix --prefix="$prefix" \
    CFLAGS="-O2 -ffile-prefix-map=$src=." \
    --disable-openssl-auto-load-config --without-ca-bundle --without-ca-path \
    --without-ca-fallback \
    --disable-shared --enable-static --with-openssl="$openssl" --with-zlib=/usr/$triplet \
    --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict \
    --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp \
    --disable-gopher --disable-mqtt --disable-manual --disable-ntlm-wb --without-libpsl \
    --without-brotli --without-zstd --without-libidn2 --without-nghttp2 --without-librtmp \
    --without-libssh2 LIBS="-lws2_32 -lcrypt32 -lbcrypt -luser32 -ladvapi32" >/dev/null
  make -j"$jobs" -C lib >/dev/null
  make -C lib install >/dev/null
  make -C include install >/dev/null
}

cmake_cross() {
  local src=$1 prefix=$2
  shift 2
  cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$src/_build" -j"$jobs" >/dev/null
  cmake --install "$src/_build" >/dev/null
}

build_jsoncpp() {
  cmake_cross "$1" "$2" -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF \
    -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF
}

build_pugixml() { cmake_cross "$1" "$2" -DPUGIXML_BUILD_TESTS=OFF; }

build_libpng() {
  cmake_cross "$1" "$2" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
}

build_googletest() { cmake_cross "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON; }

# build_one PACKAGE RECIPE [EXTRA KEY] [RECIPE ARGS...] -> prints the install prefix
build_one() {
  local pkg=$1 recipe=$2 extra=$3
  shift 3
  local ver key prefix src
  ver=$(unpack_source "$pkg")
  src="$cache/src/$pkg-$ver"
  key="$pkg-${ver//[:~+]/_}-$(recipe_hash "$recipe")$extra"
  prefix="$cache/win64/$key"
  if [ ! -f "$prefix/.done" ]; then
    log "building $pkg $ver for Windows" >&2
    rm -rf "$prefix" "$src.build"
    cp -a "$src" "$src.build"
    # The compilers' chatter goes to a log, shown when the build fails.
    local log="$cache/logs/$key.log" rc
    mkdir -p "$cache/logs"
    set +e
    (
      set -e
      "$recipe" "$src.build" "$prefix" "$@"
    ) >"$log" 2>&1
    rc=$?
    set -e
    if [ "$rc" -ne 0 ]; then
      tail -40 "$log" >&2
      log "building $pkg failed; the whole log is $log" >&2
      return 1
    fi
    rm -rf "$src.build"
    touch "$prefix/.done"
  fi
  printf '%s' "$prefix"
}

main() {
  install_packages
  [ "${1:-}" = "--packages-only" ] && return 0
  enable_sources
  mkdir -p "$cache/win64" "$cache/src"
  local ossl curl json pugi png gtest
  ossl=$(build_one openssl build_openssl "")
  curl=$(build_one curl build_curl "-$(basename "$ossl")" "$ossl")
  json=$(build_one libjsoncpp build_jsoncpp "")
  pugi=$(build_one pugixml build_pugixml "")
  png=$(build_one libpng1.6 build_libpng "")
  gtest=$(build_one googletest build_googletest "")
  mkdir -p "$top/build"
  cat >"$top/build/deps-win64.cmake" <<EOF
# Written by cmake/deps.sh: the Windows libraries built from Debian's sources.
set(WIN_OPENSSL_ROOT "$ossl")
set(WIN_CURL_ROOT "$curl")
set(WIN_DEPS_PREFIXES "$ossl;$curl;$json;$pugi;$png;$gtest")
EOF
  log "Windows libraries ready in $cache/win64"
}

main "$@"
