# The HTTPS client object, the HTTPS session with the room device, the session keys and the
# connect sequence.
vyra_test(projection_client_https_object_test
  SOURCES tests/https/httpsess_client_object_test.cpp tests/https/httpsess_readers_test.cpp
  LINK libcorvalink_data_projection_client_objs OpenSSL::SSL OpenSSL::Crypto)
foreach(_t projection_client_https_object_test)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${_projection_client_src_dirs} ${_projection_client_test_dirs})
  endif()
endforeach()

# The session with the room device against the simulated device.
vyra_test(projection_client_https_session_test
  SOURCES tests/projection_env.cpp tests/https/httpsess_session_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP
       projection_room_peer OpenSSL::SSL OpenSSL::Crypto)
# The connect request through the exported API against the simulated device.
vyra_test(projection_client_https_connect_test
  SOURCES tests/projection_env.cpp tests/https/httpsess_connect_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP
       projection_room_peer OpenSSL::SSL OpenSSL::Crypto)
# The answer readers take what the device sends.
vyra_fuzz(httpsess_answer_fuzz SOURCES fuzz/httpsess_answer_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
foreach(_t projection_client_https_session_test projection_client_https_connect_test httpsess_answer_fuzz)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${_projection_client_src_dirs} ${_projection_client_test_dirs})
  endif()
endforeach()
