# The share picture on the real send road: the projection library opens the share through the
# real media-control server with the real screen device, codec, stream and RTP channel plug-ins,
# in front of the real media-process service and the real video service booted with its whole
# start list over a private Xvfb; the room device's part is the test peer's own receiver.
#
# projection_share_road_program(<name> [BENCH] SOURCES <absolute paths>...): a program on that road
# (the share road fixture and the pattern screen over the road fixture), the test below or, with
# BENCH, the latency benchmark of bench/glass_to_glass (made from there at the end of the
# configuration, when this folder's targets are known).
function(projection_share_road_program name)
  cmake_parse_arguments(A "BENCH" "" "SOURCES" ${ARGN})
  set(_kind)
  if(A_BENCH)
    set(_kind BENCH)
  endif()
  find_package(X11 REQUIRED)
  projection_road_test(${name} VIDEO ${_kind}
    SOURCES ${A_SOURCES} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../share_road_fixture.cpp
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../pattern_screen.cpp
    DIRS mediacontrol/plugins/codecs/mouse mediacontrol/plugins/streams/mouse mediacontrol/plugins/devices/screen
    LINK projection_room_peer_fec X11::X11 X11::Xext
    PATHS H264SE_LIBRARY "$<TARGET_FILE:libvyra_video_h264se>"
    # The server loads these by name from its plug-in folder; the video service its codec.
    PLUGINS libvyra_mediacontrol_codecs_mouse libvyra_mediacontrol_stream_mouse libvyra_mediacontrol_device_screen
            libvyra_video_h264se libplat_h264enc_sw libvyra_screencap
            libvyra_mediacontrol_init_module)
endfunction()

projection_share_road_program(projection_client_share_road_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/share_road_test.cpp)
