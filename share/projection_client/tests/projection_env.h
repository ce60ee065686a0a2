// What the projection library's tests share: a stand-in log service on the real bus of process
// "dpClient" (brought up once per test program), the events the application callback received,
// the library's log lines, and a fixture that starts and stops the engine.
#ifndef PROJECTION_ENV_H
#define PROJECTION_ENV_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "projection_client_internal.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_log_client.h"
#include "vyra_test_wait.h"

namespace projtest {

struct Event {
    uint32_t id = 0;
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    bool hasData = false;
    std::vector<uint8_t> data;  // the bytes the data pointer showed, as many as the test expects
};

// The application callback of the tests: records every event with as many bytes of its data as
// the test expects for that id (texts with their length in a parameter are read by that length).
void ExpectDataLen(uint32_t id, size_t len);
void RecordEvent(uint32_t id, uint32_t p1, uint32_t p2, void *data);
// A test's look at the library at the moment the application is called, before the event is
// recorded (so a test that saw the event sees what its watch saw). Runs on the notifying thread;
// nullptr ends it (the engine's teardown does too).
using EventWatch = void (*)(uint32_t id, uint32_t p1, uint32_t p2);
void SetEventWatch(EventWatch watch);
std::vector<Event> Events();
std::vector<Event> EventsWithId(uint32_t id);
void ClearEvents();
// Waits until n events with the id have arrived.
bool WaitForEvents(uint32_t id, size_t n, int ms = 5000);
// Posts a marker event and waits for it: every event posted before it has then been delivered.
void NotifyBarrier();
// Posts a marker request to the processing task ("dpCltProc") and waits for it, then for the
// events: every request posted before it has been handled and what it notified delivered. The
// marker id's handler is taken over while waiting; pick one the test does not use.
void MainBarrier(uint32_t markerId = PROJECTION_MSG_START_P2P);
// The data of an event as a text (up to its first zero).
std::string DataText(const Event &e);

// Lines of the library's log (level, file and text) since the last ClearLines.
struct Line {
    uint32_t level;
    std::string file;
    std::string text;
};
std::vector<Line> Lines();
bool SawLine(const std::string &text);
size_t CountLines(const std::string &text);
void ClearLines();
// Called with each log line's text on the logging thread, after the line is kept (null: none).
using LineWatch = void (*)(const char *text);
void SetLineWatch(LineWatch watch);

// The custom-log creations of the projection library the stand-in log service received.
std::vector<CreateLogConfig> CreatedLogs();

// Sleeps of the frame: real (scaled down tenfold) unless a test turns them off.
void SetFastSleeps(bool noSleep);

// Starts the engine with the test callback and waits for the initialisation event; stops it
// after the test (the teardown waits for the dispatcher).
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

using vyra::test::WaitFor;

}  // namespace projtest

#endif
