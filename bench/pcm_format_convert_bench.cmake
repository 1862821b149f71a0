# The PCM format converter (kyz_pcm) beside SpeexDSP at quality 5 and soxr.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_PCM_SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(BENCH_PCM_SOXR REQUIRED IMPORTED_TARGET soxr)
target_link_libraries(${target} PRIVATE kyz_pcm PkgConfig::BENCH_PCM_SPEEXDSP PkgConfig::BENCH_PCM_SOXR)
