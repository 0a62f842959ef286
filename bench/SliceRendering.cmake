# Viewport pictures from a 512 x 512 x 600 slot: an annotated transversal slice, slabs and a
# fast-display frame, as a slider drag asks for them.
if(TARGET qv_manager_render)
  qv_benchmark(SliceRenderingBench ${CMAKE_CURRENT_LIST_DIR}/SliceRenderingBench.cpp DEPS qv_manager_render)
endif()
