# The mirror picture on the real receive road: the projection library opens the mirror's decoder
# stream through the real media-control server, which loads the real video stream, video codec
# and RTP channel plug-ins, in front of the real media-process service; the room device's part
# is played by GStreamer and ffmpeg with the test peer's air protection. The video service's
# place is still the scripted VCTL task, which the decoder's engine requests reach. The service's
# engine is linked as objects so that its log and cipher lines can be kept for a failure's report.
# Four roads, each in a fresh process with outside encoders and decoders.
projection_road_test(projection_client_mirror_road_test
  SOURCES tests/mirror/mirror_road_test.cpp tests/mirror/mirror_road_device.cpp
  LINK vyra_test_scripted_vctl libJbx_Video_H264D)

# The mirrored picture on the booted video service: the decoder's road through main control, the
# switch, the stream and codec tasks with the software H.264 decoder plug-in, to the preview's
# window on a private Xvfb.
find_package(X11 REQUIRED)
projection_road_test(projection_client_mirror_picture_test VIDEO
  SOURCES tests/mirror_picture_road.cpp
  # The X headers' macros stay in the test's own unit.
  SEPARATE tests/mirror/mirror_picture_test.cpp
  DIRS video/codecs/h264sd video/vlink mediacontrol/init mediacontrol/plugins/devices/screen
       mediacontrol/plugins/devices/display
  LINK libJbx_Video_H264D X11::X11 libvyra_os_file
  PATHS H264SD_PLUGIN "$<TARGET_FILE:libvyra_video_h264sd>"
  PLUGINS libvyra_mediacontrol_init_module libvyra_mediacontrol_device_screen libvyra_video_h264sd)
