# The main window's start-up, a patient click and the timer's sorter passes on stores of
# 2 000 to 100 000 images, on an index file of its own and on one an earlier installation left.
if(TARGET qv_manager_window)
  qv_benchmark(StoreScaleBench ${CMAKE_CURRENT_LIST_DIR}/StoreScaleBench.cpp DEPS qv_manager_window)
endif()
