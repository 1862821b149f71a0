target_link_libraries(${target} PRIVATE kyz_age)
