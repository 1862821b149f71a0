# The room's recognition channel per microphone block beside SpeexDSP's resampler and libopus.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_ASR_SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(BENCH_ASR_OPUS REQUIRED IMPORTED_TARGET opus)
target_link_libraries(${target} PRIVATE kyz_voicemsg kyz_test_support PkgConfig::BENCH_ASR_SPEEXDSP
  PkgConfig::BENCH_ASR_OPUS)
