# The project's own sources follow .clang-format.
#   cmake -DSOURCE_DIR=<top> -P check_format.cmake
cmake_minimum_required(VERSION 3.25)
set(folders app context protocol services download ui uikit engine tools tests fuzz bench)
set(sources "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  list(APPEND sources ${found})
endforeach()
list(FILTER sources EXCLUDE REGEX "/third_party/")
execute_process(COMMAND clang-format --dry-run --Werror ${sources}
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "run 'make format' to apply .clang-format")
endif()
