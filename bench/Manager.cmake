# The image index's grid queries and a series delete on a store of 500 000 images.
if(TARGET qv_manager_store)
  qv_benchmark(ManagerIndexBench ${CMAKE_CURRENT_LIST_DIR}/ManagerIndexBench.cpp DEPS qv_manager_store)
endif()
