# Our own code builds with warnings as errors; the libraries from Debian's sources do not.
option(KORVESSA_WERROR "Treat warnings in the project's own code as errors" ON)

function(project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
  if(KORVESSA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
