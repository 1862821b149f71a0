# The stream framework lives in kyz_engine; GStreamer's core elements are the anchor.
target_link_libraries(${target} PRIVATE kyz_engine)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0)
target_link_libraries(${target} PRIVATE PkgConfig::GSTREAMER)
