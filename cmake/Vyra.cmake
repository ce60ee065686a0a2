# Helpers that keep each deliverable's CMakeLists.txt short and alike.

# vyra_library(<target> [MODULE] SOURCES ... [LINK ...] [PRIVATE_LINK ...])
# A shared library named exactly as the deliverable (libvyra_os_msg -> libvyra_os_msg.so),
# with its public C headers in include/.
function(vyra_library target)
  cmake_parse_arguments(A "MODULE" "" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target}
                        C_VISIBILITY_PRESET default CXX_VISIBILITY_PRESET default)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(A_LINK)
    target_link_libraries(${target} PUBLIC ${A_LINK})
  endif()
  if(A_PRIVATE_LINK)
    target_link_libraries(${target} PRIVATE ${A_PRIVATE_LINK})
  endif()
  # Undefined symbols are link errors, not run-time surprises.
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# vyra_test(<name> SOURCES ... LINK ...)
# A GoogleTest program whose cases CTest discovers. Tests run from the build tree.
function(vyra_test name)
  if(NOT VYRA_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LINK;PROPERTIES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINK} vyra_test_support GTest::gtest GTest::gmock GTest::gtest_main pthread)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${A_TIMEOUT} ${A_PROPERTIES})
endfunction()

# vyra_bench(<name> SOURCES ... LINK ...)
# A Google Benchmark program; built by the test script, never run by CTest.
function(vyra_bench name)
  if(NOT VYRA_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINK} vyra_bench_support vyra_test_support benchmark::benchmark pthread)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
