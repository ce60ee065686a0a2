// What the engine-binding tests share: the media-control log lines, and the stand-in video
// service started and addressed through the real video client.
#ifndef MEDIA_INIT_TEST_ENGINE_ENV_H
#define MEDIA_INIT_TEST_ENGINE_ENV_H

#include <string>
#include <thread>
#include <vector>

#include "vyra_test_line_log.h"

namespace engine_test {

// Lines of the media-control logger as "<level>|<function>|<file>|<text>".
vyra::test::LineLog &Log();
// The function and thread of each of those lines, in the same order.
std::vector<std::pair<std::string, std::thread::id>> LogThreads();
// Starts the configuration service with the port keys of the tests and the stand-in server
// thread (once), and installs that thread as the server task.
void StartServices();
// Installs the log sink, clears the lines and the stand-in's script and records, and starts
// the video client towards the stand-in (once).
void Reset();

// Answers the video client's start-up requests (client and queue initialisation) with success.
void AnswerVideoInit();

} // namespace engine_test

#endif
