# The receive chain of one remote speaker (FEC decoder, packet decoder and jitter nodes, Opus and the
# weighted mixer) beside libopus decoding the same packets alone; the speech comes from the test
# support.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_CHAIN_OPUS REQUIRED IMPORTED_TARGET opus)
target_link_libraries(${target} PRIVATE kyz_packet kyz_nodes kyz_codecs kyz_dsp kyz_test_support
                      PkgConfig::BENCH_CHAIN_OPUS)
