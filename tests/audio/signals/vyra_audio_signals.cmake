# The test signals of the audio tests, made at test time by make_signals.sh as a CTest fixture
# ("audio_test_signals"): speech synthesised by espeak-ng with a fixed voice and text, resampled
# by sox to the engine's rates. A test needing them names the fixture in its PROPERTIES and reads
# the folder VYRA_AUDIO_SIGNALS_DIR. A missing tool fails the fixture, and with it the tests.
set(VYRA_AUDIO_SIGNALS_DIR ${CMAKE_BINARY_DIR}/audio_test_signals)
include_guard(GLOBAL)
if(VYRA_TESTS)
  add_test(NAME audio_test_signals
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_signals.sh ${VYRA_AUDIO_SIGNALS_DIR})
  set_tests_properties(audio_test_signals PROPERTIES FIXTURES_SETUP audio_test_signals)
endif()

# The voice-processing tests' talkers, noises and tones (make_apa_signals.sh), fixture
# "audio_apa_signals", in the same folder.
if(VYRA_TESTS)
  add_test(NAME audio_apa_signals
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_apa_signals.sh ${VYRA_AUDIO_SIGNALS_DIR})
  set_tests_properties(audio_apa_signals PROPERTIES FIXTURES_SETUP audio_apa_signals)
endif()

# The noise-suppression and voice-enhancement tests' talker, noises, sines and clicks
# (make_ans_signals.sh), fixture "audio_ans_signals", in the same folder.
if(VYRA_TESTS)
  add_test(NAME audio_ans_signals
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_ans_signals.sh ${VYRA_AUDIO_SIGNALS_DIR})
  set_tests_properties(audio_ans_signals PROPERTIES FIXTURES_SETUP audio_ans_signals)
endif()

# The voice-activity tests' held-out talkers and pink noise (make_vad_signals.sh), fixture
# "audio_vad_signals", in the same folder.
if(VYRA_TESTS)
  add_test(NAME audio_vad_signals
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_vad_signals.sh ${VYRA_AUDIO_SIGNALS_DIR})
  set_tests_properties(audio_vad_signals PROPERTIES FIXTURES_SETUP audio_vad_signals)
endif()

# The room-signal quality rig's held-out talker, babble, white and pink noise
# (make_room_signals.sh), fixture "audio_room_signals", in the same folder.
if(VYRA_TESTS)
  add_test(NAME audio_room_signals
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_room_signals.sh ${VYRA_AUDIO_SIGNALS_DIR})
  set_tests_properties(audio_room_signals PROPERTIES FIXTURES_SETUP audio_room_signals)
endif()
