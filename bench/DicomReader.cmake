# DICOM headers read per second from a folder of 2000 CT files, beside dcmdump on the same files.
qv_benchmark(DicomReaderBench ${CMAKE_CURRENT_LIST_DIR}/DicomReaderBench.cpp DEPS qv_common)
