# A 600-slice 512 x 512 CT series loaded into a viewer slot, beside cat of the same files.
qv_benchmark(SeriesLoadingBench ${CMAKE_CURRENT_LIST_DIR}/SeriesLoadingBench.cpp DEPS qv_series_loading)
