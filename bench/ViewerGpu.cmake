# The viewer's 3D view under Xvfb and Mesa: "CT Angio VR" on a 512 x 512 x 300 series to its
# first frame, a rotation drag, and a burst of window-drag events against the paints it causes.
if(TARGET qv_viewer)
  qv_benchmark(ViewerGpuBench ${CMAKE_CURRENT_LIST_DIR}/ViewerGpuBench.cpp DEPS qv_viewer Qt6::Test)
endif()
