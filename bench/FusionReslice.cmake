# Rigid reslicing of a 512 x 512 x 300 series into a turned grid on one thread, beside
# transformix doing the same resampling on one thread.
qv_benchmark(FusionResliceBench ${CMAKE_CURRENT_LIST_DIR}/FusionResliceBench.cpp DEPS qv_viewer_state qv_tools)
