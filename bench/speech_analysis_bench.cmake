# SpeexDSP's preprocessor (voice detection only) is the anchor of the voice-activity benchmark.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPEEXDSP_ANCHOR REQUIRED IMPORTED_TARGET speexdsp)
target_link_libraries(${target} PRIVATE PkgConfig::SPEEXDSP_ANCHOR)
