# Embeds the development key fixtures into a header, so tests read them the same way natively
# and under Wine (where the source tree's paths mean nothing to a Windows program).
function(write_test_keys_header out)
  set(devkeys "${PROJECT_SOURCE_DIR}/tools/devkeys")
  set(content "// Generated from tools/devkeys; do not edit.\n#pragma once\n\n")
  foreach(pair "kVendorPrivateKey;vendor_private.pem" "kVendorPublicKey;vendor_public.pem"
               "kTestCaCertificate;test_ca.pem")
    list(GET pair 0 name)
    list(GET pair 1 file)
    file(READ "${devkeys}/${file}" pem)
    string(APPEND content "inline constexpr char ${name}[] = R\"PEM(${pem})PEM\";\n")
  endforeach()
  file(WRITE "${out}.tmp" "${content}")
  file(COPY_FILE "${out}.tmp" "${out}" ONLY_IF_DIFFERENT)
  file(REMOVE "${out}.tmp")
endfunction()
