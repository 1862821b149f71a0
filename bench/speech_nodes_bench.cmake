# SpeexDSP's preprocessor (gain control and voice activity) is the anchor of the pre-processing node;
# the shared anchor header also names the WebRTC audio processing module.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPEECH_NODES_ANCHORS REQUIRED IMPORTED_TARGET speexdsp webrtc-audio-processing)
target_link_libraries(${target} PRIVATE PkgConfig::SPEECH_NODES_ANCHORS)
