# The pushes are framed with the loopback room server's writers. The top level adds the test
# service only for tests and tools, so the fuzz build adds its room library here.
if(NOT TARGET kyz_testservice_room)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/testservice/room ${CMAKE_BINARY_DIR}/fuzz_testservice_room)
endif()
target_link_libraries(${target} PRIVATE kyz_testservice_room)
