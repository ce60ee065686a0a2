# The room-device peer's audio receiver: the share's audio after the media receiver, decoded with
# libopus or the G.711 laws, and the tone analysis of what it decoded. Test code only.
if(VYRA_TESTS)
  if(NOT TARGET PkgConfig::ROOM_PEER_OPUS)
    pkg_check_modules(ROOM_PEER_OPUS REQUIRED IMPORTED_TARGET opus)
  endif()
  add_library(projection_room_peer_audio_rx STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_audio_rx.cpp)
  target_include_directories(projection_room_peer_audio_rx PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer)
  target_link_libraries(projection_room_peer_audio_rx PUBLIC projection_room_peer PkgConfig::ROOM_PEER_OPUS)

  # Against libopus's own encoder and libavcodec's G.711 decoders, and through the media receiver
  # on loopback with the air protection.
  vyra_test(projection_room_peer_audio_rx_test
    SOURCES tests/peer/room_peer_audio_rx_test.cpp
    LINK projection_room_peer_audio_rx)
endif()

# Audio payloads the client sends the room device, after the air protection.
if(NOT TARGET PkgConfig::ROOM_PEER_OPUS)
  pkg_check_modules(ROOM_PEER_OPUS REQUIRED IMPORTED_TARGET opus)
endif()
vyra_fuzz(room_peer_audio_rx_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_audio_rx_fuzz.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_audio_rx.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_air.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_h264.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_feedback.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_cursor.cpp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/corpus/room_peer_audio_rx_fuzz
  LINK OpenSSL::Crypto PkgConfig::ROOM_PEER_OPUS PkgConfig::ROOM_PEER_AV pthread)
if(TARGET room_peer_audio_rx_fuzz)
  target_include_directories(room_peer_audio_rx_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer)
endif()
