# Capability negotiation and the share dialogue: the running engine with a capturing control
# channel, device messages through the real receive path, the media-control side the real server
# with the test module.
vyra_test(projection_client_share_test
  SOURCES tests/projection_env.cpp tests/share/share_caps_test.cpp tests/share/share_play_test.cpp
          tests/mirror/mirror_caps_test.cpp tests/share_real_media.cpp tests/media_real_server.cpp
  SEPARATE tests/share/share_dialogue_test.cpp tests/mirror/mirror_pen_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
       libvyra_mediacontrol_client libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg libvyra_os_queue
       PkgConfig::JSONCPP X11::X11 ${CMAKE_DL_LIBS})
if(TARGET projection_client_share_test)
  target_include_directories(projection_client_share_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_module)
  add_dependencies(projection_client_share_test projtest_share_media)
endif()
# What only a scripted media-control service can answer (each file says why): the mirror session
# on stream ids set straight into its block, and the share streams' refused free, malformed device
# lists and snapshot map.
vyra_test(projection_client_share_scripted_test
  SOURCES tests/projection_env.cpp tests/mirror/mirror_session_test.cpp tests/share/media_streams_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg libvyra_os_queue PkgConfig::JSONCPP)
# The device's capability documents (31005, 40004) and the encoder-setting extension are outside
# input.
vyra_fuzz(share_caps_fuzz SOURCES fuzz/share_caps_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
# The application's mirror surface notices (kind, mode, declared length, text).
vyra_fuzz(mirror_surface_fuzz SOURCES fuzz/mirror_surface_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
foreach(_t projection_client_share_test projection_client_share_scripted_test share_caps_fuzz mirror_surface_fuzz)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${_projection_client_src_dirs} ${_projection_client_test_dirs})
  endif()
endforeach()

# Connect, play, stop and disconnect through the exported interface against the simulated room
# device, which checks every client frame.
# The media-control side is the real server with the test module and the real video service.
vyra_test(projection_client_share_acceptance_test
  SOURCES tests/projection_env.cpp tests/share/share_acceptance_test.cpp tests/media_real_server.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
       libvyra_mediacontrol_client libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg libvyra_os_queue
       PkgConfig::JSONCPP projection_room_peer OpenSSL::SSL OpenSSL::Crypto
       libvyra_video_interface ${CMAKE_DL_LIBS})
if(TARGET projection_client_share_acceptance_test)
  target_include_directories(projection_client_share_acceptance_test PRIVATE ${_projection_client_src_dirs}
                             ${_projection_client_test_dirs} ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_module)
  add_dependencies(projection_client_share_acceptance_test projtest_share_media)
endif()

# A multicast mirror over a veth pair between namespaces of the program's own (root only).
vyra_test(projection_client_mirror_multicast_test
  SOURCES tests/projection_env.cpp tests/mirror/mirror_multicast_test.cpp tests/media_real_server.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
       libvyra_mediacontrol_client libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg libvyra_os_queue
       PkgConfig::JSONCPP projection_room_peer OpenSSL::SSL OpenSSL::Crypto
       libvyra_video_interface ${CMAKE_DL_LIBS})
if(TARGET projection_client_mirror_multicast_test)
  target_include_directories(projection_client_mirror_multicast_test PRIVATE ${_projection_client_src_dirs}
                             ${_projection_client_test_dirs} ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_module)
  add_dependencies(projection_client_mirror_multicast_test projtest_share_media)
endif()
