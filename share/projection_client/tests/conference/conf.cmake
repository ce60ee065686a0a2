# Conference control, trust, BYOM devices and cast permissions: the tests drive the real library
# objects with a capturing control channel, and the key-management service of the test process
# keeps the trust tokens.
vyra_test(projection_client_conf_test
  SOURCES tests/projection_env.cpp tests/conference/conf_support.cpp tests/conference/conf_conference_test.cpp
          tests/conference/conf_trust_test.cpp tests/conference/conf_token_file_test.cpp tests/conference/conf_byom_test.cpp tests/conference/conf_cast_test.cpp tests/conference/conf_hostile_json_test.cpp
          tests/conference/conf_session_id_test.cpp tests/conference/conf_timer_teardown_test.cpp tests/conference/conf_heartbeat_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg libvyra_om_keym_client
       omkeymserver libvyra_om_cust_util PkgConfig::JSONCPP)
if(TARGET projection_client_conf_test)
  target_include_directories(projection_client_conf_test PRIVATE ${_projection_client_src_dirs}
                             ${_projection_client_test_dirs})
endif()

# The device's JSON bodies of the family (61000, 36104, 51001, 51002, 31010, 36103).
vyra_fuzz(conf_device_json_fuzz SOURCES fuzz/conf_device_json_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
if(TARGET conf_device_json_fuzz)
  target_include_directories(conf_device_json_fuzz PRIVATE ${_projection_client_src_dirs})
endif()

# Device messages through the real receive path with every real handler of the library registered.
vyra_fuzz(ctrl_device_handlers_fuzz SOURCES fuzz/ctrl_device_handlers_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
if(TARGET ctrl_device_handlers_fuzz)
  target_include_directories(ctrl_device_handlers_fuzz PRIVATE ${_projection_client_src_dirs})
endif()
