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
    SOURCES tests/mirror_road_test.cpp tests/mirror_road_device.cpp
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
