# Deployment values, compiled into the client. The defaults point at the bundled local vendor
# server, so a default build runs out of the box; a production build passes its own with -D.
set(KORVESSA_VENDOR_BASE_URL "https://127.0.0.1:8443/" CACHE STRING
    "Vendor server base URL (https, ending in /)")
set(KORVESSA_VENDOR_PUBLIC_KEY "${PROJECT_SOURCE_DIR}/tools/devkeys/vendor_public.pem" CACHE FILEPATH
    "PEM public key (1024-bit RSA) whose private half the vendor server holds")
set(KORVESSA_SUPPORT_CHAT_URL "https://127.0.0.1:8443/support/chat" CACHE STRING
    "Customer-service chat page")
set(KORVESSA_SUPPORT_REMOTE_URL "https://127.0.0.1:8443/support/remote" CACHE STRING
    "Remote-assistance tool site")
set(KORVESSA_SUPPORT_ARCHIVER_URL "https://127.0.0.1:8443/support/archiver" CACHE STRING
    "Archive tool site")
set(KORVESSA_SUPPORT_HELP_URL "https://127.0.0.1:8443/support/help" CACHE STRING
    "Help document")
option(KORVESSA_UPDATER_ALLOW_HTTP
       "Let the self-update download its updater over plain http (for a deployment without https)"
       OFF)
if(KORVESSA_UPDATER_ALLOW_HTTP)
  set(KORVESSA_UPDATER_ALLOW_HTTP_VALUE true)
else()
  set(KORVESSA_UPDATER_ALLOW_HTTP_VALUE false)
endif()
set(KORVESSA_TEST_CA "${PROJECT_SOURCE_DIR}/tools/devkeys/test_ca.pem" CACHE FILEPATH
    "Local and test builds only: CA of the local vendor server, trusted by the test Wine prefix")

if(NOT KORVESSA_VENDOR_BASE_URL MATCHES "^https?://.+/$")
  message(FATAL_ERROR "KORVESSA_VENDOR_BASE_URL must be an http(s) address ending in /")
endif()
string(LENGTH "${KORVESSA_VENDOR_BASE_URL}" _base_url_length)
if(_base_url_length GREATER 255)
  message(FATAL_ERROR "KORVESSA_VENDOR_BASE_URL is longer than 255 characters")
endif()

set(KORVESSA_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/deployment_settings.h.in"
               "${KORVESSA_GENERATED_DIR}/deployment_settings.h" @ONLY)

add_custom_command(
  OUTPUT "${KORVESSA_GENERATED_DIR}/server_key_block.h"
  COMMAND ${CMAKE_COMMAND} -DPEM=${KORVESSA_VENDOR_PUBLIC_KEY}
          -DOUT=${KORVESSA_GENERATED_DIR}/server_key_block.h
          -P ${CMAKE_CURRENT_LIST_DIR}/ServerKeyBlock.cmake
  DEPENDS "${KORVESSA_VENDOR_PUBLIC_KEY}" "${CMAKE_CURRENT_LIST_DIR}/ServerKeyBlock.cmake"
  COMMENT "Scrambling the vendor public key into the stored key block")
add_custom_target(server_key_block DEPENDS "${KORVESSA_GENERATED_DIR}/server_key_block.h")
