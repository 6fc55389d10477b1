# Windows maps its KnownDLLs from System32 itself; any other DLL a program imports is looked up
# in the program's folder first. The client runs as administrator from the user's Downloads
# folder, where a web page may have dropped a DLL named like a system one, so every system DLL
# that is not a KnownDLL is imported through a delay-load library instead: its functions are
# bound at their first call, after the process has restricted the DLL search to System32
# (app/process_entry_win.cpp).
#
# The delay-load libraries are made from MinGW-w64's import libraries (functions only: data
# cannot be delay-loaded, so a data import fails the link rather than the program), keep the
# import library's own code members (GDI+'s GUIDs and helpers), and come first on every link's
# library path, so `-lcrypt32` from any target or dependency finds them.
set(KORVESSA_DELAY_LOADED_DLLS
    bcrypt comctl32 crypt32 dbghelp dwmapi gdiplus iphlpapi msimg32 oleacc secur32 shcore
    userenv uxtheme version winhttp winmm wintrust wtsapi32)

find_program(MINGW_NM NAMES ${MINGW_TRIPLET}-nm REQUIRED)
find_program(MINGW_DLLTOOL NAMES ${MINGW_TRIPLET}-dlltool REQUIRED)
find_program(MINGW_AR NAMES ${MINGW_TRIPLET}-ar REQUIRED)
set(mingw_lib_dir /usr/${MINGW_TRIPLET}/lib)

set(delay_dir ${CMAKE_BINARY_DIR}/delay-load)
file(MAKE_DIRECTORY ${delay_dir})
foreach(dll IN LISTS KORVESSA_DELAY_LOADED_DLLS)
  set(import_lib ${mingw_lib_dir}/lib${dll}.a)
  set(delay_lib ${delay_dir}/lib${dll}.a)
  if(NOT EXISTS ${import_lib})
    message(FATAL_ERROR "no import library for ${dll}.dll at ${import_lib}")
  endif()
  if(EXISTS ${delay_lib} AND NOT ${import_lib} IS_NEWER_THAN ${delay_lib})
    continue()
  endif()
  execute_process(COMMAND ${MINGW_NM} ${import_lib} OUTPUT_VARIABLE symbols ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  # A function has a thunk (T name) beside its import slot (I __imp_name); data has the slot only.
  string(REGEX MATCHALL "[\r\n][0-9a-f]+ T [A-Za-z0-9_@?$]+" thunks "${symbols}")
  set(exports "")
  foreach(thunk IN LISTS thunks)
    string(REGEX REPLACE ".* T " "" name "${thunk}")
    if(NOT name MATCHES "^_head_" AND symbols MATCHES "I __imp_${name}[\r\n]")
      list(APPEND exports ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES exports)
  list(JOIN exports "\n" exports)
  file(WRITE ${delay_dir}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
  execute_process(COMMAND ${MINGW_DLLTOOL} --input-def ${delay_dir}/${dll}.def
                          --dllname ${dll}.dll --output-delaylib ${delay_lib}
                  COMMAND_ERROR_IS_FATAL ANY)
  # Import stubs are named lib<dll>s<n>.o, lib<dll>h.o and lib<dll>t.o; anything else is code.
  execute_process(COMMAND ${MINGW_AR} t ${import_lib} OUTPUT_VARIABLE members
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\r\n]+" members "${members}")
  list(FILTER members EXCLUDE REGEX "^lib${dll}[sht][0-9]*\\.o$")
  if(members)
    set(extract_dir ${delay_dir}/${dll}-members)
    file(MAKE_DIRECTORY ${extract_dir})
    execute_process(COMMAND ${MINGW_AR} x ${import_lib} ${members}
                    WORKING_DIRECTORY ${extract_dir} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${MINGW_AR} rs ${delay_lib} ${members}
                    WORKING_DIRECTORY ${extract_dir} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
add_link_options(-L${delay_dir})
