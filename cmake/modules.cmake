# Each core folder is one static library, kavrin_core_<name>; kavrin_core links them all.
# A folder's CMakeLists.txt calls:
#   kavrin_core_module(<name> [DEPS <targets>...])
# which compiles every .cpp in that folder (not below it).
function(kavrin_core_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(t kavrin_core_${name})
  add_library(${t} STATIC ${srcs})
  target_include_directories(${t} PUBLIC ${PROJECT_SOURCE_DIR})
  if(NOT name STREQUAL "foundation")
    target_link_libraries(${t} PUBLIC kavrin_core_foundation)
  endif()
  target_link_libraries(${t} PUBLIC ${M_DEPS})
  kavrin_warnings(${t})
  kavrin_library_pch(${t})
  set_property(GLOBAL APPEND PROPERTY KAVRIN_CORE_MODULES ${t})
endfunction()

# Adds every folder below `dir` that has a CMakeLists.txt of its own.
function(kavrin_add_tree dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(d ${l} DIRECTORY)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${d})
    add_subdirectory(${d} ${CMAKE_BINARY_DIR}/${rel})
  endforeach()
endfunction()

# One GoogleTest executable per area:
#   kavrin_test(<name> SOURCES <files>... [DEPS <targets>...] [LABELS <labels>...]
#               [TIMEOUT <seconds>] [ENVIRONMENT <VAR=value>])
# Tests run from the bin folder; tests/support/test_main.cpp sets a memory secret
# store, KAVRIN_SOURCE_DIR (the repo) and KAVRIN_BIN_DIR unless already set.
function(kavrin_test name)
  cmake_parse_arguments(T "" "TIMEOUT;ENVIRONMENT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    KAVRIN_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KAVRIN_TEST_BIN_DIR="${KAVRIN_BIN_DIR}")
  kavrin_warnings(${name})
  target_precompile_headers(${name} REUSE_FROM kavrin_pch_test)
  # A test's own code is mostly calls into the libraries; optimising it hard costs a
  # third of the build and buys the run nothing.
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${name} PRIVATE -O1)
  endif()
  add_dependencies(${name} kavrin_resources)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(extra)
  if(T_ENVIRONMENT)
    set(extra ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${KAVRIN_BIN_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ${extra}
      TIMEOUT ${T_TIMEOUT}
      LABELS "${T_LABELS}")
endfunction()

#   kavrin_bench(<name> SOURCES <files>... [DEPS <targets>...])
function(kavrin_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  kavrin_warnings(${name})
  add_dependencies(${name} kavrin_resources)
endfunction()
