# Stripping a 512 x 512 x 600 slot: the undo, the largest octant and keep inside.
qv_benchmark(VolumeStrippingBench ${CMAKE_CURRENT_LIST_DIR}/VolumeStrippingBench.cpp DEPS qv_viewer_state)
