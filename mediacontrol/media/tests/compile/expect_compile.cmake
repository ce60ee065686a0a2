# Compiles SOURCE with -DNAME=<NAME> (syntax only) and checks the outcome: EXPECT "ok" needs a
# clean compile, anything else is a pattern the compiler's complaint must hold.
# Arguments: COMPILER, SOURCE, NAME, INCLUDES (directories separated by '|'), EXPECT.
string(REPLACE "|" ";" _dirs "${INCLUDES}")
# System directories come last on their own; naming them again breaks the C++ library headers.
list(REMOVE_ITEM _dirs /usr/include /usr/local/include)
set(_flags -std=c++17 -fsyntax-only -DNAME=${NAME})
foreach(_d ${_dirs})
  list(APPEND _flags "-I${_d}")
endforeach()
execute_process(COMMAND ${COMPILER} ${_flags} ${SOURCE}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(EXPECT STREQUAL "ok")
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "case ${NAME} should compile:\n${_err}")
  endif()
else()
  if(_rc EQUAL 0)
    message(FATAL_ERROR "case ${NAME} compiled, but must not")
  endif()
  if(NOT _err MATCHES "${EXPECT}")
    message(FATAL_ERROR "case ${NAME} failed for another reason:\n${_err}")
  endif()
endif()
