// The service entry run on a thread of the test, each case in a fresh process (the bus names
// the process once): the boot controller's task gets the up-notice and the request task answers
// on the loop-back path; when the stream task's thread cannot start, no up-notice comes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/mp_frame.h"
#include "mediapro_toolkit_internal.h"
#include "mediaprocess_server_pthread_internal.h"
#include "vyra_mediaprocess_proc_server.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_os_mem.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_wait.h"

namespace {

constexpr uint32_t kStartReport = 0x200006;
// An id of the test's own, used to bound the wait for a notice that must not come.
constexpr uint32_t kMarker = 0x7E0001;

// Guards both lists below: bus and service threads append while the test thread polls them.
std::mutex g_lock;
std::vector<uint32_t> g_bootIds;
std::vector<std::string> g_log;

int BootTask(TagMsgBlock *msg)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_bootIds.push_back(msg->msgId);
    return 0;
}
bool BootSaw(uint32_t id)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (uint32_t seen : g_bootIds) {
        if (seen == id) {
            return true;
        }
    }
    return false;
}
// Receives the log lines once Prepare has installed it; emplace_back copies the text, so nothing
// depends on the caller's buffer afterwards.
void Tap(uint16_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_log.emplace_back(text);
}
bool Logged(const char *needle)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (const std::string &line : g_log) {
        if (line.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}
void NoWait() {}

// 0x7F0001 as a client sends it; the reply's {result, user id}, or {send error, 0}.
std::pair<uint32_t, uint32_t> InitUser(uint32_t type)
{
    TagMsgBlock msg;
    // Zeroes the fields that are not set below.
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 1;
    msg.msgId = MEDIAPROCESS_MSG_INIT_USER;
    std::strcpy(msg.recvProcName, MEDIAPROCESS_PROC_NAME);
    std::strcpy(msg.recvTaskName, MEDIAPROCESS_TASK_NAME);
    // Points at this function's own parameter, which stays alive because the send is synchronous.
    msg.data = &type;
    msg.dataLen = sizeof(type);
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = OsMsgSynSend(&msg, &resp, 3000);
    std::pair<uint32_t, uint32_t> out{ret, 0};
    if (resp != nullptr) {
        // Only an 8-byte reply replaces the send result: bytes 0 to 3 are the result, bytes 4 to 7
        // the user id. A reply of another size leaves {ret, 0}.
        if (resp->dataLen == 8) {
            std::memcpy(&out.first, resp->data, 4);
            std::memcpy(&out.second, static_cast<uint8_t *>(resp->data) + 4, 4);
        }
        (void)OsMsgSynRespFree(resp);
    }
    return out;
}

// Never reset; it counts from 0 because the case using it runs in its own process.
std::atomic<int> g_threadCalls{0};
uint32_t SecondThreadFails(void *(*entry)(void *))
{
    // fetch_add returns the count before adding: 0 for the request task, which really starts, and
    // 1 for the stream task, which fails. A change in the entry's start order would make the wrong
    // task fail.
    if (g_threadCalls.fetch_add(1) == 1) {
        return 11; // EAGAIN
    }
    pthread_t thread;
    if (pthread_create(&thread, nullptr, entry, nullptr) != 0) {
        return 1;
    }
    (void)pthread_detach(thread);
    return 0;
}
// Forwards to the real call, as TimerOk does, so that the thread step is the only one that
// differs.
int32_t MemOk()
{
    return OsMemInitMemMange();
}
uint32_t TimerOk()
{
    return MediaSrvInitTimer();
}

void Prepare()
{
    // The tap goes in first so that no later log line is missed; the bus is named here because the
    // test registers its own task before the entry runs.
    MediaProLogSetTapForTest(Tap);
    MediaProcessSetWaitForTest(NoWait);
    ASSERT_EQ(OsMsgInit(MEDIAPROCESS_PROC_NAME), 0u);
}

void UpNoticeAndAnsweredRequests()
{
    Prepare();
    // Registered before the entry starts, so the up-notice has a receiver when it is sent.
    vyra::test::BusTask boot("sysctrl", 64, BootTask);
    ASSERT_EQ(boot.RegResult(), OS_MSG_OK);
    // The entry returns 0 on every path, so -1 means it has not returned yet.
    std::atomic<int> result{-1};
    // Needs a thread of its own, since the entry stays in the message loop until the bus ends.
    std::thread entry([&result] { result.store(VyraMediaProcessTaskMain()); });
    EXPECT_TRUE(vyra::test::WaitFor([] { return BootSaw(kStartReport); }, 30000));
    // The notice only proves that the threads were started. Each task registers on its own thread,
    // so the request below has to wait for these lines.
    EXPECT_TRUE(vyra::test::WaitFor([] { return Logged("reg msg task:MediaProcTask succeed!"); }, 30000));
    EXPECT_TRUE(vyra::test::WaitFor([] { return Logged("reg stream task:MediaProRtpTak succeed!"); }, 30000));
    // The engine is idle until 0x7F0014: the request is answered with a failure.
    const auto reply = InitUser(0);
    EXPECT_EQ(reply.first, 1u);
    EXPECT_EQ(reply.second, 0u);
    (void)OsMsgDestroy(MEDIAPROCESS_PROC_NAME);
    // Can finish only because the bus was destroyed just before, which ends the entry's message
    // loop.
    entry.join();
    EXPECT_EQ(result.load(), 0);
}

void NoNoticeWithoutTheStreamTask()
{
    Prepare();
    vyra::test::BusTask boot("sysctrl", 64, BootTask);
    ASSERT_EQ(boot.RegResult(), OS_MSG_OK);
    const MediaProcessEntrySteps steps = {MemOk, TimerOk, SecondThreadFails};
    MediaProcessEntrySetStepsForTest(&steps);
    // Called directly on the test thread: the failing second start returns before the message loop
    // is reached.
    EXPECT_EQ(VyraMediaProcessTaskMain(), 0);
    // The 11 returned by SecondThreadFails, printed with %#x.
    EXPECT_TRUE(Logged("create stream task failed:0xb!"));
    // The request task runs all the same; the boot controller saw no notice before this marker.
    EXPECT_TRUE(vyra::test::WaitFor([] { return Logged("reg msg task:MediaProcTask succeed!"); }, 30000));
    EXPECT_EQ(InitUser(0).first, 1u);
    // A missing message cannot be waited for. The marker goes to the same task after the entry has
    // returned, so once it is seen, a notice sent earlier would be in the list too.
    TagMsgBlock marker;
    std::memset(&marker, 0, sizeof(marker));
    marker.msgId = kMarker;
    std::strcpy(marker.recvProcName, MEDIAPROCESS_PROC_NAME);
    std::strcpy(marker.recvTaskName, "sysctrl");
    ASSERT_EQ(OsMsgAsynSend(&marker), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return BootSaw(kMarker); }, 30000));
    EXPECT_FALSE(BootSaw(kStartReport));
    EXPECT_FALSE(Logged("create stream task succ"));
    MediaProcessEntrySetStepsForTest(nullptr);
}

TEST(MediaProcessEntry, ReportsUpAndServesRequests)
{
    // The threadsafe style runs the test binary again for the child instead of only forking, so
    // the bus name, the log tap and the counters start fresh in each case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UpNoticeAndAnsweredRequests();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MediaProcessEntry, AStreamTaskThatCannotStartLeavesTheServiceUnannounced)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            NoNoticeWithoutTheStreamTask();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
