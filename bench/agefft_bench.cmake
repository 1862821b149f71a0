# The age model's FFT library is not a subsystem library of its own name; FFTW in single precision is
# its anchor.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AGE_FFT_ANCHOR REQUIRED IMPORTED_TARGET fftw3f kissfft-float)
target_link_libraries(${target} PRIVATE kyz_agefft PkgConfig::AGE_FFT_ANCHOR)
