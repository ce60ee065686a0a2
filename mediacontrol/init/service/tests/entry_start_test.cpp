// The service entry's early start-up failures: what it prints, that it returns 0, and that it
// stops before the server is initialised, the service announced or its start reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media_logger.h"
#include "media_server.h"
#include "media_server_pthread_internal.h"
#include "vyra_mediacontrol_proc_server.h"
#include "vyra_os_mem.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

namespace {
constexpr uint32_t kMarker = 0x7E0001;
constexpr uint32_t kStartReport = 0x200006;

std::mutex g_lock;
std::vector<std::string> g_lines;
std::vector<uint32_t> g_bootIds;

void Sink(MediaLogger::Level level, const char *function, const char *, int, const char *text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.push_back(std::to_string(static_cast<int>(level)) + "|" + function + "|" + text);
}

bool Logged(const std::string &line)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (const std::string &l : g_lines) {
        if (l.find(line) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The boot controller's task: notes what reaches it.
int BootTask(TagMsgBlock *msg)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_bootIds.push_back(msg->msgId);
    return 0;
}

bool BootTaskSaw(uint32_t id)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (uint32_t seen : g_bootIds) {
        if (seen == id) {
            return true;
        }
    }
    return false;
}

// What the failing step answers, and which steps ran.
int32_t g_memResult = 0;
uint32_t g_msgResult = 0;
std::atomic<int> g_msgCalls{0};
std::atomic<int> g_srvCalls{0};

int32_t MemStep()
{
    return g_memResult != 0 ? g_memResult : OsMemInitMemMange();
}

uint32_t MsgStep(const char *name)
{
    g_msgCalls.fetch_add(1);
    return g_msgResult != 0 ? g_msgResult : OsMsgInit(name);
}

int FailingSrvStep()
{
    g_srvCalls.fetch_add(1);
    // The O&M connection of the steps before has installed the log service's hooks; the
    // lines from here on are the test's.
    MediaLogger::LogInit(Sink);
    return -1;
}
} // namespace

TEST(ServiceEntry, EarlyFailuresPrintReturnZeroAndStopBeforeTheServer)
{
    ASSERT_EQ(OsMsgInit("RedarOdeDivOra"), 0u);
    vyra::test::BusTask boot("sysctrl", 64, BootTask);
    ASSERT_EQ(boot.RegResult(), OS_MSG_OK);

    struct Case {
        const char *what;
        int32_t mem;
        uint32_t msg;
        const char *out;
        int msgCalls;
        int srvCalls;
    };
    const Case cases[] = {
        {"memory", -1, 0, "OsMemInit failed -1\n[media server pthread]init system failed:0xffffffff!", 0, 0},
        {"bus", 0, 0x80020001u, "OsMsgInit failed -2147352575\n[media server pthread]init system failed:0xffffffff!",
         1, 0},
        {"server task", 0, 0, "[media server pthread]init system failed:0xffffffff!", 1, 1},
    };
    const MediaEntrySteps steps = {MemStep, MsgStep, FailingSrvStep};
    MediaEntrySetStepsForTest(&steps);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_memResult = c.mem;
        g_msgResult = c.msg;
        g_msgCalls = 0;
        g_srvCalls = 0;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_lines.clear();
            g_bootIds.clear();
        }
        testing::internal::CaptureStdout();
        int ret = VyraMediaControlTaskMain();
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ret, 0);
        // The entry's own prints end the output (the log client of the steps before may print
        // its own lines first).
        const std::string expected = c.out;
        ASSERT_GE(out.size(), expected.size()) << out;
        EXPECT_EQ(out.substr(out.size() - expected.size()), expected) << out;
        EXPECT_EQ(out.find("failed"), expected.find("failed") + out.size() - expected.size()) << out;
        EXPECT_EQ(g_msgCalls.load(), c.msgCalls);
        EXPECT_EQ(g_srvCalls.load(), c.srvCalls);

        // Nothing after the failing step: no initialisation, no announcement, no start report
        // (the report would have reached the boot task before this marker).
        EXPECT_FALSE(Logged("MediaRunThread|start"));
        EXPECT_EQ(MediaSrvPrintNotifyEvent(200).find("SERVICE_STATUS"), std::string::npos);
        TagMsgBlock marker;
        std::memset(&marker, 0, sizeof(marker));
        marker.msgId = kMarker;
        std::strcpy(marker.recvProcName, "RedarOdeDivOra");
        std::strcpy(marker.recvTaskName, "sysctrl");
        ASSERT_EQ(OsMsgAsynSend(&marker), 0u);
        ASSERT_TRUE(vyra::test::WaitFor([] { return BootTaskSaw(kMarker); }));
        EXPECT_FALSE(BootTaskSaw(kStartReport));
    }
    // The server task's failure is logged at info level before the print.
    EXPECT_TRUE(Logged(std::to_string(static_cast<int>(MediaLogger::INFO)) + "|MediaServerInit|init failed:0xffffffff!"));
    MediaEntrySetStepsForTest(nullptr);
    boot.Stop();
    (void)OsMsgDestroy("RedarOdeDivOra");
}
