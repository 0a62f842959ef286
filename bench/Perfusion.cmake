# The perfusion program: loading and preprocessing a full-size series, with its peak memory.
qv_benchmark(PerfusionLoadBenchmark ${CMAKE_CURRENT_SOURCE_DIR}/perfusion/PerfusionLoadBenchmark.cpp DEPS qv_perfusion)
target_sources(PerfusionLoadBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/perfusion/tests/support/PerfusionPhantom.cpp)
target_include_directories(PerfusionLoadBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/perfusion/tests)
# Voxels per second of the two per-voxel stages on one core (goals: 3000 fits, 200 000
# deconvolutions).
qv_benchmark(PerfusionCurveBenchmark ${CMAKE_CURRENT_SOURCE_DIR}/perfusion/PerfusionCurveBenchmark.cpp DEPS qv_perfusion)
# The perfusion program end to end on a moving whole head, with our bet and mcflirt: every
# stage's wall and processor time, and the peak memory (goal: under 15 s on 8 processors).
qv_benchmark(HemoraPipelineBenchmark ${CMAKE_CURRENT_SOURCE_DIR}/perfusion/HemoraPipelineBenchmark.cpp DEPS qv_perfusion qv_tools)
target_sources(HemoraPipelineBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/perfusion/tests/support/PerfusionPhantom.cpp)
target_include_directories(HemoraPipelineBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/perfusion/tests)
add_dependencies(HemoraPipelineBenchmark Hemora MTTirelo Dravik bet mcflirt)
# The per-voxel gamma-variate fit against GSL's Levenberg-Marquardt (GSL is linked only here).
find_library(QV_GSL_LIBRARY gsl REQUIRED)
find_library(QV_GSLCBLAS_LIBRARY gslcblas REQUIRED)
qv_benchmark(GammaFitGslBenchmark ${CMAKE_CURRENT_SOURCE_DIR}/perfusion/GammaFitGslBenchmark.cpp
  DEPS qv_perfusion ${QV_GSL_LIBRARY} ${QV_GSLCBLAS_LIBRARY})
target_sources(GammaFitGslBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/numerics/tests/support/GammaCurves.cpp)
target_include_directories(GammaFitGslBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/numerics/tests)
# The maps of noisy, lagging brain-like phantoms against their truth, stage by stage.
qv_benchmark(PhantomMapsBenchmark ${CMAKE_CURRENT_SOURCE_DIR}/perfusion/PhantomMapsBenchmark.cpp DEPS qv_perfusion)
target_sources(PhantomMapsBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/perfusion/tests/support/PerfusionPhantom.cpp)
target_include_directories(PhantomMapsBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/perfusion/tests)
