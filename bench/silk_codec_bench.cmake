# The SILK codec beside libopus on the same speech; the speech comes from the test support.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SILK_CODEC_OPUS REQUIRED IMPORTED_TARGET opus)
target_link_libraries(${target} PRIVATE kyz_silk kyz_test_support PkgConfig::BENCH_SILK_CODEC_OPUS)
