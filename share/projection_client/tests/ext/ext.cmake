# Reverse control and the annotation pen detector on a private X server (two monitors, the primary one not leftmost), with the
# running engine and the stand-in media-control service that records the encoded-mouse switch; the
# presentation's accessibility tree on a private session's accessibility bus.
find_package(X11 REQUIRED)
pkg_check_modules(PROJECTION_TEST_DBUS REQUIRED IMPORTED_TARGET dbus-1)
vyra_test(projection_client_reverse_ctrl_test
  SOURCES tests/projection_env.cpp tests/ext/reverse_ctrl_test.cpp tests/ext/pen_detector_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg libvyra_os_queue
       PkgConfig::JSONCPP X11::X11 X11::Xrandr X11::Xtst X11::Xcursor PkgConfig::PROJECTION_TEST_DBUS)
if(TARGET projection_client_reverse_ctrl_test)
  target_include_directories(projection_client_reverse_ctrl_test PRIVATE ${_projection_client_src_dirs}
                             ${_projection_client_test_dirs} ${CMAKE_SOURCE_DIR}/platform/desktop/tests
                             ${CMAKE_SOURCE_DIR}/platform/a11y/tests)
endif()
# The device's event record is outside input.
vyra_fuzz(reverse_ctrl_event_fuzz SOURCES fuzz/reverse_ctrl_event_fuzz.cpp LINK libcorvalink_data_projection_client_objs)
if(TARGET reverse_ctrl_event_fuzz)
  target_include_directories(reverse_ctrl_event_fuzz PRIVATE ${_projection_client_src_dirs})
endif()
# The diagnosis manager's result paths and request checks, and the library's inspection items,
# on the running engine.
vyra_test(projection_client_diagnosis_test
  SOURCES tests/projection_env.cpp tests/ext/diagnosis_test.cpp tests/ext/diagnosis_items_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg libvyra_os_queue
       libvyra_om_diag_client libvyra_om_nms_client libvyra_om_inspect_client libvyra_om_inspect_engine_client
       libvyra_om_devm_client PkgConfig::JSONCPP)
if(TARGET projection_client_diagnosis_test)
  target_include_directories(projection_client_diagnosis_test PRIVATE ${_projection_client_src_dirs}
                             ${_projection_client_test_dirs})
endif()
# The diagnostics service's local result record.
vyra_fuzz(diagnosis_result_fuzz SOURCES fuzz/diagnosis_result_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
if(TARGET diagnosis_result_fuzz)
  target_include_directories(diagnosis_result_fuzz PRIVATE ${_projection_client_src_dirs})
endif()
# The inspection items' request texts and the device's multicast answer.
vyra_fuzz(diagnosis_items_fuzz SOURCES fuzz/diagnosis_items_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
if(TARGET diagnosis_items_fuzz)
  target_include_directories(diagnosis_items_fuzz PRIVATE ${_projection_client_src_dirs})
endif()
# The diagnosis file upload against a scripted HTTPS web service.
vyra_test(projection_client_diagnosis_upload_test
  SOURCES tests/projection_env.cpp tests/ext/diagnosis_upload_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg libvyra_os_queue
       libvyra_httptrans PkgConfig::JSONCPP OpenSSL::SSL OpenSSL::Crypto)
if(TARGET projection_client_diagnosis_upload_test)
  target_include_directories(projection_client_diagnosis_upload_test PRIVATE ${_projection_client_src_dirs}
                             ${_projection_client_test_dirs})
endif()
# The web service's answers to the diagnosis upload.
vyra_fuzz(diagnosis_upload_answer_fuzz SOURCES fuzz/diagnosis_upload_answer_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
if(TARGET diagnosis_upload_answer_fuzz)
  target_include_directories(diagnosis_upload_answer_fuzz PRIVATE ${_projection_client_src_dirs})
endif()
# The application channel against a TLS room device of the test.
vyra_test(projection_client_app_channel_test
  SOURCES tests/projection_env.cpp tests/ext/app_channel_test.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg libvyra_os_queue
       PkgConfig::JSONCPP OpenSSL::SSL OpenSSL::Crypto)
if(TARGET projection_client_app_channel_test)
  target_include_directories(projection_client_app_channel_test PRIVATE ${_projection_client_src_dirs}
                             ${_projection_client_test_dirs})
endif()
# The device's byte stream on the application channel.
vyra_fuzz(app_channel_frames_fuzz SOURCES fuzz/app_channel_frames_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
if(TARGET app_channel_frames_fuzz)
  target_include_directories(app_channel_frames_fuzz PRIVATE ${_projection_client_src_dirs})
endif()
# The application channel's framed send against a raw TLS write.
vyra_bench(projection_client_app_channel_bench SOURCES bench/app_channel_bench.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg OpenSSL::SSL OpenSSL::Crypto)
if(TARGET projection_client_app_channel_bench)
  target_include_directories(projection_client_app_channel_bench PRIVATE ${_projection_client_src_dirs})
endif()
