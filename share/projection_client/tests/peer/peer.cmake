# The room-device peer: a simulated room device (HTTPS session calls, TLS control channel,
# look-up and CA-bundle servers) that the end-to-end tests of this library talk to. Test code
# only; it never uses the library's own code.
if(VYRA_TESTS)
  find_package(OpenSSL REQUIRED)
  add_library(projection_room_peer STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_net.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_wire.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_media.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_mirror.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_air.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_h264.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_feedback.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_cursor.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_pattern.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_tx.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_tx_codec.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_run.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_audio_tx.cpp)
  # The media receiver decodes and the sender encodes with libavcodec (test-only package).
  if(NOT TARGET PkgConfig::ROOM_PEER_AV)
    pkg_check_modules(ROOM_PEER_AV REQUIRED IMPORTED_TARGET libavcodec libavutil)
  endif()
  target_include_directories(projection_room_peer PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer)
  target_link_libraries(projection_room_peer PUBLIC vyra_test_support OpenSSL::SSL OpenSSL::Crypto PkgConfig::JSONCPP PkgConfig::ROOM_PEER_AV pthread)

  vyra_test(projection_room_peer_test
    SOURCES tests/peer/room_peer_test.cpp
    LINK projection_room_peer)

  # The media receiver against streams made by ffmpeg and GStreamer, and its pcap read back by
  # GStreamer's pcapparse.
  vyra_test(projection_room_peer_rx_test
    SOURCES tests/peer/room_peer_rx_test.cpp
    LINK projection_room_peer)

  # The media sender against receivers outside the peer: Python's cryptography opens its
  # datagrams, GStreamer depacketises and decodes them.
  vyra_test(projection_room_peer_tx_test
    SOURCES tests/peer/room_peer_tx_test.cpp
    LINK projection_room_peer)

  # The device's BYOM microphone sender against the test's own receiver and libavcodec's Opus
  # decoder.
  vyra_test(projection_room_peer_audio_tx_test
    SOURCES tests/peer/room_peer_audio_tx_test.cpp
    LINK projection_room_peer)

  # The checks of a share run over runs of the peer's own pattern source, clean and faulty.
  vyra_test(projection_room_peer_run_test
    SOURCES tests/peer/room_peer_run_test.cpp
    LINK projection_room_peer)
endif()

# Datagrams the client sends the room device's media receiver.
if(NOT TARGET PkgConfig::ROOM_PEER_AV)
  pkg_check_modules(ROOM_PEER_AV REQUIRED IMPORTED_TARGET libavcodec libavutil)
endif()
vyra_fuzz(room_peer_rx_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_fuzz.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_air.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_h264.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_feedback.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_cursor.cpp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/corpus/room_peer_rx_fuzz
  LINK OpenSSL::Crypto PkgConfig::ROOM_PEER_AV pthread)
if(TARGET room_peer_rx_fuzz)
  target_include_directories(room_peer_rx_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer)
endif()

# The room device's FEC repair: the video service's VidEc and SEC6 decoders in the peer's receiver (the
# check packets are the service's own format). A library of its own so that only the programs
# that repair link the video service.
if(VYRA_TESTS AND (NOT VYRA_DIRS OR "video/master" IN_LIST VYRA_DIRS))
  add_library(projection_room_peer_fec STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_fec.cpp)
  # The decoders' objects (the SEC6 one is not part of the service's exported interface).
  target_link_libraries(projection_room_peer_fec PUBLIC projection_room_peer libvyra_video_master_objs)
  target_include_directories(projection_room_peer_fec PRIVATE ${CMAKE_SOURCE_DIR}/video/master/fec/sec6)

  # A stream protected by the service's VidEc encoder, under loss, through the receiver's repair.
  vyra_test(projection_room_peer_fec_test
    SOURCES tests/peer/room_peer_fec_test.cpp
    LINK projection_room_peer_fec)
  if(TARGET projection_room_peer_fec_test)
    target_include_directories(projection_room_peer_fec_test PRIVATE ${CMAKE_SOURCE_DIR}/video/master/fec/sec6)
  endif()
endif()

# The RTCP the room device's sender takes from the client, and its packetiser.
vyra_fuzz(room_peer_tx_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_tx_fuzz.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_tx.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_air.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_rx_feedback.cpp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/corpus/room_peer_tx_fuzz
  LINK OpenSSL::Crypto pthread)
if(TARGET room_peer_tx_fuzz)
  target_include_directories(room_peer_tx_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer)
endif()

# The room device's ultrasonic code signal and its player: the peer's own generator, with
# libfec's Reed-Solomon coder (test-only package).
if(VYRA_TESTS)
  add_library(projection_room_peer_ultra STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/room_peer_ultra.cpp)
  target_include_directories(projection_room_peer_ultra PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer)
  target_link_libraries(projection_room_peer_ultra PUBLIC fec pthread)
endif()
# The peer's signal read by the audio engine's detector, where the engine is built.
if(VYRA_TESTS AND TARGET libvyra_audio_engine_objs)
  vyra_test(audio_ultra_peer_signal_test SOURCES ${CMAKE_SOURCE_DIR}/tests/audio/ultrasound/ultra_peer_signal_test.cpp
    LINK libvyra_audio_engine_objs projection_room_peer_ultra)
endif()
