# The BYOM camera's picture on the booted video service into the computer's virtual camera: the
# camera's decode stream, the virtual image of the placeholder picture and the virtual camera
# transport and output plug-ins in the real server, the platform's virtual camera writing to a file.
set(_byom_camera_road_ok TRUE)
foreach(_d mediacontrol/server mediacontrol/client mediaprocess/service mediacontrol/plugins/channels/rtp
        mediacontrol/plugins/codecs/video mediacontrol/plugins/streams/video video/master video/codecs/h264sd
        video/vlink mediacontrol/init mediacontrol/plugins/devices/virtual_camera_out
        mediacontrol/plugins/streams/virtual_camera_transport mediacontrol/plugins/devices/black_screen platform/vcam)
  if(VYRA_DIRS AND NOT _d IN_LIST VYRA_DIRS)
    set(_byom_camera_road_ok FALSE)
  endif()
endforeach()
if(_byom_camera_road_ok)
  vyra_test(projection_client_byom_camera_road_test TIMEOUT 600
    SOURCES tests/road_fixture.cpp tests/video_service_boot.cpp ${CMAKE_SOURCE_DIR}/video/master/tests/master_test_support.cpp
    SEPARATE tests/byom_camera_road_test.cpp
    LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
         libvyra_mediacontrol_client libvyra_mediacontrol_utils libvyra_mediaprocess_proc_server_objs libvyra_mediaprocess_server_objs
         vyra_mediaprocess_common libvyra_os_mem libvyra_os_timer libvyra_os_sysctrl_interface libvyra_mediaprocess_client
         libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg libvyra_os_queue PkgConfig::JSONCPP
         libvyra_video_master_objs libvyra_video_interface projection_room_peer libJbx_Video_H264D OpenSSL::Crypto
         libvyra_os_file ${CMAKE_DL_LIBS})
  if(TARGET projection_client_byom_camera_road_test)
    target_include_directories(projection_client_byom_camera_road_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                               ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/mediacontrol/server/src
                               ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/channels/rtp/tests
                               ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/channels/rtp/include
                               ${CMAKE_SOURCE_DIR}/mediaprocess/common/src
                               ${CMAKE_SOURCE_DIR}/video/master/main_ctrl/src ${CMAKE_SOURCE_DIR}/video/master/tests
                               ${CMAKE_SOURCE_DIR}/video/master/runtime ${CMAKE_SOURCE_DIR}/video/master/device_info
                               ${CMAKE_SOURCE_DIR}/video/master/osv/binding ${CMAKE_SOURCE_DIR}/video/master/osvideo/include
                               ${CMAKE_SOURCE_DIR}/video/vlink/include ${CMAKE_BINARY_DIR}/export_headers/libvyra_video_vlink)
    vyra_test_paths(projection_client_byom_camera_road_test SHIPPED_VIDEO_CONFIG_DIR "${CMAKE_SOURCE_DIR}/config/video"
                    H264SD_PLUGIN "$<TARGET_FILE:libvyra_video_h264sd>" VLINK_LIBRARY "$<TARGET_FILE:libvyra_video_vlink>")
    add_dependencies(projection_client_byom_camera_road_test libvyra_mediacontrol_channels_rtp
                     libvyra_mediacontrol_codecs_video libvyra_mediacontrol_stream_video
                     libvyra_mediacontrol_init_module libvyra_mediacontrol_device_black_screen
                     libvyra_mediacontrol_device_virtual_camera_out libvyra_mediacontrol_stream_virtual_camera_transport
                     libvyra_video_h264sd libvyra_video_vlink)
  endif()
endif()
