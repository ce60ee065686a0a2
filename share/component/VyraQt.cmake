# Qt settings and the Qt test helper shared by the shared dialogs library and the client program.
# Included by each folder: the imported Qt targets are seen only in the folder that finds them.

find_package(Qt5 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

# vyra_qt_test(<name> SOURCES ... LINK ... [DISPLAY])
# A GoogleTest program over Qt: runs on the offscreen platform, or under Xvfb (xvfb-run) with
# DISPLAY for the few tests that need a real screen and its DPI.
function(vyra_qt_test name)
  cmake_parse_arguments(A "DISPLAY;NO_UNITY" "TIMEOUT" "SOURCES;SEPARATE;LINK" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  if(A_DISPLAY)
    set(_env "QT_QPA_PLATFORM=xcb")
  else()
    set(_env "QT_QPA_PLATFORM=offscreen")
  endif()
  set(_unity)
  if(A_NO_UNITY)
    set(_unity NO_UNITY)
  endif()
  vyra_test(${name} ${_unity} SOURCES ${A_SOURCES} SEPARATE ${A_SEPARATE} LINK ${A_LINK} TIMEOUT ${A_TIMEOUT}
            PROPERTIES ENVIRONMENT "${_env}")
  if(TARGET ${name})
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  endif()
endfunction()
