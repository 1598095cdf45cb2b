# Qt 6 Widgets for the desktop programs. Every Qt target calls qtx_use_qt: it links the Qt
# modules, runs moc and rcc and precompiles the Qt headers, which are most of what each of
# its files costs to compile (one set for all, see qtx_precompile). TEST: a test program,
# whose Qt headers are precompiled with GoogleTest's (qtx_test_build_options QT).
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Gui PrintSupport Svg Multimedia Test)

set(QTX_QT_LIBRARIES Qt6::Widgets Qt6::Gui Qt6::PrintSupport Qt6::Svg Qt6::Multimedia)
set(QTX_QT_HEADERS <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)

function(qtx_use_qt target)
  cmake_parse_arguments(QT "TEST" "" "" ${ARGN})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_link_libraries(${target} PRIVATE ${QTX_QT_LIBRARIES})
  if(NOT QT_TEST)
    qtx_precompile(${target} qt HEADERS ${QTX_QT_HEADERS} LINK ${QTX_QT_LIBRARIES})
  endif()
endfunction()

# A GoogleTest executable of every *_test.cpp in the calling folder whose cases run with a
# QApplication (tests/support/qt), under the offscreen platform unless told otherwise. The
# sanitizer pass ignores only the leaks of Qt and its system libraries (lsan-qt.supp).
function(qtx_add_qt_test name)
  cmake_parse_arguments(TEST "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${TEST_DEPS} qtx_qttestmain GTest::gtest GTest::gmock)
  qtx_use_qt(${name} TEST)
  qtx_test_build_options(${name} QT)
  target_link_libraries(${name} PRIVATE Qt6::Test)
  set(properties TIMEOUT 60)
  if(QTX_SANITIZE)
    list(APPEND properties ENVIRONMENT
         "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/qt/lsan-qt.supp")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES ${properties})
endfunction()

# Cases of a Qt test executable once more in a real X server (xvfb-run), for what only a
# real window system shows.
function(qtx_add_xcb_test name target filter)
  add_test(NAME ${name}
           COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
                   $<TARGET_FILE:${target}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  if(QTX_SANITIZE)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
                         "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/qt/lsan-qt.supp")
  endif()
endfunction()
