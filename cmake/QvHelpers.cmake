# qv_library(NAME [DEPS ...]): a static library from every .cpp of the calling folder but a
# program's main.cpp.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# qv_tests(DEPS ... [ENV ...] [XCB name ...]): one test program per tests/*Test.cpp of the
# calling folder, each registered with CTest case by case. The programs named after XCB (the
# file names without extension) run on the X display, for OpenGL, with QT_QPA_PLATFORM=xcb in
# place of the folder's platform.
function(qv_tests)
  if(NOT QV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;ENV;XCB" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  set(definitions
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QV_APP_DIR="${QV_APP_DIR}"
    QV_APP_BIN_DIR="${QV_APP_BIN_DIR}")
  # The folder's support code is compiled once and its objects linked into every test program.
  if(support)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "${folder}_test_support" support_target)
    add_library(${support_target} OBJECT ${support})
    target_link_libraries(${support_target} PUBLIC ${ARG_DEPS} GTest::gtest GTest::gmock)
    target_include_directories(${support_target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(${support_target} PRIVATE ${definitions})
  endif()
  foreach(src ${tests})
    get_filename_component(exe ${src} NAME_WE)
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    if(support)
      target_link_libraries(${exe} PRIVATE ${support_target})
    endif()
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(${exe} PRIVATE ${definitions})
    set(environment ${ARG_ENV})
    if(exe IN_LIST ARG_XCB)
      list(FILTER environment EXCLUDE REGEX "^QT_QPA_PLATFORM=")
      list(APPEND environment QT_QPA_PLATFORM=xcb)
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
    if(TARGET app_folder)
      add_dependencies(${exe} app_folder)
    endif()
  endforeach()
endfunction()

# qv_program(NAME SOURCE DEPS ... [IN_BIN]): a thin main, placed in the application folder
# (or its bin/ for programs that other programs start from there).
function(qv_program name source)
  cmake_parse_arguments(ARG "IN_BIN" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(ARG_IN_BIN)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_APP_BIN_DIR})
  else()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_APP_DIR})
  endif()
endfunction()
