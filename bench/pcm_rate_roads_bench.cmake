# The format converter's rate roads (kyz_pcm) beside SpeexDSP at quality 5; the sweep measure comes
# from the test support.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_ROADS_SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(BENCH_ROADS_SOXR REQUIRED IMPORTED_TARGET soxr)
target_link_libraries(${target} PRIVATE kyz_pcm kyz_test_support PkgConfig::BENCH_ROADS_SPEEXDSP PkgConfig::BENCH_ROADS_SOXR)
