# The private sound server comes from the test support.
target_link_libraries(${target} PRIVATE kyz_test_support)
