# The echo-canceller node lives in a library of its own above the subsystem libraries.
target_link_libraries(${target} PRIVATE kyz_aec_node)
