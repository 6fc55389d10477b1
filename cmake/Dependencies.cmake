# One set of target names for both worlds: dep::curl, dep::ssl, dep::json, dep::xml and
# GTest::gtest(_main). Windows builds link the static libraries that cmake/deps.sh built from
# Debian's sources; native builds use Debian's -dev packages.
add_library(dep::curl INTERFACE IMPORTED)
add_library(dep::ssl INTERFACE IMPORTED)
add_library(dep::json INTERFACE IMPORTED)
add_library(dep::xml INTERFACE IMPORTED)

if(WIN32)
  set(WIN_DEPS_FILE "${PROJECT_SOURCE_DIR}/build/deps-win64.cmake" CACHE FILEPATH
      "Written by cmake/deps.sh: where the Windows libraries are")
  if(NOT EXISTS "${WIN_DEPS_FILE}")
    message(FATAL_ERROR "${WIN_DEPS_FILE} is missing: run cmake/deps.sh first (make deps)")
  endif()
  include("${WIN_DEPS_FILE}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${WIN_DEPS_PREFIXES})

  set(OPENSSL_ROOT_DIR "${WIN_OPENSSL_ROOT}")
  set(OPENSSL_USE_STATIC_LIBS ON)
  find_package(OpenSSL REQUIRED)
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
  target_link_libraries(dep::ssl INTERFACE OpenSSL::SSL OpenSSL::Crypto ws2_32 crypt32 bcrypt)

  find_library(WIN_CURL_LIBRARY libcurl.a PATHS "${WIN_CURL_ROOT}/lib" NO_DEFAULT_PATH REQUIRED)
  target_include_directories(dep::curl INTERFACE "${WIN_CURL_ROOT}/include")
  target_compile_definitions(dep::curl INTERFACE CURL_STATICLIB)
  target_link_libraries(dep::curl INTERFACE "${WIN_CURL_LIBRARY}" dep::ssl ZLIB::ZLIB
                        ws2_32 crypt32 bcrypt advapi32 user32)

  find_package(jsoncpp CONFIG REQUIRED)
  target_link_libraries(dep::json INTERFACE jsoncpp_static)
  find_package(pugixml CONFIG REQUIRED)
  target_link_libraries(dep::xml INTERFACE pugixml::static)
else()
  find_package(OpenSSL REQUIRED)
  find_package(CURL REQUIRED)
  target_link_libraries(dep::ssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)
  target_link_libraries(dep::curl INTERFACE CURL::libcurl)
  find_package(jsoncpp CONFIG REQUIRED)
  target_link_libraries(dep::json INTERFACE jsoncpp_lib)
  find_package(pugixml CONFIG REQUIRED)
  target_link_libraries(dep::xml INTERFACE pugixml::pugixml)
endif()

find_package(GTest REQUIRED)
include(GoogleTest)
