# The real media-control server with the test-only module of the projection tests: the module is
# built beside the media-control libraries and named only in the test's own library list.
if(VYRA_TESTS)
  add_library(projtest_share_media MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_module/projtest_share_media.cpp)
  target_link_libraries(projtest_share_media PRIVATE libvyra_mediacontrol_Media)
  target_include_directories(projtest_share_media PRIVATE ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/codecs/video/include)
  set_target_properties(projtest_share_media PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
endif()
vyra_test(projection_client_media_server_test
  SOURCES tests/media_server_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
       libvyra_mediacontrol_client libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP
       ${CMAKE_DL_LIBS})
if(TARGET projection_client_media_server_test)
  target_include_directories(projection_client_media_server_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                             ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_module)
  add_dependencies(projection_client_media_server_test projtest_share_media)
endif()
