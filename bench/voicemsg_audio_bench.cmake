# Opus at 16 kHz is the anchor for the voice-message encode.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VOICEMSG_AUDIO_ANCHORS REQUIRED IMPORTED_TARGET opus)
target_link_libraries(${target} PRIVATE PkgConfig::VOICEMSG_AUDIO_ANCHORS)
