# A folder the build names must be there with its CMakeLists.txt: a lost folder stops the
# configuration instead of leaving its layer or its tests out.
function(qtx_require_folder dir)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir}: folder or its CMakeLists.txt missing")
  endif()
endfunction()

# A layer is a library made of every .cpp in its folder, whose headers are reachable as
# "<layer>/<file>.h" only by targets that link it: each layer's folder is exposed through
# its own include root in the build tree, so an include against the layer order fails to
# compile instead of creeping in.
function(qtx_add_layer name)
  cmake_parse_arguments(LAYER "" "" "DEPS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(qtx_${name} STATIC ${sources})
    target_include_directories(qtx_${name} PUBLIC ${root})
    target_link_libraries(qtx_${name} PUBLIC ${LAYER_DEPS})
  else()
    add_library(qtx_${name} INTERFACE)
    target_include_directories(qtx_${name} INTERFACE ${root})
    target_link_libraries(qtx_${name} INTERFACE ${LAYER_DEPS})
  endif()
endfunction()

# A precompiled header set costs as much as several files: each set is made once, by a
# target of its own that nothing else waits for, and every target that uses the set reuses
# it. SET names the set; its users must compile with the flags that LINK and OPTIONS give
# (a compiler refuses or ignores a set made with other ones). A definition that differs
# between users (Qt6::Test's build folder) stays out of the set's own target.
function(qtx_precompile target set)
  cmake_parse_arguments(PCH "" "" "HEADERS;LINK;OPTIONS" ${ARGN})
  set(owner qtx_pch_${set})
  if(NOT TARGET ${owner})
    set(source ${CMAKE_BINARY_DIR}/${owner}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "")
    add_library(${owner} OBJECT ${source})
    target_link_libraries(${owner} PRIVATE ${PCH_LINK})
    target_compile_options(${owner} PRIVATE ${PCH_OPTIONS})
    target_precompile_headers(${owner} PRIVATE ${PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# Test code is most of the build, and how well it is optimized tells nothing about the
# programs: it is built unoptimized with line tables, about half the cost of -O2 -g, and
# GoogleTest with the common standard headers is precompiled (a third of what is left).
# QT: the test also uses Qt (qtx_use_qt), whose headers join the precompiled set.
set(QTX_TEST_OPTIONS -O0 -g1)
set(QTX_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h> <filesystem> <functional> <map> <memory>
    <optional> <sstream> <string> <vector>)
function(qtx_test_build_options target)
  cmake_parse_arguments(TEST "QT" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${QTX_TEST_OPTIONS})
  if(TEST_QT)
    qtx_precompile(${target} qttest HEADERS ${QTX_QT_HEADERS} ${QTX_TEST_HEADERS}
                   LINK ${QTX_QT_LIBRARIES} GTest::gtest GTest::gmock
                   OPTIONS ${QTX_TEST_OPTIONS})
  else()
    qtx_precompile(${target} test HEADERS ${QTX_TEST_HEADERS} LINK GTest::gtest GTest::gmock
                   OPTIONS ${QTX_TEST_OPTIONS})
  endif()
endfunction()

# A GoogleTest executable of every *_test.cpp in the calling folder; CTest runs its cases
# one by one.
function(qtx_add_test name)
  cmake_parse_arguments(TEST "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: test folder without *_test.cpp")
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  qtx_test_build_options(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
endfunction()
