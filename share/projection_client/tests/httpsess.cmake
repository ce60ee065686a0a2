# The HTTPS client object, the HTTPS session with the room device, the session keys and the
# connect sequence.
vyra_test(projection_client_https_object_test
  SOURCES tests/httpsess_client_object_test.cpp
  LINK libcorvalink_data_projection_client_objs OpenSSL::SSL OpenSSL::Crypto)
foreach(_t projection_client_https_object_test)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
endforeach()
