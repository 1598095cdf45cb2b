# Installs the build into an empty prefix and checks where qtxupdate's files went.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(program ${PREFIX}/lib/qtxstudio/qtxupdate)
if(NOT EXISTS ${program} OR IS_DIRECTORY ${program})
  message(FATAL_ERROR "no program ${program}")
endif()
if(NOT IS_SYMLINK ${PREFIX}/bin/qtxupdate)
  message(FATAL_ERROR "bin/qtxupdate is no symbolic link")
endif()
file(READ_SYMLINK ${PREFIX}/bin/qtxupdate link)
file(REAL_PATH ${PREFIX}/bin/qtxupdate target)
if(NOT link STREQUAL "../lib/qtxstudio/qtxupdate" OR NOT target STREQUAL program)
  message(FATAL_ERROR "bin/qtxupdate links to ${link}, leading to ${target}")
endif()
foreach(file share/applications/qtxupdate.desktop share/icons/hicolor/scalable/apps/qtxupdate.svg)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "no ${file}")
  endif()
endforeach()

# the fictional samples would rewrite a real box or misname its unit: none of them installed
file(GLOB_RECURSE samples ${PREFIX}/*.hex ${PREFIX}/*.HEX ${PREFIX}/*.tbl ${PREFIX}/*.TBL
     ${PREFIX}/*.inf ${PREFIX}/*.INF ${PREFIX}/*.UDP ${PREFIX}/*.MAP ${PREFIX}/*.sim)
if(samples)
  message(FATAL_ERROR "sample data installed: ${samples}")
endif()

execute_process(COMMAND desktop-file-validate ${PREFIX}/share/applications/qtxupdate.desktop
                OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints RESULT_VARIABLE failed)
if(failed OR NOT complaints STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${complaints}")
endif()
