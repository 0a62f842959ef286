# The filming window's pages: a 24-image page of labelled 768-pixel pictures refreshed as a
# page drag does it, composed from nothing, and composed at export size.
if(TARGET qv_viewer_film)
  qv_benchmark(FilmPageBench ${CMAKE_CURRENT_LIST_DIR}/FilmPageBench.cpp DEPS qv_viewer_film)
endif()
