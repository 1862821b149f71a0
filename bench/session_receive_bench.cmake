# The room session's receive path per remote speaker (session, bridge, the real engine's receive chain
# and mix on the virtual device) beside libopus decoding the same packets; speech and the engine
# clock helpers come from the test support.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SESSION_OPUS REQUIRED IMPORTED_TARGET opus)
target_link_libraries(${target} PRIVATE kyz_test_support PkgConfig::BENCH_SESSION_OPUS)
# The mixer cycle's two ends, timed by the benchmark: its first channel pull and the post-mix
# voice-activity meter.
target_link_options(${target} PRIVATE
  "LINKER:--wrap=_ZN2PX11CMixChannel13PullNextFrameEPbll" "LINKER:--wrap=KYZ_VADRun_API")
