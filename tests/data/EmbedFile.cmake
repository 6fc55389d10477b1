# Embeds a small binary fixture into a header as a byte array, so tests read it the same way
# natively and under Wine.
function(embed_file input output symbol)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE "${output}.tmp"
       "// Generated from ${input}; do not edit.\n#pragma once\n\n"
       "inline constexpr unsigned char ${symbol}[] = {${bytes}};\n")
  file(COPY_FILE "${output}.tmp" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.tmp")
endfunction()
