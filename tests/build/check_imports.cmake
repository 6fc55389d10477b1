# Every Windows binary we build is a 64-bit PE whose imports are Windows system DLLs only: the
# C++ runtime, winpthreads, zlib, curl and OpenSSL are linked in, so nothing else has to ship.
#   cmake -DOBJDUMP=<objdump> -DBIN_DIR=<folder> -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
set(system_dlls
    advapi32 bcrypt comctl32 comdlg32 crypt32 dbghelp gdi32 gdiplus imm32 iphlpapi kernel32
    msimg32 msvcrt ole32 oleacc oleaut32 rpcrt4 secur32 setupapi shcore shell32 shlwapi user32
    userenv uxtheme version winmm wintrust ws2_32 wtsapi32 dwmapi)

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
    if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-")
      string(APPEND failures "${binary}: imports ${dll}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Binaries with imports beyond the system's DLLs:\n${failures}")
endif()
message(STATUS "${count} binaries import system DLLs only")
