# The real media-control server with the test-only module of the projection tests: the module is
# built beside the media-control libraries and named only in the test's own library list.
if(VYRA_TESTS)
  # The RTP channel's parameter set is read by the channel plug-in's own reader.
  set(_rtp ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/channels/rtp)
  add_library(projtest_share_media MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_module/projtest_share_media.cpp
              ${_rtp}/src/rtp_parameters.cpp ${_rtp}/src/rtp_wipe.cpp)
  target_link_libraries(projtest_share_media PRIVATE libvyra_mediacontrol_Media libvyra_mediacontrol_utils libvyra_os_queue
                        libvyra_audiodev OpenSSL::Crypto)
  # The plug-in interfaces it implements, and the server tests' control and capture helpers.
  target_include_directories(projtest_share_media PRIVATE ${_rtp}/include ${_rtp}/src
    ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/codecs/video/include ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/codecs/mouse/include ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/codecs/audio/include ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/devices/mic/include
    ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/devices/screen/include ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/devices/video/include
    ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/devices/speaker/include ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/devices/virtual_camera_out/include
    ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/devices/black_screen/include
    ${CMAKE_SOURCE_DIR}/mediacontrol/server/tests/plugins ${CMAKE_SOURCE_DIR}/mediacontrol/server/src)
  set_target_properties(projtest_share_media PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
endif()
vyra_test(projection_client_media_server_test
  SOURCES tests/share/media_server_test.cpp tests/share/media_vdev_test.cpp tests/media_real_server.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
       libvyra_mediacontrol_client libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP
       ${CMAKE_DL_LIBS})
# The engine running against the real server (its media events, the share on the device's
# requests): the engine's test environment without the stand-in service, whose task name the real
# server takes.
vyra_test(projection_client_media_engine_test
  SOURCES tests/projection_env.cpp tests/media_real_server.cpp tests/share/media_event_test.cpp tests/share/media_requests_test.cpp
          tests/share/media_service_test.cpp tests/share/snapshot_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
       libvyra_mediacontrol_client libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg libvyra_os_queue
       PkgConfig::JSONCPP ${CMAKE_DL_LIBS})
foreach(_t projection_client_media_server_test projection_client_media_engine_test)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${_projection_client_src_dirs} ${_projection_client_test_dirs}
                               ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_module)
    add_dependencies(${_t} projtest_share_media)
  endif()
endforeach()
