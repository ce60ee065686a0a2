# The share picture on the real send road: the projection library opens the share through the
# real media-control server with the real screen device, codec, stream and RTP channel plug-ins,
# in front of the real media-process service and the real video service booted with its whole
# start list over a private Xvfb; the room device's part is the test peer's own receiver.
set(_share_road_ok TRUE)
foreach(_d mediacontrol/server mediacontrol/client mediaprocess/service video/master mediacontrol/plugins/channels/rtp
        mediacontrol/plugins/codecs/video mediacontrol/plugins/codecs/mouse mediacontrol/plugins/streams/video
        mediacontrol/plugins/streams/mouse mediacontrol/plugins/devices/screen)
  if(VYRA_DIRS AND NOT _d IN_LIST VYRA_DIRS)
    set(_share_road_ok FALSE)
  endif()
endforeach()
if(_share_road_ok)
  find_package(X11 REQUIRED)
  vyra_test(projection_client_share_road_test TIMEOUT 600
    SOURCES tests/share_road_test.cpp tests/video_service_boot.cpp ${CMAKE_SOURCE_DIR}/video/master/tests/master_test_support.cpp
    LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
         libvyra_mediacontrol_client libvyra_mediacontrol_utils libvyra_mediaprocess_proc_server_objs libvyra_mediaprocess_server_objs
         vyra_mediaprocess_common libvyra_os_mem libvyra_os_timer libvyra_os_sysctrl_interface libvyra_mediaprocess_client
         libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg libvyra_os_queue PkgConfig::JSONCPP
         libvyra_video_master_objs libvyra_video_interface projection_room_peer projection_room_peer_fec X11::X11 X11::Xext
         OpenSSL::Crypto ${CMAKE_DL_LIBS})
  if(TARGET projection_client_share_road_test)
    target_include_directories(projection_client_share_road_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                               ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/mediacontrol/server/src
                               ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/channels/rtp/tests
                               ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/channels/rtp/include
                               ${CMAKE_SOURCE_DIR}/mediaprocess/common/src
                               ${CMAKE_SOURCE_DIR}/video/master/main_ctrl/src ${CMAKE_SOURCE_DIR}/video/master/tests
                               ${CMAKE_SOURCE_DIR}/video/master/runtime ${CMAKE_SOURCE_DIR}/video/master/device_info)
    vyra_test_paths(projection_client_share_road_test SHIPPED_VIDEO_CONFIG_DIR "${CMAKE_SOURCE_DIR}/config/video"
                    VLINK_LIBRARY "$<TARGET_FILE:libvyra_video_vlink>" H264SE_LIBRARY "$<TARGET_FILE:libvyra_video_h264se>")
    # The server loads these by name from its plug-in folder; the video service its codec.
    add_dependencies(projection_client_share_road_test libvyra_mediacontrol_channels_rtp
                     libvyra_mediacontrol_codecs_video libvyra_mediacontrol_codecs_mouse libvyra_mediacontrol_stream_video
                     libvyra_mediacontrol_stream_mouse libvyra_mediacontrol_device_screen projtest_share_media
                     libvyra_video_h264se libplat_h264enc_sw libvyra_screencap libvyra_video_vlink
                     libvyra_mediacontrol_init_module)
  endif()
endif()
