# Qt settings and the Qt test helper shared by the shared dialogs library and the client program.
# Included by each folder: the imported Qt targets are seen only in the folder that finds them.

find_package(Qt5 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

# The Qt headers most window units include, precompiled once per target (or per group of test
# programs) instead of parsed again in each unit: parsing them was a third of a window unit's
# compile time. A short list on purpose: Qt's umbrella headers cost more to load than they save.
set(VYRA_QT_PCH_CORE <QCoreApplication> <QObject> <QString> <QStringList> <QByteArray> <QMap>
    <QList> <QVector> <QMetaType> <QEvent> <QTimer> <QDebug> <QDir> <QFile> <QFileInfo>
    <QPointer> <QProcess> <QThread> <QUrl> <QSettings>)
set(VYRA_QT_PCH_GUI <QGuiApplication> <QKeyEvent> <QMouseEvent> <QScreen> <QPixmap> <QImage>
    <QPainter> <QFontMetrics>)
set(VYRA_QT_PCH_WIDGETS <QApplication> <QWidget> <QDialog> <QPushButton> <QLabel> <QStyle>
    <QGridLayout> <QBoxLayout> <QCheckBox> <QScrollBar>)
set(VYRA_QT_PCH_TEST <QTest> <QSignalSpy>)

# The Qt headers for a unit compiled with the given compile definitions: only those of the Qt
# modules it uses (the others' headers are not on its include path).
function(_vyra_qt_pch_headers defs out)
  set(_h)
  if("QT_CORE_LIB" IN_LIST defs)
    list(APPEND _h ${VYRA_QT_PCH_CORE})
  endif()
  if("QT_GUI_LIB" IN_LIST defs)
    list(APPEND _h ${VYRA_QT_PCH_GUI})
  endif()
  if("QT_WIDGETS_LIB" IN_LIST defs)
    list(APPEND _h ${VYRA_QT_PCH_WIDGETS})
  endif()
  if("QT_TESTLIB_LIB" IN_LIST defs)
    list(APPEND _h ${VYRA_QT_PCH_TEST})
  endif()
  set(${out} ${_h} PARENT_SCOPE)
endfunction()

# vyra_qt_precompiled(<target>...)
# A window library precompiles the Qt headers of the modules it links for its own units.
function(vyra_qt_precompiled)
  foreach(_t ${ARGN})
    _vyra_linked_flags(${_t} _flags)
    _vyra_qt_pch_headers("${_flags}" _h)
    target_precompile_headers(${_t} PRIVATE ${_h} <string> <vector> <memory> <functional>)
  endforeach()
endfunction()

# The Qt test programs of a folder share one precompiled header (GoogleTest's and the test
# support's headers with Qt's) per set of Qt definitions: a header precompiled with a Qt module's
# macro is refused by a unit without it and the other way round. Run when the folder is done,
# where Qt's imported targets, and so their definitions, are known.
function(_vyra_qt_test_precompiled)
  get_property(_programs DIRECTORY PROPERTY VYRA_QT_TEST_PROGRAMS)
  set(_keys)
  foreach(_t ${_programs})
    _vyra_linked_flags(${_t} _flags)
    if(_flags MATCHES "_REENTRANT")
      continue()
    endif()
    set(_defs ${_flags})
    list(FILTER _defs INCLUDE REGEX "^QT_")
    list(REMOVE_DUPLICATES _defs)
    list(SORT _defs)
    string(MD5 _key "${_defs}")
    string(SUBSTRING ${_key} 0 8 _key)
    set(_pch vyra_qt_test_pch_${_key})
    if(NOT TARGET ${_pch})
      _vyra_qt_pch_headers("${_defs}" _h)
      add_library(${_pch} OBJECT ${CMAKE_SOURCE_DIR}/tests/support/src/test_pch.cpp)
      set_target_properties(${_pch} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF AUTOUIC OFF
                            AUTORCC OFF)
      # The same libraries as the first program of its set: the same include path and macros.
      get_target_property(_links ${_t} LINK_LIBRARIES)
      target_link_libraries(${_pch} PRIVATE ${_links})
      target_compile_definitions(${_pch} PRIVATE ${_defs})
      target_precompile_headers(${_pch} PRIVATE ${VYRA_TEST_PCH_HEADERS} ${_h})
      _vyra_checking_code(${_pch})
    endif()
    _vyra_pch_skip_c(${_t})
    target_precompile_headers(${_t} REUSE_FROM ${_pch})
    target_compile_options(${_t} PRIVATE "$<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fpch-preprocess>")
    set_property(TARGET ${_t} PROPERTY VYRA_HAS_PCH ON)
  endforeach()
endfunction()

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
    get_property(_programs DIRECTORY PROPERTY VYRA_QT_TEST_PROGRAMS)
    if(NOT _programs)
      cmake_language(DEFER CALL _vyra_qt_test_precompiled)
    endif()
    set_property(DIRECTORY APPEND PROPERTY VYRA_QT_TEST_PROGRAMS ${name})
  endif()
endfunction()
