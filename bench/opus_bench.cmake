# The Opus wrappers (kyz_codecs) beside plain libopus; the speech comes from the test support.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_OPUS REQUIRED IMPORTED_TARGET opus)
target_link_libraries(${target} PRIVATE kyz_codecs kyz_test_support PkgConfig::BENCH_OPUS)
