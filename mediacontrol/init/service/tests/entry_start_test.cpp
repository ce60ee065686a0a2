// The service entry: its early start-up failures (what it prints, that it returns 0, that it
// stops before the server is initialised, the service announced or its start reported), and a
// whole run from start-up through the message loop to the teardown when the bus ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "media_json.h"
#include "media_logger.h"
#include "media_server.h"
#include "media_server_pthread_internal.h"
#include "vyra_mediacontrol_proc_server.h"
#include "vyra_os_mem.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"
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

std::string AllLines()
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::string out;
    for (const std::string &l : g_lines) {
        out += l + "\n";
    }
    return out;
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

OsServiceInfo g_report{};
std::vector<std::string> g_statusEvents;

// The boot controller's task: notes what reaches it.
int BootTask(TagMsgBlock *msg)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_bootIds.push_back(msg->msgId);
    if (msg->msgId == kStartReport && msg->data != nullptr && msg->dataLen >= sizeof(g_report)) {
        std::memcpy(&g_report, msg->data, sizeof(g_report));
    }
    return 0;
}

// A subscriber of the server's media events: keeps the SERVICE_STATUS payloads.
int StatusWatcher(TagMsgBlock *msg)
{
    if (msg->msgId != MEDIA_SRV_EVENT_MSG_ID || msg->data == nullptr || msg->dataLen < 8) {
        return 0;
    }
    int32_t event = 0;
    uint32_t length = 0;
    std::memcpy(&event, msg->data, 4);
    std::memcpy(&length, static_cast<const uint8_t *>(msg->data) + 4, 4);
    if (event == VYRA_MEDIA_EVT_SERVICE_STATUS && length == msg->dataLen - 8) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_statusEvents.emplace_back(static_cast<const char *>(msg->data) + 8, length);
    }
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
        const std::string newestEvent = MediaSrvPrintNotifyEvent(1);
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
        EXPECT_EQ(MediaSrvPrintNotifyEvent(1), newestEvent);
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
    const std::string info = std::to_string(static_cast<int>(MediaLogger::INFO));
    EXPECT_TRUE(Logged(info + "|MediaServerInit|init failed:0xffffffff!"));
    MediaEntrySetStepsForTest(nullptr);
    boot.Stop();
    (void)OsMsgDestroy("RedarOdeDivOra");
}

namespace {
void RunWholeEntry()
{
    vyra::test::TempDir dir;
    const std::string cfg = dir.path() + "/cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    std::ofstream(cfg + "/mediacontrol/library/library.xml") << "<r><lib>no_such_plugin</lib></r>";
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    MediaLogger::LogInit(Sink);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_lines.clear();
        g_bootIds.clear();
        g_statusEvents.clear();
        g_report = OsServiceInfo{};
    }
    // The bus exists before the entry starts, as in the booted process, so the boot
    // controller's task and a media-event subscriber are in place.
    ASSERT_EQ(OsMsgInit("RedarOdeDivOra"), 0u);
    vyra::test::BusTask boot("sysctrl", 64, BootTask);
    vyra::test::BusTask watcher("StatusWatcher", 64, StatusWatcher);
    ASSERT_EQ(boot.RegResult(), OS_MSG_OK);
    ASSERT_EQ(watcher.RegResult(), OS_MSG_OK);
    OsMsgSubscribeInfo record;
    std::memset(&record, 0, sizeof(record));
    record.eventId = MEDIA_SRV_EVENT_MSG_ID;
    std::strcpy(record.pubProcName, "RedarOdeDivOra");
    std::strcpy(record.pubTaskName, "MediaCtlSrvTask");
    std::strcpy(record.subTaskName, "StatusWatcher");
    ASSERT_EQ(OsMsgSubscribeEvent(&record, 1), OS_MSG_OK);

    std::atomic<int> result{-1};
    std::thread entry([&result] { result = VyraMediaControlTaskMain(); });
    // Whatever fails below, the bus ends and the entry returns before the test does.
    struct EndBus {
        std::thread &entry;
        ~EndBus()
        {
            (void)OsMsgDestroy("RedarOdeDivOra");
            if (entry.joinable()) {
                entry.join();
            }
        }
    } endBus{entry};
    ASSERT_TRUE(vyra::test::WaitFor([] { return BootTaskSaw(kStartReport); }, 10000)) << AllLines();
    {
        std::lock_guard<std::mutex> guard(g_lock);
        EXPECT_STREQ(g_report.instName, "RedarOdeDivOra");
        EXPECT_EQ(g_report.flag, 1u);
    }
    // The announcement: the styled JSON text with its terminating NUL.
    ASSERT_TRUE(vyra::test::WaitFor([] {
        std::lock_guard<std::mutex> guard(g_lock);
        return !g_statusEvents.empty();
    })) << AllLines() << MediaSrvPrintNotifyEvent(3);
    std::string status;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        status = g_statusEvents.front();
    }
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), '\0');
    EXPECT_EQ(std::strlen(status.c_str()) + 1, status.size());
    MediaJson json;
    ASSERT_EQ(GetJsonValue(status.c_str(), json), 0);
    EXPECT_EQ(json["status"].AsInt(), 2);
    EXPECT_NE(status.find('\n'), std::string::npos);  // the indented form
    EXPECT_TRUE(Logged("MediaRunThread|start"));
    EXPECT_TRUE(Logged("MediaRunThread|end"));

    // The bus ends: the message loop returns and the entry tears down.
    (void)OsMsgDestroy("RedarOdeDivOra");
    entry.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(Logged("VyraMediaControlTaskMain|media server run end!"));
    boot.Stop();
    watcher.Stop();
    // The plug-ins and the module manager stay until the process ends; the test ends them.
    (void)MediaUninitialize();
}
} // namespace

TEST(ServiceEntry, RunsUntilTheBusEndsThenTearsDownAndReturnsZero)
{
    // The process's bus is set up once here, as in the service's own process: a fresh child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunWholeEntry();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}
