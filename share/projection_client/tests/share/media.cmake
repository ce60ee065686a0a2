# The share media: the stream documents and records, the negotiation codes and tables, the
# statistics documents, the I-frame limiter and the receive bandwidth machine.
vyra_test(projection_client_media_test
  SOURCES tests/share/media_docs_test.cpp tests/share/media_caps_test.cpp tests/share/media_encoder_choice_test.cpp
          tests/share/media_screens_test.cpp tests/share/media_block_test.cpp tests/share/media_flow_ctrl_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP
       libvyra_mediacontrol_client)
# The statistics documents and the screen list come from the media-control service.
vyra_fuzz(media_service_json_fuzz SOURCES fuzz/media_service_json_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
# The codec capability entries come from the media-control service too.
vyra_fuzz(media_codec_caps_fuzz SOURCES fuzz/media_codec_caps_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
foreach(_t projection_client_media_test media_service_json_fuzz media_codec_caps_fuzz)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${_projection_client_src_dirs} ${_projection_client_test_dirs})
  endif()
endforeach()
