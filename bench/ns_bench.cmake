# SpeexDSP's denoiser and the WebRTC audio processing module's noise suppressor are the anchors of
# the noise-suppressor benchmark.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NS_ANCHORS REQUIRED IMPORTED_TARGET speexdsp webrtc-audio-processing)
target_link_libraries(${target} PRIVATE PkgConfig::NS_ANCHORS)
