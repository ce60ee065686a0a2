# The client program's resources: the style sheet, the pictures (drawn at build time by
# vyra_picture_gen; the help window's topic pictures are taken from the windows) and the two
# translation catalogues (compiled with lrelease), compiled into the object library
# corvalink_resources under ":/qss/", ":/image/images/" and ":/qm/".
# Included once by whichever folder needs it first (the program, or the dialog tests).
include_guard(GLOBAL)
find_package(Qt5 REQUIRED COMPONENTS Core Gui LinguistTools)

set(VYRA_RES_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VYRA_RES_OUT ${CMAKE_BINARY_DIR}/gui_resources)
file(MAKE_DIRECTORY ${VYRA_RES_OUT}/qm)

add_executable(vyra_picture_gen ${VYRA_RES_DIR}/picture_gen.cpp)
target_link_libraries(vyra_picture_gen PRIVATE Qt5::Gui)
# The tool runs during the build; the toolkit's font caches are not its leaks.
add_custom_command(OUTPUT ${VYRA_RES_OUT}/images.qrc
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:vyra_picture_gen> ${VYRA_RES_OUT}
  DEPENDS vyra_picture_gen
  COMMENT "Drawing the client's pictures")

set(_qm "")
foreach(_cat Corvalink_zh_CN CorvalinkComponent_zh_CN)
  add_custom_command(OUTPUT ${VYRA_RES_OUT}/qm/${_cat}.qm
    COMMAND Qt5::lrelease -silent ${VYRA_RES_DIR}/translations/${_cat}.ts
            -qm ${VYRA_RES_OUT}/qm/${_cat}.qm
    DEPENDS ${VYRA_RES_DIR}/translations/${_cat}.ts)
  list(APPEND _qm ${VYRA_RES_OUT}/qm/${_cat}.qm)
endforeach()

# The legal documents shown by the legal-text viewer, under ":/htmls/htmls/".
set(VYRA_LEGAL_DOCS
  data_processing_information_cn.html data_processing_information_en.html
  privacy_statement_tarvek_device_cn.html privacy_statement_tarvek_device_en.html
  user_agreement_cn.html user_agreement_en.html OpenSourceLicense.txt)
set(_legal_entries "")
set(_legal_files "")
foreach(_doc ${VYRA_LEGAL_DOCS})
  string(APPEND _legal_entries "    <file alias=\"htmls/${_doc}\">${VYRA_RES_DIR}/../legal/htmls/${_doc}</file>\n")
  list(APPEND _legal_files ${VYRA_RES_DIR}/../legal/htmls/${_doc})
endforeach()

# The help window's topic pictures: parts of the program's own windows, made by help/remake.sh
# (which says when), kept in the tree and compiled in beside the drawn pictures.
file(GLOB VYRA_HELP_PICTURES RELATIVE ${VYRA_RES_DIR}/help CONFIGURE_DEPENDS ${VYRA_RES_DIR}/help/*.png)
set(_help_entries "")
set(_help_files "")
foreach(_pic ${VYRA_HELP_PICTURES})
  string(APPEND _help_entries "    <file alias=\"images/${_pic}\">${VYRA_RES_DIR}/help/${_pic}</file>\n")
  list(APPEND _help_files ${VYRA_RES_DIR}/help/${_pic})
endforeach()

file(CONFIGURE OUTPUT ${VYRA_RES_OUT}/corvalink.qrc CONTENT
"<RCC>
  <qresource prefix=\"/qss\">
    <file alias=\"Corvalink.qss\">${VYRA_RES_DIR}/Corvalink.qss</file>
  </qresource>
  <qresource prefix=\"/qm\">
    <file alias=\"Corvalink_zh_CN.qm\">qm/Corvalink_zh_CN.qm</file>
    <file alias=\"CorvalinkComponent_zh_CN.qm\">qm/CorvalinkComponent_zh_CN.qm</file>
  </qresource>
  <qresource prefix=\"/htmls\">
@_legal_entries@  </qresource>
  <qresource prefix=\"/image\">
@_help_entries@  </qresource>
</RCC>
" @ONLY)

# Format 1 carries no file times: the generated source is then the same in every checkout,
# and a checkout in another folder finds its object in the compiler cache.
add_custom_command(OUTPUT ${VYRA_RES_OUT}/qrc_images.cpp
  COMMAND Qt5::rcc --format-version 1 -name corvalink_images ${VYRA_RES_OUT}/images.qrc -o ${VYRA_RES_OUT}/qrc_images.cpp
  DEPENDS ${VYRA_RES_OUT}/images.qrc)
add_custom_command(OUTPUT ${VYRA_RES_OUT}/qrc_corvalink.cpp
  COMMAND Qt5::rcc --format-version 1 -name corvalink ${VYRA_RES_OUT}/corvalink.qrc -o ${VYRA_RES_OUT}/qrc_corvalink.cpp
  DEPENDS ${VYRA_RES_OUT}/corvalink.qrc ${VYRA_RES_DIR}/Corvalink.qss ${_qm} ${_legal_files} ${_help_files})

# Objects, not an archive: the resources register themselves from static initialisers that an
# archive would drop.
add_library(corvalink_resources OBJECT ${VYRA_RES_OUT}/qrc_images.cpp ${VYRA_RES_OUT}/qrc_corvalink.cpp)
target_link_libraries(corvalink_resources PUBLIC Qt5::Core)
set_target_properties(corvalink_resources PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
