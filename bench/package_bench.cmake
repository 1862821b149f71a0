# Opens the build's shared library at run time beside the static libraries it is linked with.
add_dependencies(${target} kyz)
target_compile_definitions(${target} PRIVATE KYZ_SHARED_LIBRARY="$<TARGET_FILE:kyz>")
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
