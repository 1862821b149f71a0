# The heap-allocation counter, for the allocations per packet printed beside the packet rate.
target_link_libraries(${target} PRIVATE kyz_alloc_counter)
