# The mirror picture on the real receive road: the projection library opens the mirror's decoder
# stream through the real media-control server, which loads the real video stream, video codec
# and RTP channel plug-ins, in front of the real media-process service; the room device's part
# is played by GStreamer and ffmpeg with the test peer's air protection. The video service's
# place is still the scripted VCTL task, which the decoder's engine requests reach. The service's
# engine is linked as objects so that its log and cipher lines can be kept for a failure's report.
set(_mirror_road_ok TRUE)
foreach(_d mediacontrol/server mediacontrol/client mediaprocess/service mediacontrol/plugins/channels/rtp
        mediacontrol/plugins/codecs/video mediacontrol/plugins/streams/video)
  if(VYRA_DIRS AND NOT _d IN_LIST VYRA_DIRS)
    set(_mirror_road_ok FALSE)
  endif()
endforeach()
if(_mirror_road_ok)
  # Four roads, each in a fresh process with outside encoders and decoders: more than a case's
  # usual time on a busy machine.
  vyra_test(projection_client_mirror_road_test TIMEOUT 600
    SOURCES tests/road_fixture.cpp tests/mirror_road_test.cpp tests/mirror_road_device.cpp
    LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
         libvyra_mediacontrol_client libvyra_mediacontrol_utils libvyra_mediaprocess_proc_server_objs libvyra_mediaprocess_server_objs
         vyra_mediaprocess_common libvyra_os_mem libvyra_os_timer libvyra_os_sysctrl_interface libvyra_mediaprocess_client
         libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg libvyra_os_queue PkgConfig::JSONCPP
         vyra_test_scripted_vctl libvyra_video_interface projection_room_peer libJbx_Video_H264D OpenSSL::Crypto ${CMAKE_DL_LIBS})
  if(TARGET projection_client_mirror_road_test)
    target_include_directories(projection_client_mirror_road_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                               ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/mediacontrol/server/src
                               ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/channels/rtp/tests
                               ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/channels/rtp/include
                               ${CMAKE_SOURCE_DIR}/mediaprocess/common/src)
    # The server loads these by name from its plug-in folder.
    add_dependencies(projection_client_mirror_road_test libvyra_mediacontrol_channels_rtp
                     libvyra_mediacontrol_codecs_video libvyra_mediacontrol_stream_video)
  endif()
endif()

# The mirrored picture on the booted video service: the decoder's road through main control, the
# switch, the stream and codec tasks with the software H.264 decoder plug-in, to the preview's
# window on a private Xvfb.
set(_mirror_picture_ok ${_mirror_road_ok})
foreach(_d video/master video/codecs/h264sd video/vlink mediacontrol/init mediacontrol/plugins/devices/screen
        mediacontrol/plugins/devices/display)
  if(VYRA_DIRS AND NOT _d IN_LIST VYRA_DIRS)
    set(_mirror_picture_ok FALSE)
  endif()
endforeach()
if(_mirror_picture_ok)
  find_package(X11 REQUIRED)
  vyra_test(projection_client_mirror_picture_test TIMEOUT 600
    SOURCES tests/road_fixture.cpp tests/video_service_boot.cpp
            ${CMAKE_SOURCE_DIR}/video/master/tests/master_test_support.cpp
    # The X headers' macros stay in the test's own unit.
    SEPARATE tests/mirror_picture_test.cpp
    LINK libcorvalink_data_projection_client_objs libvyra_mediacontrol_server libvyra_mediacontrol_Media
         libvyra_mediacontrol_client libvyra_mediacontrol_utils libvyra_mediaprocess_proc_server_objs libvyra_mediaprocess_server_objs
         vyra_mediaprocess_common libvyra_os_mem libvyra_os_timer libvyra_os_sysctrl_interface libvyra_mediaprocess_client
         libvyra_om_cust_util libvyra_om_log_client libvyra_os_msg libvyra_os_queue PkgConfig::JSONCPP
         libvyra_video_master_objs libvyra_video_interface projection_room_peer libJbx_Video_H264D OpenSSL::Crypto
         X11::X11 ${CMAKE_DL_LIBS})
  if(TARGET projection_client_mirror_picture_test)
    target_include_directories(projection_client_mirror_picture_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                               ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/mediacontrol/server/src
                               ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/channels/rtp/tests
                               ${CMAKE_SOURCE_DIR}/mediacontrol/plugins/channels/rtp/include
                               ${CMAKE_SOURCE_DIR}/mediaprocess/common/src
                               ${CMAKE_SOURCE_DIR}/video/master/main_ctrl/src ${CMAKE_SOURCE_DIR}/video/master/tests
                               ${CMAKE_SOURCE_DIR}/video/master/runtime ${CMAKE_SOURCE_DIR}/video/master/device_info
                               ${CMAKE_SOURCE_DIR}/video/master/osv/binding ${CMAKE_SOURCE_DIR}/video/master/osvideo/include
                               ${CMAKE_SOURCE_DIR}/video/vlink/include ${CMAKE_BINARY_DIR}/export_headers/libvyra_video_vlink)
    target_link_libraries(projection_client_mirror_picture_test PRIVATE libvyra_os_file)
    # The OS video layer opens the capture graph library by name; a sanitised program's opens
    # search no folder of the build, so the test hands the layer the built library.
    vyra_test_paths(projection_client_mirror_picture_test SHIPPED_VIDEO_CONFIG_DIR "${CMAKE_SOURCE_DIR}/config/video"
                    H264SD_PLUGIN "$<TARGET_FILE:libvyra_video_h264sd>" VLINK_LIBRARY "$<TARGET_FILE:libvyra_video_vlink>")
    add_dependencies(projection_client_mirror_picture_test libvyra_mediacontrol_channels_rtp
                     libvyra_mediacontrol_codecs_video libvyra_mediacontrol_stream_video
                     libvyra_mediacontrol_init_module libvyra_mediacontrol_device_screen libvyra_video_h264sd
                     libvyra_video_vlink)
  endif()
endif()
