# Precompiled headers. Nearly every file includes the same standard headers (and every
# test GoogleTest), so each is parsed once for the whole build. GCC takes a precompiled
# header only when it was made with the same position-independence and the same macros
# its headers test, so the libraries (-fPIC) and the test programs (-fPIE) each get one,
# made by a small target of their own kind. A file compiled with other settings falls
# back to reading the headers as text.
set(KAVRIN_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <deque> <expected>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <span> <string>
  <string_view> <thread> <unordered_map> <variant> <vector>)

add_library(kavrin_pch_library OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch/empty.cpp)
target_precompile_headers(kavrin_pch_library PRIVATE ${KAVRIN_PCH_STD})

add_executable(kavrin_pch_test ${CMAKE_CURRENT_LIST_DIR}/pch/test_main.cpp)
target_link_libraries(kavrin_pch_test PRIVATE GTest::gtest GTest::gmock Threads::Threads)
target_precompile_headers(kavrin_pch_test PRIVATE ${KAVRIN_PCH_STD} <gtest/gtest.h> <gmock/gmock.h>)

# A static library's C++ files share the library header.
function(kavrin_library_pch target)
  target_precompile_headers(${target} REUSE_FROM kavrin_pch_library)
endfunction()
