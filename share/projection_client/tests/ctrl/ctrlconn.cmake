# The control connection: the TLS channel against a device on loopback, the heartbeat and
# reconnect, the session teardown and the address choice.
# The media-control side is the real server with the test module and the real video service.
vyra_test(projection_client_ctrlconn_test
  SOURCES tests/projection_env.cpp tests/ctrl/ctrlconn_channel_test.cpp tests/ctrl/ctrlconn_reconnect_test.cpp
          tests/ctrl/ctrlconn_teardown_test.cpp tests/ctrl/ctrlconn_addr_test.cpp tests/media_real_server.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
       libvyra_mediacontrol_client libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP
       OpenSSL::SSL OpenSSL::Crypto libvyra_video_interface ${CMAKE_DL_LIBS})
# Address texts come from the application and from lookup answers.
vyra_fuzz(ctrl_addr_fuzz SOURCES fuzz/ctrl_addr_fuzz.cpp LINK libcorvalink_data_projection_client_objs)
foreach(_t projection_client_ctrlconn_test ctrl_addr_fuzz)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${_projection_client_src_dirs} ${_projection_client_test_dirs})
  endif()
endforeach()
if(TARGET projection_client_ctrlconn_test)
  target_include_directories(projection_client_ctrlconn_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_module)
  add_dependencies(projection_client_ctrlconn_test projtest_share_media)
endif()
