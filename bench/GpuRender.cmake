# The 3D views under Xvfb and Mesa: upload with the gradient passes and frames of a 512 x 512
# view, for 256 x 256 x 100 and 512 x 512 x 300 volumes.
if(TARGET qv_gpu)
  qv_benchmark(GpuRenderBench ${CMAKE_CURRENT_LIST_DIR}/GpuRenderBench.cpp DEPS qv_gpu Qt6::Test)
endif()
