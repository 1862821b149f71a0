# SpeexDSP's preprocessor with only its gain control, and the WebRTC audio processing module's
# adaptive digital gain control, are the anchors of the gain-control benchmark.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AGC_ANCHORS REQUIRED IMPORTED_TARGET speexdsp webrtc-audio-processing)
target_link_libraries(${target} PRIVATE PkgConfig::AGC_ANCHORS)
