include(GoogleTest)

# lantrel_add_test(name SOURCES a.cpp ... LIBS lib ...)
# Adds one test executable and registers each of its cases with CTest. The
# cases find their data files through LANTREL_TEST_DATA (tests/data).
function(lantrel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  lantrel_set_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LANTREL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
