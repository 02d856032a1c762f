# toolchain_add_tests(NAME SOURCES... LIBS lib...)
# Builds one GoogleTest program from the sources and registers its cases with
# CTest. Tests see the programs' folder as TOOLCHAIN_BIN_DIR.
function(toolchain_add_tests name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  # Test code is compiled without optimisation: it is most of the build,
  # while the work it drives (the programs, the core model, the program
  # runner) lives in libraries and programs that keep the build's level.
  target_compile_options(${name} PRIVATE -O0)
  # The fuzzers' coverage hooks serve the code under test, not the tests.
  if(FUZZ)
    target_compile_options(${name} PRIVATE
      -fno-sanitize-coverage=trace-cmp,inline-8bit-counters,pc-table,indirect-calls)
  endif()
  if(SANITIZE)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests/test_harness_leaks.cpp)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TOOLCHAIN_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    TOOLCHAIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SOURCE_DATE_EPOCH=1700000000")
endfunction()

# toolchain_own_runtime(TARGET)
# A program whose usual run is over in a few milliseconds carries its own
# copy of the C++ run-time library: binding that library's symbols at
# start-up was nearly half of a small link's work. The sanitizer builds keep
# the shared library their run-time expects.
function(toolchain_own_runtime target)
  if(NOT SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
