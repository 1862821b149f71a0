# The send graph beside the WebRTC audio processing module and libopus; the speech comes from the
# test support.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SEND_GRAPH_ANCHORS REQUIRED IMPORTED_TARGET webrtc-audio-processing opus)
target_link_libraries(${target} PRIVATE kyz_test_support PkgConfig::SEND_GRAPH_ANCHORS)
