# ISA-L's erasure code is the anchor of the Reed-Solomon engine.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_ISAL REQUIRED IMPORTED_TARGET libisal)
target_link_libraries(${target} PRIVATE PkgConfig::BENCH_ISAL)
