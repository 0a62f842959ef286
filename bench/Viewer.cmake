# The viewer window offscreen: a slice slider dragged through a 512 x 512 x 600 slot and
# through stored files, each step through the viewport's render entry and a repaint; zoomed and
# turned, and with reference lines over four viewports against a refresh of all eight; the
# distance tool's rubber line and the zoom glass following the pointer.
if(TARGET qv_viewer)
  qv_benchmark(ViewerBench ${CMAKE_CURRENT_LIST_DIR}/ViewerBench.cpp DEPS qv_viewer)
endif()
