# make dist on a built tree: the zip holds exactly the client, its crash reporter, the engine
# library and the README, the binaries byte for byte the signed build outputs, and its SHA-256 is
# printed.
#   cmake -DBUILD_DIR=... -DZIP=... -DBIN_DIR=... -P check_dist.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target dist
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the dist target failed:\n${output}")
endif()
file(SHA256 ${ZIP} digest)
string(FIND "${output}" "${digest}" printed)
if(printed EQUAL -1)
  message(FATAL_ERROR "the zip's SHA-256 ${digest} was not printed:\n${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing
                RESULT_VARIABLE result)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(SORT entries)
if(NOT result EQUAL 0 OR NOT entries STREQUAL "ErrorReporter.exe;Korvessa.exe;README.txt;xldl.dll")
  message(FATAL_ERROR "the zip holds [${entries}], not exactly ErrorReporter.exe, Korvessa.exe, "
                      "README.txt, xldl.dll")
endif()

set(unpacked ${BUILD_DIR}/dist-check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${unpacked})
foreach(binary Korvessa.exe ErrorReporter.exe xldl.dll)
  file(SHA256 ${unpacked}/${binary} packed)
  file(SHA256 ${BIN_DIR}/${binary} built)
  if(NOT packed STREQUAL built)
    message(FATAL_ERROR "${binary} in the zip differs from the build's")
  endif()
endforeach()
file(READ ${unpacked}/README.txt readme)
if(NOT readme MATCHES "快速安装")
  message(FATAL_ERROR "README.txt is not the Chinese user README")
endif()
file(REMOVE_RECURSE ${unpacked})
message(STATUS "dist: ${ZIP} is complete")
