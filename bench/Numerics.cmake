# The numerical library against LAPACK and FFTW (used only here), and the per-voxel
# gamma-variate fit.
find_package(LAPACK REQUIRED)
find_library(QV_FFTW3_LIBRARY fftw3 REQUIRED)
find_path(QV_FFTW3_INCLUDE fftw3.h REQUIRED)

qv_benchmark(NumericsLinearBench ${CMAKE_CURRENT_SOURCE_DIR}/NumericsLinearBench.cpp
  DEPS qv_numerics LAPACK::LAPACK ${QV_FFTW3_LIBRARY})
target_include_directories(NumericsLinearBench PRIVATE ${QV_FFTW3_INCLUDE})

qv_benchmark(GammaFitBench ${CMAKE_CURRENT_SOURCE_DIR}/GammaFitBench.cpp DEPS qv_numerics)
target_sources(GammaFitBench PRIVATE ${CMAKE_SOURCE_DIR}/numerics/tests/support/GammaCurves.cpp)
target_include_directories(GammaFitBench PRIVATE ${CMAKE_SOURCE_DIR}/numerics/tests)
