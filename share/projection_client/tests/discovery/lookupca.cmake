# Projection codes and the CA bundle: decoding, the lookup server's answer, the lookup against an
# HTTPS server of the test's own, and the bundle download from an HTTPS server on 127.x.y.z:443.
find_package(ZLIB REQUIRED)

set(_lookupca_links libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg
    PkgConfig::JSONCPP OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB)
vyra_test(projection_client_lookupca_test
  SOURCES tests/projection_env.cpp tests/discovery/lookupca_decode_test.cpp tests/discovery/lookupca_answer_test.cpp
          tests/discovery/lookupca_discover_test.cpp tests/discovery/lookupca_lookup_test.cpp
  LINK ${_lookupca_links})
vyra_test(projection_client_cabundle_test
  SOURCES tests/projection_env.cpp tests/discovery/lookupca_tar_test.cpp tests/discovery/lookupca_download_test.cpp
  LINK ${_lookupca_links})
vyra_fuzz(lookupca_answer_fuzz SOURCES fuzz/lookupca_answer_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
vyra_fuzz(lookupca_tar_fuzz SOURCES fuzz/lookupca_tar_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
# The store step of the bundle (files written into the CA folder) and projection-code decoding.
vyra_fuzz(cabundle_store_fuzz SOURCES fuzz/cabundle_store_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
vyra_fuzz(code_decode_fuzz SOURCES fuzz/code_decode_fuzz.cpp
  LINK libcorvalink_data_projection_client_objs libvyra_om_log_client libvyra_os_msg PkgConfig::JSONCPP)
foreach(_t projection_client_lookupca_test projection_client_cabundle_test lookupca_answer_fuzz lookupca_tar_fuzz
        cabundle_store_fuzz code_decode_fuzz)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${_projection_client_src_dirs} ${_projection_client_test_dirs})
  endif()
endforeach()
