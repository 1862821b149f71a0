# FFTW (single precision) runs the anchor overlap-save of the long FIR benchmark.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LONGFIR_ANCHOR REQUIRED IMPORTED_TARGET fftw3f)
target_link_libraries(${target} PRIVATE PkgConfig::LONGFIR_ANCHOR)
