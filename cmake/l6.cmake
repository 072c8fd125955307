# Helpers shared by every folder's CMakeLists.txt.
#
# l6_library(name DIRS d1 d2 ... [EXCLUDE f1 ...] DEPS lib1 lib2 ...)
#   one static library from every .cpp in the listed folders (relative to
#   the caller), so adding a module is adding a file; EXCLUDE names files
#   (relative to the caller) that belong to a program instead.
function(l6_library name)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  foreach(f ${A_EXCLUDE})
    string(REPLACE "." "\\." pattern "/${f}$")
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT srcs)
    # A folder with headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# The compile settings every test source shares, the precompiled header's
# own source among them: a precompiled header is used only by sources built
# with the same options and definitions.
function(l6_test_flags t)
  # _REENTRANT comes with SDL's flags to every program that links the
  # platform layer; defining it everywhere keeps the header usable by all.
  target_compile_definitions(${t} PRIVATE "L6_TEST_DATA=l6_test_data_dir()" "L6_BIN_DIR=l6_bin_dir()" _REENTRANT)
  # The test code itself is built without optimisation and with line
  # tables only: it runs once per test, and compiling it is most of the
  # build.  The libraries it checks keep the build's flags.  A folder's
  # sources are compiled as one unit, where a fixture of one file's
  # anonymous namespace would warn as if it came from a header.
  target_compile_options(${t} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-O0;-g1;-Wno-subobject-linkage>")
  # Tests that drive SDL call it directly; the player itself opens it at
  # run time.
  target_link_libraries(${t} PRIVATE GTest::gtest PkgConfig::SDL2)
endfunction()

# One precompiled header for every test program: GoogleTest's header alone
# is about half of a test source's compile time.  It is built once, in a
# small object library, and reused by every suite.
function(l6_test_pch)
  if(TARGET l6_test_pch)
    return()
  endif()
  add_library(l6_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/common/pch.cpp)
  target_include_directories(l6_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  l6_test_flags(l6_test_pch)
  target_precompile_headers(l6_test_pch PRIVATE
      ${PROJECT_SOURCE_DIR}/tests/common/testpaths.h
      <gtest/gtest.h> <string> <vector> <cstring> <fstream> <filesystem>
      <functional> <map> <algorithm>)
endfunction()

# l6_test_suite(folder DEPS ...): one GoogleTest program per tests/ folder
# (tests/platform/win becomes test_platform_win).
function(l6_test_suite folder)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" t "test_${folder}")
  # The folder's data path and the build folder live in one small generated
  # source per program, not in the compile lines: the test sources then
  # compile alike in every checkout, and a compiler cache shares them.
  set(paths ${CMAKE_CURRENT_BINARY_DIR}/${t}_paths.c)
  file(CONFIGURE OUTPUT ${paths} @ONLY CONTENT
       "const char *l6_test_data_dir(void) { return \"${CMAKE_CURRENT_SOURCE_DIR}/${folder}/data\"; }\n\
const char *l6_bin_dir(void) { return \"${CMAKE_BINARY_DIR}\"; }\n")
  add_executable(${t} ${srcs} ${paths})
  target_link_libraries(${t} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  l6_test_flags(${t})
  # The generated C source answers the path calls and takes no header.
  set_source_files_properties(${paths} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  l6_test_pch()
  target_precompile_headers(${t} REUSE_FROM l6_test_pch)
  # Each folder's test sources compile as one unit: they share their
  # headers and most of GoogleTest's and the library's template work, which
  # a separate compile of each file repeats (about three quarters of a test
  # file's compile time).  Names local to a test file therefore live in a
  # namespace of their own where two files of a folder use the same one.
  set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  gtest_discover_tests(${t} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
                       ENVIRONMENT "L6_BACKEND=headless;TZ=UTC")
endfunction()
