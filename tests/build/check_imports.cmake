# Every Windows binary we build is a 64-bit PE whose load-time imports are Windows KnownDLLs only:
# the C++ runtime, winpthreads, zlib, curl and OpenSSL are linked in, so nothing else has to ship,
# and every other system DLL is delay-loaded (cmake/DelayLoad.cmake), so a DLL planted beside a
# program can never be loaded before the program restricts its DLL search to System32.
#   cmake -DOBJDUMP=<objdump> -DBIN_DIR=<folder> -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
# The KnownDLLs of every Windows version the client runs on (7 to 11), as far as we use them.
set(known_dlls
    advapi32 comdlg32 gdi32 imm32 kernel32 msvcrt ole32 oleaut32 psapi rpcrt4 setupapi shell32
    shlwapi user32 ws2_32)

file(GLOB binaries "${BIN_DIR}/*.exe" "${BIN_DIR}/*.dll")
list(LENGTH binaries count)
if(count EQUAL 0)
  message(FATAL_ERROR "no Windows binaries in ${BIN_DIR}")
endif()

set(failures "")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(APPEND failures "${binary}: objdump failed\n")
    continue()
  endif()
  if(NOT dump MATCHES "file format pei-x86-64")
    string(APPEND failures "${binary}: not a 64-bit Windows binary\n")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: ([^ \t\r]+).*" "\\1" dll "${line}")
    string(TOLOWER "${dll}" dll)
    string(REGEX REPLACE "\\.dll$" "" name "${dll}")
    if(NOT name IN_LIST known_dlls AND NOT name MATCHES "^api-ms-win-")
      string(APPEND failures "${binary}: imports ${dll} at load time\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Binaries that import more than KnownDLLs at load time (delay-load the "
                      "rest in cmake/DelayLoad.cmake):\n${failures}")
endif()
message(STATUS "${count} binaries import KnownDLLs only at load time")
