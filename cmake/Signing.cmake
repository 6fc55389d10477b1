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
