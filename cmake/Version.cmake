# One version for every binary we ship and every tool: the project's, and a build number that
# a release build passes (-DKORVESSA_BUILD_NUMBER=N; developer builds are 0).
set(KORVESSA_BUILD_NUMBER 0 CACHE STRING "Build number, the version's fourth part")
if(NOT KORVESSA_BUILD_NUMBER MATCHES "^[0-9]+$" OR KORVESSA_BUILD_NUMBER GREATER 65535)
  message(FATAL_ERROR "KORVESSA_BUILD_NUMBER must be a number from 0 to 65535")
endif()
set(KORVESSA_VERSION "${PROJECT_VERSION}.${KORVESSA_BUILD_NUMBER}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/korvessa_version.h.in
               ${KORVESSA_GENERATED_DIR}/korvessa_version.h @ONLY)
add_library(korvessa_version INTERFACE)
target_include_directories(korvessa_version INTERFACE ${KORVESSA_GENERATED_DIR})

# Gives a Windows binary its version information (the Details page of its Properties):
#   add_version_resource(TARGET DESCRIPTION [RESOURCES FILE...])
# RESOURCES: further resource script lines of the binary (an icon, a manifest).
function(add_version_resource target description)
  cmake_parse_arguments(ARG "" "" "RESOURCES" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(file_type VFT_DLL)
  else()
    set(file_type VFT_APP)
  endif()
  set(original_name "$<TARGET_FILE_NAME:${target}>")
  set(major ${PROJECT_VERSION_MAJOR})
  set(minor ${PROJECT_VERSION_MINOR})
  set(patch ${PROJECT_VERSION_PATCH})
  set(build ${KORVESSA_BUILD_NUMBER})
  list(JOIN ARG_RESOURCES "\n" extra)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  file(CONFIGURE OUTPUT ${rc}.in @ONLY CONTENT [[
#pragma code_page(65001)
#include <winresrc.h>

LANGUAGE LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED
@extra@

VS_VERSION_INFO VERSIONINFO
 FILEVERSION @major@,@minor@,@patch@,@build@
 PRODUCTVERSION @major@,@minor@,@patch@,@build@
 FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
 FILEFLAGS 0
 FILEOS VOS_NT_WINDOWS32
 FILETYPE @file_type@
 FILESUBTYPE VFT2_UNKNOWN
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080404b0"
    BEGIN
      VALUE "CompanyName", "Korvessa"
      VALUE "FileDescription", "@description@"
      VALUE "FileVersion", "@KORVESSA_VERSION@"
      VALUE "InternalName", "@original_name@"
      VALUE "LegalCopyright", "Copyright © 2026 Korvessa"
      VALUE "OriginalFilename", "@original_name@"
      VALUE "ProductName", "Korvessa安装"
      VALUE "ProductVersion", "@KORVESSA_VERSION@"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0804, 1200
  END
END
]])
  # The file name is only known per configuration.
  file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
  target_sources(${target} PRIVATE ${rc})
endfunction()
