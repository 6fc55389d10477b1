# Authenticode signatures made at build time with osslsigncode.
find_program(KORVESSA_OSSLSIGNCODE osslsigncode REQUIRED)

# Signs input into output with the certificate and private key given (PEM files).
function(sign_file input output certificate key)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${output}
    COMMAND ${KORVESSA_OSSLSIGNCODE} sign -certs ${certificate} -key ${key} -h sha256
            -n Korvessa -in ${input} -out ${output}
    DEPENDS ${input} ${certificate} ${key}
    COMMENT "Signing ${output}"
    VERBATIM)
endfunction()

# Makes a binary we ship ready: linked with page-aligned sections, then after each link its debug
# information moved to FILE.debug beside it (linked by name, so debuggers still find it; the
# shipped file is a fifth of the size), then signed in place with the publisher's certificate and
# key (the development publisher unless the build passes its own).
function(ship_binary target)
  # Sections at page-aligned places in the file, so that a loader can map the program and its
  # DLLs from the file as they are; Wine reads an image with the default 512-byte alignment
  # whole into private memory, every page of it resident from the start.
  target_link_options(${target} PRIVATE -Wl,--file-alignment=4096)
  set(file "$<TARGET_FILE:${target}>")
  set(timestamp)
  if(KORVESSA_TIMESTAMP_URL)
    set(timestamp -ts ${KORVESSA_TIMESTAMP_URL})
  endif()
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${file}.debug ${file}
    COMMAND ${KORVESSA_OSSLSIGNCODE} sign -certs ${KORVESSA_PUBLISHER_CERT}
            -key ${KORVESSA_PUBLISHER_KEY} -h sha256 -n Korvessa ${timestamp}
            -in ${file} -out ${file}.signed
    COMMAND ${CMAKE_COMMAND} -E rename ${file}.signed ${file}
    COMMENT "Splitting the debug information of ${target} and signing it"
    VERBATIM)
endfunction()

# Signs a test's library in place with the development publisher, as the client's own libraries
# are signed: the client loads no library of its own that the publisher did not sign.
function(sign_test_binary target)
  set(file "$<TARGET_FILE:${target}>")
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${KORVESSA_OSSLSIGNCODE} sign -certs ${KORVESSA_PUBLISHER_CERT}
            -key ${KORVESSA_PUBLISHER_KEY} -h sha256 -n Korvessa -in ${file} -out ${file}.signed
    COMMAND ${CMAKE_COMMAND} -E rename ${file}.signed ${file}
    COMMENT "Signing ${target}"
    VERBATIM)
endfunction()
