# Memory of one viewport against its raw voxels: a 512 x 512 x 600 and a 1024 x 1024 x 400 CT
# opened in 2D, then shown as a VR view on the software renderer, each in a child process.
if(TARGET qv_viewer)
  qv_benchmark(ViewportMemoryBench ${CMAKE_CURRENT_LIST_DIR}/ViewportMemoryBench.cpp DEPS qv_viewer Qt6::Test)
endif()
