# Sorting staged CT images into an empty store, beside cp of the same files and one SQLite
# transaction inserting the same rows.
if(TARGET qv_manager_store)
  qv_benchmark(StagingSorterBench ${CMAKE_CURRENT_LIST_DIR}/StagingSorterBench.cpp DEPS qv_manager_store qv_tools)
endif()
