# Shared build helpers.

# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt.
function(vuru_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vuru_add_library(NAME DEPS lib...): a static library of every .cpp in the current folder.
function(vuru_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The headers nearly every test parses, compiled once for all tests: a test
# program is a single source file, so parsing them is most of its front end.
set(VURU_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <atomic> <cmath> <cstdint> <cstdlib>
    <cstring> <filesystem> <fstream> <functional> <limits> <memory> <random> <string> <vector>)

# Every test program compiles with these; the shared precompiled header is only
# usable with the same macros, and pango's flags bring -pthread to some tests.
set(VURU_TEST_COMMON_FLAGS -pthread ${VURU_TEST_CXX_FLAGS})

# vuru_add_test_pch(): the target whose precompiled header every test reuses.
# It is a program like the tests, so its code-generation flags (-fPIE) are
# theirs; the compiler checks that the rest agree (-Winvalid-pch).
function(vuru_add_test_pch)
  if(NOT VURU_TEST_PCH OR TARGET vuru_test_pch)
    return()
  endif()
  set(stub "${CMAKE_CURRENT_BINARY_DIR}/vuru_test_pch.cpp")
  file(CONFIGURE OUTPUT "${stub}" CONTENT "int main() { return 0; }\n")
  add_executable(vuru_test_pch EXCLUDE_FROM_ALL "${stub}")
  target_link_libraries(vuru_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_compile_options(vuru_test_pch PRIVATE ${VURU_TEST_COMMON_FLAGS})
  target_precompile_headers(vuru_test_pch PRIVATE ${VURU_TEST_PCH_HEADERS})
endfunction()

# vuru_add_gtest(SOURCE LIBS lib... [LABELS label...] [TIMEOUT s] [ENVIRONMENT VAR=value...]
#                [RESOURCE_LOCK name])
# One test executable per source file, so a folder's tests build independently.
# Tests labelled "tsan" are also collected into vuru_tsan_tests for the
# ThreadSanitizer run.
function(vuru_add_gtest source)
  cmake_parse_arguments(ARG "" "TIMEOUT;RESOURCE_LOCK" "LIBS;LABELS;ENVIRONMENT" ${ARGN})
  get_filename_component(stem "${source}" NAME_WE)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${rel}")
  set(target "${prefix}_${stem}")
  add_executable(${target} "${source}")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${VURU_TEST_COMMON_FLAGS})
  if(TARGET vuru_test_pch)
    target_precompile_headers(${target} REUSE_FROM vuru_test_pch)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # Empty values would shift the property list, so only given ones are passed.
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
  if("tsan" IN_LIST ARG_LABELS)
    if(NOT TARGET vuru_tsan_tests)
      add_custom_target(vuru_tsan_tests)
    endif()
    add_dependencies(vuru_tsan_tests ${target})
  endif()
endfunction()

# vuru_add_benchmark(SOURCE LIBS lib...)
function(vuru_add_benchmark source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(stem "${source}" NAME_WE)
  add_executable(${stem} "${source}")
  target_link_libraries(${stem} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${stem} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

# vuru_add_fuzzer(NAME SOURCE LIBS lib... CORPUS dir [SECONDS n])
# Registers a short smoke run of the fuzzer as a CTest test labelled "fuzz".
function(vuru_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "CORPUS;SECONDS" "LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_executable(${name} "${source}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET vuru_fuzzers)
    add_custom_target(vuru_fuzzers)
  endif()
  add_dependencies(vuru_fuzzers ${name})
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus")
  add_test(NAME fuzz_${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   $<TARGET_FILE:${name}> -max_total_time=${ARG_SECONDS} -timeout=10
                   -rss_limit_mb=2048 "${work}" "${ARG_CORPUS}")
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300
                       FIXTURES_REQUIRED fuzz_${name}_dir)
  add_test(NAME fuzz_${name}_mkdir COMMAND ${CMAKE_COMMAND} -E make_directory "${work}")
  set_tests_properties(fuzz_${name}_mkdir PROPERTIES FIXTURES_SETUP fuzz_${name}_dir LABELS fuzz)
endfunction()

# vuru_add_gtest_folder(LIBS lib... [ENVIRONMENT VAR=value...]): one test per
# test_*.cpp in the current folder. A file ending in _tsan.cpp is labelled
# "tsan" (also run under ThreadSanitizer).
function(vuru_add_gtest_folder)
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
  list(SORT srcs)
  foreach(src ${srcs})
    if(src MATCHES "_tsan\\.cpp$")
      vuru_add_gtest(${src} LIBS ${ARG_LIBS} LABELS tsan ENVIRONMENT ${ARG_ENVIRONMENT})
    else()
      vuru_add_gtest(${src} LIBS ${ARG_LIBS} ENVIRONMENT ${ARG_ENVIRONMENT})
    endif()
  endforeach()
endfunction()

# vuru_add_benchmark_folder(LIBS lib...): one benchmark per bench_*.cpp in the current folder.
function(vuru_add_benchmark_folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp")
  foreach(src ${srcs})
    vuru_add_benchmark(${src} LIBS ${ARG_LIBS})
  endforeach()
endfunction()
