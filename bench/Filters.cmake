# The volume filters on a 512 x 512 x 300 16-bit volume with one and with all workers, beside
# the same filters from ITK when its development package is installed (Debian:
# libinsighttoolkit5-dev; not part of the set-up, it is large).
qv_benchmark(FiltersBench ${CMAKE_CURRENT_SOURCE_DIR}/FiltersBench.cpp DEPS qv_tools)
find_package(ITK QUIET COMPONENTS ITKCommon ITKMathematicalMorphology ITKSmoothing)
if(ITK_FOUND)
  include(${ITK_USE_FILE})
  target_link_libraries(FiltersBench PRIVATE ${ITK_LIBRARIES})
  target_compile_definitions(FiltersBench PRIVATE QV_WITH_ITK=1)
  message(STATUS "FiltersBench: comparing with ITK ${ITK_VERSION}")
endif()
