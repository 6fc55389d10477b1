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
# The publisher whose signature the self-update demands of the updater before it moves it into
# place or starts it; the development publisher signs the test updaters.
set(KORVESSA_PUBLISHER_CERT "${PROJECT_SOURCE_DIR}/tools/devkeys/publisher.pem" CACHE FILEPATH
    "PEM certificate of the publisher that signs the updater")
set(KORVESSA_PUBLISHER_KEY "${PROJECT_SOURCE_DIR}/tools/devkeys/publisher.key" CACHE FILEPATH
    "PEM private key of that certificate: Korvessa.exe and xldl.dll are signed with it at build time")
set(KORVESSA_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamping service for the signatures (production builds; none by default)")
set(KORVESSA_PUBLISHER_KEY_SHA256 "" CACHE STRING
    "SHA-256 (64 hex digits) of the publisher's SubjectPublicKeyInfo; empty: taken from KORVESSA_PUBLISHER_CERT")
option(KORVESSA_ALLOW_HTTP_BASE_URL
       "Accept a plain http vendor base URL (development only: the client runs elevated)" OFF)
option(KORVESSA_ALLOW_HTTP_PACKAGES
       "Let packages be downloaded over plain http (development only: the client runs elevated)"
       OFF)
if(KORVESSA_ALLOW_HTTP_PACKAGES)
  set(KORVESSA_ALLOW_HTTP_PACKAGES_VALUE true)
else()
  set(KORVESSA_ALLOW_HTTP_PACKAGES_VALUE false)
endif()
set(KORVESSA_TEST_CA "${PROJECT_SOURCE_DIR}/tools/devkeys/test_ca.pem" CACHE FILEPATH
    "Local and test builds only: CA of the local vendor server, trusted by the test Wine prefix")

if(KORVESSA_ALLOW_HTTP_BASE_URL)
  set(_base_url_pattern "^https?://.+/$")
else()
  set(_base_url_pattern "^https://.+/$")
endif()
if(NOT KORVESSA_VENDOR_BASE_URL MATCHES "${_base_url_pattern}")
  message(FATAL_ERROR "KORVESSA_VENDOR_BASE_URL must be an https address ending in / "
                      "(plain http only with -DKORVESSA_ALLOW_HTTP_BASE_URL=ON)")
endif()
string(LENGTH "${KORVESSA_VENDOR_BASE_URL}" _base_url_length)
if(_base_url_length GREATER 255)
  message(FATAL_ERROR "KORVESSA_VENDOR_BASE_URL is longer than 255 characters")
endif()

# The SHA-256 (lower-case hex) of a PEM certificate's SubjectPublicKeyInfo; empty when the
# certificate cannot be read.
function(certificate_key_sha256 certificate out_var)
  find_program(KORVESSA_OPENSSL openssl REQUIRED)
  execute_process(
    COMMAND ${KORVESSA_OPENSSL} x509 -in ${certificate} -noout -pubkey
    COMMAND ${KORVESSA_OPENSSL} pkey -pubin -outform DER
    COMMAND ${KORVESSA_OPENSSL} dgst -sha256 -r
    OUTPUT_VARIABLE digest ERROR_QUIET)
  string(REGEX MATCH "^[0-9a-f]+" digest "${digest}")
  set(${out_var} "${digest}" PARENT_SCOPE)
endfunction()

if(KORVESSA_PUBLISHER_KEY_SHA256 STREQUAL "")
  certificate_key_sha256(${KORVESSA_PUBLISHER_CERT} KORVESSA_PUBLISHER_KEY_SHA256_VALUE)
else()
  string(TOLOWER "${KORVESSA_PUBLISHER_KEY_SHA256}" KORVESSA_PUBLISHER_KEY_SHA256_VALUE)
endif()
string(LENGTH "${KORVESSA_PUBLISHER_KEY_SHA256_VALUE}" _publisher_digest_length)
if(NOT _publisher_digest_length EQUAL 64 OR NOT KORVESSA_PUBLISHER_KEY_SHA256_VALUE MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "No publisher key digest: set KORVESSA_PUBLISHER_KEY_SHA256 to 64 hex digits "
                      "or KORVESSA_PUBLISHER_CERT to a readable PEM certificate")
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
