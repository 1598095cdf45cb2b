# Qt 6 Widgets for the desktop programs. Every Qt target calls qtx_use_qt: it links the Qt
# modules and runs moc and rcc; targets of many files also precompile the Qt headers, which
# are most of what each of their files costs to compile.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Gui PrintSupport Svg Multimedia Test)

set(QTX_QT_LIBRARIES Qt6::Widgets Qt6::Gui Qt6::PrintSupport Qt6::Svg Qt6::Multimedia)

function(qtx_use_qt target)
  cmake_parse_arguments(QT "PCH" "" "" ${ARGN})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_link_libraries(${target} PRIVATE ${QTX_QT_LIBRARIES})
  if(QT_PCH)
    target_precompile_headers(${target} PRIVATE <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)
  endif()
endfunction()
