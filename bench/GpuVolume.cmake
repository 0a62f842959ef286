# The 3D volume of a viewport on a 512 x 512 x 300 series: windowing at full size and in fast
# display, and the whole rebuild, beside a plain threaded table lookup over the same voxels.
if(TARGET qv_viewer)
  qv_benchmark(GpuVolumeBench ${CMAKE_CURRENT_LIST_DIR}/GpuVolumeBench.cpp DEPS qv_viewer)
endif()
