# Capability negotiation and the share dialogue: the running engine with a capturing control
# channel, device messages through the real receive path.
vyra_test(projection_client_share_test
  SOURCES tests/projection_env.cpp tests/share_caps_test.cpp tests/share_play_test.cpp
          tests/mirror_caps_test.cpp
          tests/media_streams_test.cpp
  SEPARATE tests/share_dialogue_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg libvyra_os_queue PkgConfig::JSONCPP)
# The device's capability documents (31005, 40004) and the encoder-setting extension are outside
# input.
vyra_fuzz(share_caps_fuzz SOURCES fuzz/share_caps_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
foreach(_t projection_client_share_test share_caps_fuzz)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
endforeach()

# Connect, play, stop and disconnect through the exported interface against the simulated room
# device, which checks every client frame.
vyra_test(projection_client_share_acceptance_test
  SOURCES tests/projection_env.cpp tests/share_acceptance_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP
       projection_room_peer OpenSSL::SSL OpenSSL::Crypto)
if(TARGET projection_client_share_acceptance_test)
  target_include_directories(projection_client_share_acceptance_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                             ${CMAKE_CURRENT_SOURCE_DIR}/tests)
endif()
