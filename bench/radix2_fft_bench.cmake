# kissfft (float) and FFTW (float and double) are the anchors of the radix-2 transform benchmark.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFT_ANCHORS REQUIRED IMPORTED_TARGET kissfft-float fftw3 fftw3f)
target_link_libraries(${target} PRIVATE PkgConfig::FFT_ANCHORS)
