# The jitter node (kyz_nodes, with Opus from kyz_codecs) beside speexdsp's jitter buffer and libopus,
# its time scaling beside SoundTouch; the speech and the test clock come from the test support.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_JITTER_SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(BENCH_JITTER_SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
pkg_check_modules(BENCH_JITTER_OPUS REQUIRED IMPORTED_TARGET opus)
target_link_libraries(${target} PRIVATE kyz_nodes kyz_codecs kyz_test_support PkgConfig::BENCH_JITTER_SPEEXDSP
                      PkgConfig::BENCH_JITTER_SOUNDTOUCH PkgConfig::BENCH_JITTER_OPUS)
