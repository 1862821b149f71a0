# The demo's loopback service runs in the benchmark's process and its two hosts as processes of
# their own, as in the demo; libopus is the floor beside them.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tools/demo/demo_service.cpp
                                 ${PROJECT_SOURCE_DIR}/tools/demo/host_process.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tools/demo)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_HOST_OPUS REQUIRED IMPORTED_TARGET opus)
target_link_libraries(${target} PRIVATE kyz_api_auth kyz_testservice_app kyz_testservice_room kyz_testservice_speech
                                        PkgConfig::KYZ_JSONCPP PkgConfig::BENCH_HOST_OPUS)
# tools/ comes after bench/: the host's target is named here and resolved when the build is generated.
if(KYZ_BUILD_TOOLS)
  add_dependencies(${target} kyz_demo_host)
  target_compile_definitions(${target} PRIVATE KYZ_DEMO_HOST_PROGRAM="$<TARGET_FILE:kyz_demo_host>")
endif()
# Both hosts run under the LD_PRELOAD allocation counter where the tree has it.
if(TARGET kyz_alloc_preload)
  add_dependencies(${target} kyz_alloc_preload)
  target_compile_definitions(${target} PRIVATE KYZ_ALLOC_PRELOAD_LIB="$<TARGET_FILE:kyz_alloc_preload>")
endif()
