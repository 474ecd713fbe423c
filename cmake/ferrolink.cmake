# One-line helpers so that every module, test and benchmark is declared the same way.

set(FERROLINK_WARNINGS -Wall -Wextra -Wpedantic)
if(FERROLINK_WERROR)
  list(APPEND FERROLINK_WARNINGS -Werror)
endif()

# ferrolink_module(<name> SOURCES a.cpp ... [DEPS target ...])
# Defines the library ferrolink_<name> with the alias ferrolink::<name>.
# The include root is src/, so headers are included as "<module>/<header>.h".
function(ferrolink_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(ferrolink_${name} STATIC ${ARG_SOURCES})
    target_include_directories(ferrolink_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ferrolink_${name} PUBLIC ${ARG_DEPS})
    target_compile_options(ferrolink_${name} PRIVATE ${FERROLINK_WARNINGS})
  else()
    add_library(ferrolink_${name} INTERFACE)
    target_include_directories(ferrolink_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ferrolink_${name} INTERFACE ${ARG_DEPS})
  endif()
  add_library(ferrolink::${name} ALIAS ferrolink_${name})
endfunction()

# ferrolink_test(<name> SOURCES a.cpp ... LIBS target ...)
# A GoogleTest executable registered with CTest, one test per case. A parameterised
# case is listed by the name its instantiation gives it, not by a dump of its bytes.
function(ferrolink_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${FERROLINK_WARNINGS})
  target_compile_definitions(${name} PRIVATE FERROLINK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# The public conformance suites kept in the repository (see its README.md).
set(FERROLINK_CONFORMANCE_DIR "${PROJECT_SOURCE_DIR}/tests/conformance")

# ferrolink_conformance(<name> SOURCES a.cpp ... LIBS target ... DATA path-below-tests/conformance)
# A conformance driver: an ordinary program taking its data path as an argument
# (default: the in-repository copy), run by CTest on that copy.
function(ferrolink_conformance name)
  cmake_parse_arguments(ARG "" "DATA" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${FERROLINK_WARNINGS})
  target_compile_definitions(${name} PRIVATE FERROLINK_CONFORMANCE_DIR="${FERROLINK_CONFORMANCE_DIR}")
  add_test(NAME ${name} COMMAND ${name} ${FERROLINK_CONFORMANCE_DIR}/${ARG_DATA})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# ferrolink_bench(<name> SOURCES a.cpp ... LIBS target ...)
function(ferrolink_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # For the helpers the benchmarks share, such as side_by_side/generated_input.h.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_options(${name} PRIVATE ${FERROLINK_WARNINGS})
endfunction()

# ferrolink_side_by_side(<name> SOURCES a.cpp ... LIBS target ...)
# A driver timed against its peers by bench/patch_*/run.sh: the timing loop is
# bench/side_by_side/driver.h, not Google Benchmark.
function(ferrolink_side_by_side name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ferrolink_side_by_side_driver)
  target_compile_options(${name} PRIVATE ${FERROLINK_WARNINGS})
endfunction()
