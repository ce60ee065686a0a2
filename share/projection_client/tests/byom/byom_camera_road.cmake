# The BYOM camera's picture on the booted video service into the computer's virtual camera: the
# camera's decode stream, the virtual image of the placeholder picture and the virtual camera
# transport and output plug-ins in the real server, the platform's virtual camera writing to a file.
projection_road_test(projection_client_byom_camera_road_test VIDEO
  SEPARATE tests/byom/byom_camera_road_test.cpp
  DIRS video/codecs/h264sd video/vlink mediacontrol/init mediacontrol/plugins/devices/virtual_camera_out
       mediacontrol/plugins/streams/virtual_camera_transport mediacontrol/plugins/devices/black_screen platform/vcam
  LINK libJbx_Video_H264D libvyra_os_file
  PATHS H264SD_PLUGIN "$<TARGET_FILE:libvyra_video_h264sd>"
  PLUGINS libvyra_mediacontrol_init_module libvyra_mediacontrol_device_black_screen
          libvyra_mediacontrol_device_virtual_camera_out libvyra_mediacontrol_stream_virtual_camera_transport
          libvyra_video_h264sd)
