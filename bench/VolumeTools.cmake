# The viewer's volume tools: "Revert in X" on a 512 x 512 x 300 slot against a copy of its
# voxels, and a 100-slice slide movie's frames against rendering those slices.
if(TARGET qv_viewer)
  qv_benchmark(VolumeToolsBench ${CMAKE_CURRENT_LIST_DIR}/VolumeToolsBench.cpp DEPS qv_viewer)
endif()
