# Configures the host project in a fresh folder and compiles its one source file.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${HOST} -B ${WORK} -G ${GENERATOR} -DKYZ_DIR=${KYZ_DIR}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the host project failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} --target CMakeFiles/kyz_host.dir/main.cpp.o
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "compiling against the subproject failed")
endif()
