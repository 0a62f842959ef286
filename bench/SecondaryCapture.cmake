# A film page of 800 × 600 and one of 2048 × 2048 stored as secondary-capture images.
if(TARGET qv_viewer_film)
  qv_benchmark(SecondaryCaptureBench ${CMAKE_CURRENT_LIST_DIR}/SecondaryCaptureBench.cpp DEPS qv_viewer_film)
endif()
