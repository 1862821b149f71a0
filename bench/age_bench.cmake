target_link_libraries(${target} PRIVATE kyz_api_age)
