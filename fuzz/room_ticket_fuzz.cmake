# The ticket reader is the loopback application server's. The top level adds the test service only
# for tests and tools, so the fuzz build adds its application library here.
if(NOT TARGET kyz_testservice_app)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/testservice/app ${CMAKE_BINARY_DIR}/fuzz_testservice_app)
endif()
target_link_libraries(${target} PRIVATE kyz_testservice_app)
