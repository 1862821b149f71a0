# SpeexDSP's echo canceller with its preprocessor, the WebRTC audio processing module and libopus
# are the anchors of the echo-canceller and send-chain benchmarks; the speech comes from the test
# support.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AEC_BENCH_ANCHORS REQUIRED IMPORTED_TARGET speexdsp webrtc-audio-processing opus)
target_link_libraries(${target} PRIVATE kyz_test_support PkgConfig::AEC_BENCH_ANCHORS)
