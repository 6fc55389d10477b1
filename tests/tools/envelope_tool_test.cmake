# The envelope tool, run as support staff would: exit codes, exact output, and a call to the
# test vendor server when the harness has started one.
#   cmake -DTOOL=<envelope> [-DEMULATOR=<wine64>] -DKEYS=<tools/devkeys> -P envelope_tool_test.cmake
cmake_minimum_required(VERSION 3.25)

set(key "${KEYS}/vendor_public.pem")
set(ca "${KEYS}/test_ca.pem")
if(EMULATOR)
  # A Windows program sees the host's files on drive Z:.
  set(key "Z:${key}")
  set(ca "Z:${ca}")
endif()
set(failures "")

# run(NAME EXPECTED_EXIT EXPECTED_STDOUT [INPUT FILE] ARGS...)
function(run name expected_exit expected_out)
  cmake_parse_arguments(ARG "" "INPUT" "" ${ARGN})
  set(input_option "")
  if(ARG_INPUT)
    set(input_option INPUT_FILE "${ARG_INPUT}")
  endif()
  execute_process(COMMAND ${EMULATOR} "${TOOL}" ${ARG_UNPARSED_ARGUMENTS} ${input_option}
                  RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT exit_code STREQUAL expected_exit)
    string(APPEND failures "${name}: exit ${exit_code}, expected ${expected_exit}\n${err}\n")
  elseif(NOT expected_out STREQUAL "*" AND NOT out STREQUAL expected_out)
    string(APPEND failures "${name}: printed [${out}], expected [${expected_out}]\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
  set(last_out "${out}" PARENT_SCOPE)
endfunction()

run("request worked example" 0 "a/b?v_=AgAAAOYb8st4PTEmbm9uY2U9NDI%3D\n"
    request --flags 2 --nonce 42 --key "${key}" "a/b?x=1")
run("request scrambled" 0 "a/b?v_=AQAAABkJGcmpLLzc\n"
    request --flags 1 --nonce 42 --key "${key}" a/b)
run("request too small" 1 "" request --flags 2 --nonce 42 --key "${key}" --capacity 20 a/b)
run("request without nonce" 2 "" request --flags 2 --key "${key}" a/b)
run("unknown command" 2 "" encode a/b)

set(body_file "${CMAKE_CURRENT_BINARY_DIR}/envelope_body.txt")
file(WRITE "${body_file}" "AwAAALc6hHxI3endXOwoSN0ZCRnJqd1c3bzc3Sg=")
run("response worked example" 0 "{\"a\":1}" response --nonce 42 --key "${key}" INPUT "${body_file}")
run("response other nonce" 1 "" response --nonce 43 --key "${key}" INPUT "${body_file}")
run("response missing key file" 2 "" response --nonce 42 --key "${key}.missing"
    INPUT "${body_file}")
file(WRITE "${body_file}" "{\"status\":\"FAILED\",\"msg\":\"x\"}")
run("response failure marker" 0 "{\"status\":\"FAILED\",\"msg\":\"x\"}"
    response --nonce 42 --key "${key}" INPUT "${body_file}")
file(REMOVE "${body_file}")

if(DEFINED ENV{KORVESSA_TEST_SERVER})
  set(cacert "")
  if(NOT EMULATOR)
    set(cacert --cacert "${ca}")
  endif()
  run("call catalogue" 0 "*" call --base-url "$ENV{KORVESSA_TEST_SERVER}" --key "${key}"
      --flags 7 ${cacert} "common/gameInfoData?versionId=1011&softId=150")
  if(NOT last_out MATCHES "\"gameInfos\"")
    string(APPEND failures "call catalogue: no catalogue in [${last_out}]\n")
  endif()
  run("call report" 0 "" call --base-url "$ENV{KORVESSA_TEST_SERVER}" --key "${key}" --flags 1
      --no-reply ${cacert} "/client/reportlog?&type=1")
  run("call refused" 1 "" call --base-url "$ENV{KORVESSA_TEST_SERVER}k/status=500/"
      --key "${key}" --flags 7 ${cacert} common/gameInfoData)
  # A reply that reports failure is a failed call, though the body decodes as it is.
  run("call failure marker" 1 "" call --base-url "$ENV{KORVESSA_TEST_SERVER}k/failure=1/"
      --key "${key}" --flags 7 ${cacert} common/gameInfoData)
else()
  string(APPEND failures "KORVESSA_TEST_SERVER is not set: run under tests/harness/run_all.sh\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
