# Wi-Fi Direct projection: the real Wi-Fi Direct client loaded by name from the real
# device-management library, over a control server of the test's own, with the WLAN layer's
# system tree as a fixture (its objects carry the tree seam).
vyra_test(projection_client_wfd_test
  SOURCES tests/projection_env.cpp tests/wfd/wfd_projection_test.cpp
  # The Wi-Fi Direct client's code texts, to compare its letter-code decoder with this library's.
  SEPARATE ${CMAKE_SOURCE_DIR}/om/devm/wfd/wfd_text.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_wlan_objs libvyra_om_log_client libvyra_os_msg
       PkgConfig::JSONCPP)
if(TARGET projection_client_wfd_test)
  target_include_directories(projection_client_wfd_test PRIVATE ${_projection_client_src_dirs}
                             ${_projection_client_test_dirs} ${CMAKE_SOURCE_DIR}/platform/wlan/src
                             ${CMAKE_SOURCE_DIR}/platform/p2p/tests ${CMAKE_SOURCE_DIR}/om/devm/include
                             ${CMAKE_SOURCE_DIR}/om/devm/wfd
                             ${CMAKE_BINARY_DIR}/export_headers/libvyra_om_devm_server)
  # Named by its path: under the sanitizers a library loaded by bare name is looked up from the
  # sanitizer runtime, not from this program.
  vyra_test_paths(projection_client_wfd_test WFD_CLIENT_LIB "$<TARGET_FILE:libvyra_om_devm_server>")
  add_dependencies(projection_client_wfd_test libvyra_om_devm_server)
endif()
