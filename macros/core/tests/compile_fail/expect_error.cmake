# Compiles SRC (standard STD) with -DCASE_<CASE> and succeeds when the compiler refuses it
# with an error that names CASE; CASE "control" must compile.
execute_process(
  COMMAND ${CXX} ${STD} -fsyntax-only -I${INCLUDE} -DCASE_${CASE} ${SRC}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(CASE STREQUAL "control")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the file does not compile without a case:\n${err}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "${CASE}: compiled, but must not")
elseif(NOT err MATCHES "${CASE}")
  message(FATAL_ERROR "${CASE}: refused for another reason:\n${err}")
endif()
