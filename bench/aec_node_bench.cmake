# The echo-canceller node (kyz_aec_node) beside the WebRTC audio processing module; the speech and the
# WAV files come from the test support.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AEC_NODE_BENCH_ANCHORS REQUIRED IMPORTED_TARGET webrtc-audio-processing)
target_link_libraries(${target} PRIVATE kyz_aec_node kyz_test_support PkgConfig::AEC_NODE_BENCH_ANCHORS)
