# The perfusion program's hand-off to its worker processes, end to end on a full-size series,
# stage by stage on 1, 2, 4 and 8 processors (a timing program, run by hand).
qv_benchmark(NullWorker ${CMAKE_CURRENT_SOURCE_DIR}/workers/NullWorker.cpp DEPS qv_workers)
qv_benchmark(WorkerHandOffBenchmark ${CMAKE_CURRENT_SOURCE_DIR}/workers/HandOffBenchmark.cpp DEPS qv_workers)
target_sources(WorkerHandOffBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/perfusion/tests/support/PerfusionPhantom.cpp)
target_include_directories(WorkerHandOffBenchmark PRIVATE ${CMAKE_SOURCE_DIR}/perfusion/tests)
target_compile_definitions(WorkerHandOffBenchmark PRIVATE NULL_WORKER="$<TARGET_FILE:NullWorker>")
add_dependencies(WorkerHandOffBenchmark NullWorker MTTirelo Dravik Hemora)
