# Compiles the two annotation samples with clang: the clean one must pass, the breach must fail
# with a thread-safety error.
foreach(sample guarded_ok guarded_breach)
  execute_process(
    COMMAND ${CLANG} -std=c++17 -fsyntax-only -Wthread-safety -Werror -I${SRC} ${DIR}/${sample}.cpp
    RESULT_VARIABLE result ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(sample STREQUAL "guarded_ok" AND NOT result EQUAL 0)
    message(FATAL_ERROR "guarded_ok.cpp does not compile:\n${err}")
  endif()
  if(sample STREQUAL "guarded_breach" AND (result EQUAL 0 OR NOT err MATCHES "requires holding mutex"))
    message(FATAL_ERROR "guarded_breach.cpp was not refused for its unguarded write:\n${err}")
  endif()
endforeach()
