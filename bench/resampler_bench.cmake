# The resampler benchmark runs ours (kyz_silk, kyz_dsp) beside SpeexDSP at quality 5 and soxr.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(BENCH_SOXR REQUIRED IMPORTED_TARGET soxr)
target_link_libraries(${target} PRIVATE kyz_silk kyz_dsp kyz_test_support PkgConfig::BENCH_SPEEXDSP PkgConfig::BENCH_SOXR)
