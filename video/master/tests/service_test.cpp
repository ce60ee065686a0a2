// The service start-up pieces a test can reach in this program: the start list read from a
// written file, the static task table, the queue wait through the sleep seam, the status
// table, the sender check, the ready count and COMMON's handler on the real bus.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device_info_internal.h"
#include "master_test_support.h"
#include "video_bus_fixture.h"
#include "conf_seam.h"
#include "osvideo_seam.h"
#include "switch_seam.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "video_service_internal.h"
#include "vio_seam.h"
#include "vyra_test_paths.h"
#include "vyra_test_ssh_recorder.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_config.h"
#include "vyra_video_device_info.h"
#include "vyra_video_os_callbacks.h"
#include "vyra_video_service.h"
#include "vyra_video_vdm.h"

namespace {

using video_master_test::CaptureLines;
using video_master_test::Lines;
using video_master_test::WriteText;

class StartListTest : public video_master_test::VideoConfigDirTest {
protected:
    void TearDown() override
    {
        VideoServiceSeamSetStartedCount(0u);
        VideoConfigDirTest::TearDown();
    }
};

std::string Names(const TASK_INFO *list, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += std::string(list[i].name) + ";";
    }
    return s;
}

std::string Tasks(const std::vector<std::string> &names)
{
    std::string s;
    for (const std::string &n : names) {
        s += "<task>" + n + "</task>";
    }
    return s;
}

struct StartListCase {
    const char *label;
    std::string xml;
    std::string names;  // the started tasks, in list order
    const char *line;   // a trace or log line the read leaves, or ""
};

TEST_F(StartListTest, FixtureTable)
{
    std::vector<std::string> many;
    for (int i = 0; i < 11; ++i) {
        many.push_back("COMMON");
        many.push_back("VDM");
    }
    std::string twenty;
    for (int i = 0; i < 10; ++i) {
        twenty += "COMMON;VDM;";
    }
    const StartListCase cases[] = {
        {"master chip", "<any><c isMaster=\"true\"><l>" + Tasks({"COMMON", "VDM"}) + "</l></c></any>", "COMMON;VDM;",
         "video server count=2"},
        {"slave then master", "<r><c isMaster=\"false\"><l><t>VIO</t></l></c><c isMaster=\"true\"><l><t>VDM</t></l></c></r>",
         "VDM;", "taskId: VDM"},
        {"only a slave chip", "<r><c isMaster=\"false\"><l><t>VDM</t></l></c></r>", "", "chipNode is NULL!"},
        {"no attribute before the master",
         "<r><c><l><t>VDM</t></l></c><c isMaster=\"true\"><l><t>VDM</t></l></c></r>", "",
         "cant find master or slave start tasks node"},
        {"letter case, unknown and empty names",
         "<r><c isMaster=\"true\"><l><t>vctl</t><t>NOPE</t><t/><t></t><t>VCTL</t></l></c></r>", "VCTL;", ""},
        {"duplicates kept", "<r><c isMaster=\"true\"><l><t>VDM</t><t>VDM</t></l></c></r>", "VDM;VDM;", ""},
        {"more than twenty", "<r><c isMaster=\"true\"><l>" + Tasks(many) + "</l></c></r>", twenty,
         "video server count=20"},
        {"no task list", "<r><c isMaster=\"true\"/></r>", "", "child is null"},
        {"no chip", "<r/>", "", "not found childnode of root in xml[video_start_tasks.xml]"},
        {"not xml", "<r><c", "", "Load xml failed"},
    };
    for (const StartListCase &c : cases) {
        SCOPED_TRACE(c.label);
        Lines().Clear();
        WriteText(dir_ / VIDEO_START_TASKS_FILE, c.xml);
        TASK_INFO list[VYRA_VIDEO_START_TASK_MAX + 1];
        std::memset(list, 0xA5, sizeof list);
        int n = VyraVideoGetstartTaskId(list, VYRA_VIDEO_START_TASK_MAX);
        EXPECT_EQ(Names(list, n), c.names);
        if (c.line[0] != '\0') {
            EXPECT_TRUE(Lines().Contains(c.line));
        }
        // Nothing is written past the records read.
        const auto *after = reinterpret_cast<const unsigned char *>(&list[n]);
        EXPECT_EQ(after[0], 0xA5u);
    }
}

TEST_F(StartListTest, MissingFileStartsNothing)
{
    TASK_INFO list[VYRA_VIDEO_START_TASK_MAX];
    EXPECT_EQ(VyraVideoGetstartTaskId(list, VYRA_VIDEO_START_TASK_MAX), 0);
    EXPECT_TRUE(Lines().Contains("Failed to open file: "));
    // The task start reports that no task could be read.
    EXPECT_EQ(VyraVideoInitAll(), 1);
    EXPECT_TRUE(Lines().Contains("no taskinfo get from xml, cannot start task"));
}

TEST_F(StartListTest, CopiedRecordIsTheWholeTableRecord)
{
    WriteText(dir_ / VIDEO_START_TASKS_FILE, "<r><c isMaster=\"true\"><l><t>COMMON</t></l></c></r>");
    TASK_INFO list[1];
    ASSERT_EQ(VyraVideoGetstartTaskId(list, 1u), 1);
    EXPECT_EQ(std::memcmp(&list[0], &VyraVideoGetStaticTaskTable()[0], sizeof(TASK_INFO)), 0);
    EXPECT_EQ(list[0].handler, &JBXV_CommonHandler);
    EXPECT_EQ(list[0].entry, &JBXV_CommonTask);
    EXPECT_EQ(VideoServiceStartedTaskCount(), 1u);
}

TEST(VideoTaskTable, NineteenRecordsInOrder)
{
    struct Expected {
        const char *name;
        int32_t priority;
        uint32_t stack;
        uint32_t depth;
    };
    constexpr uint32_t k2 = 2u * 1024u * 1024u;
    constexpr uint32_t k4 = 4u * 1024u * 1024u;
    const Expected expected[] = {
        {"COMMON", 60, k2, 1024},   {"VCTL", 60, k4, 1024},     {"VIO", 60, k4, 1024},     {"VCODEC", 65, k4, 1024},
        {"VENCIMG", 65, k4, 1024},  {"VDECSTM", 65, k2, 1024},  {"SWHV", 65, k2, 10240},   {"SWHV_TIMER", 65, k2, 10240},
        {"VLCM", 65, k2, 10240},    {"VRMS", 65, k2, 10240},    {"VSPR", 65, k2, 10240},   {"VSPS", 65, k2, 10240},
        {"VSPC", 65, k2, 10240},    {"VIMG", 65, k2, 1024},     {"VMOUSE", 65, k2, 1024},  {"VCAP", 0, k2, 1024},
        {"VLKSYNC", 35, k2, 1024},  {"VLKSCFG", 60, k2, 1024},  {"VDM", 35, k2, 1024},
    };
    static_assert(sizeof expected / sizeof expected[0] == VYRA_VIDEO_STATIC_TASK_NUM, "19 records");
    static_assert(sizeof(TASK_INFO) == 48, "record size");
    const TASK_INFO *table = VyraVideoGetStaticTaskTable();
    for (uint32_t i = 0; i < VYRA_VIDEO_STATIC_TASK_NUM; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(table[i].name, expected[i].name);
        EXPECT_EQ(table[i].priority, expected[i].priority);
        EXPECT_EQ(table[i].stackSize, expected[i].stack);
        EXPECT_EQ(table[i].queueDepth, expected[i].depth);
    }
}

std::atomic<uint32_t> g_sleeps{0u};
std::atomic<uint32_t> g_setAfter{0u};
void CountingSleep(uint32_t ms)
{
    EXPECT_EQ(ms, 1u);
    uint32_t n = g_sleeps.fetch_add(1u) + 1u;
    if (g_setAfter.load() != 0u && n == g_setAfter.load()) {
        JbxvSetMsgQueInitOk();
    }
}

// Runs first among the queue-wait cases: the flag is cleared through the seam.
TEST(VideoQueueWait, PollsThroughTheSleepSeam)
{
    VideoServiceSleepFn old = VideoServiceSeamSetSleep(CountingSleep);
    struct Case {
        int count;
        uint32_t setAfter;
        uint32_t sleeps;
    };
    const Case cases[] = {{10000, 0u, 10000u}, {0, 0u, 1u}, {-5, 0u, 1u}, {10000, 37u, 37u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        VideoServiceSeamClearQueueInit();
        CaptureLines();
        g_sleeps = 0u;
        g_setAfter = c.setAfter;
        EXPECT_EQ(JBXVScIsInit(c.count), 0);
        EXPECT_EQ(g_sleeps.load(), c.sleeps);
        // Running out of polls is silent.
        EXPECT_TRUE(Lines().Lines().empty());
    }
    // Once set, the flag ends every wait at once.
    g_sleeps = 0u;
    EXPECT_EQ(JBXVScIsInit(10000), 0);
    EXPECT_EQ(g_sleeps.load(), 0u);
    video_master_test::StopCapture();
    (void)VideoServiceSeamSetSleep(old);
}

TEST(VideoTaskStatus, ThirteenNameMap)
{
    CaptureLines();
    VyraVideoInitTaskRecordStatus();
    const struct {
        const char *name;
        uint32_t status;
    } known[] = {{"VCTL", 11}, {"VIO", 13}, {"VCODEC", 16}, {"VDEC", 18}, {"VMOUSE", 19}, {"VSPR", 20}, {"VSPS", 21},
                 {"VLCM", 22}, {"VRMS", 23}, {"VIMG", 25},  {"SWHV", 27}, {"SWHV_TIMER", 31}, {"VDM", 30}};
    for (const auto &k : known) {
        VyraVideoSetTaskInitStatus(k.name, k.status);
    }
    for (const auto &k : known) {
        SCOPED_TRACE(k.name);
        uint32_t out = 0xFFu;
        EXPECT_EQ(VyraVideoGetTaskInitStatus(k.name, &out), 0);
        EXPECT_EQ(out, k.status);
    }
    // The decoder-stream task's status name is "VDEC"; other names have no entry.
    for (const char *name : {"VDECSTM", "vctl", "COMMON", "VCTLX"}) {
        SCOPED_TRACE(name);
        Lines().Clear();
        VyraVideoSetTaskInitStatus(name, 5u);
        EXPECT_TRUE(Lines().Contains("taskName error"));
        uint32_t out = 7u;
        EXPECT_EQ(VyraVideoGetTaskInitStatus(name, &out), 1);
        EXPECT_EQ(out, 0u);
    }
    uint32_t out = 7u;
    Lines().Clear();
    EXPECT_EQ(VyraVideoGetTaskInitStatus("", &out), 1);
    EXPECT_EQ(out, 0u);
    EXPECT_TRUE(Lines().Contains("taskName empty"));
    // The start clears the table.
    VyraVideoInitTaskRecordStatus();
    EXPECT_EQ(VyraVideoGetTaskInitStatus("SWHV_TIMER", &out), 0);
    EXPECT_EQ(out, 0u);
    video_master_test::StopCapture();
}

TagMsgBlock FromSender(const char *proc, size_t procLen, const char *task, size_t taskLen)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    std::memcpy(msg.sendProcName, proc, procLen);
    std::memcpy(msg.sendTaskName, task, taskLen);
    return msg;
}

class VideoServiceBusTest : public video_master_test::VideoBusTest {};

TEST_F(VideoServiceBusTest, SenderCheckTable)
{
    // This program joined the bus as "sysctrl": that is the name the client's sends carry here.
    const struct {
        const char *proc;
        size_t procLen;
        const char *task;
        size_t taskLen;
        bool ok;
    } cases[] = {
        {"RedarOdeDivOra", 15, "VAPI", 5, true},
        {"sysctrl", 8, "VAPI", 5, true},
        {"RedarOdeDivOra", 15, "VCTL", 5, false},
        {"RedarOdeDivOra", 15, "vapi", 5, false},
        {"omlog", 6, "VAPI", 5, false},
        {"sysctrl", 8, "VAPIX", 6, false},
        {"RedarOdeDivOraXX", 16, "VAPI", 5, false},
        {"RedarOdeDivOra", 15, "VAPIVAPIVAPIVAPI", 16, false},
        {"", 1, "VAPI", 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.proc, c.procLen) + "/" + std::string(c.task, c.taskLen));
        TagMsgBlock msg = FromSender(c.proc, c.procLen, c.task, c.taskLen);
        EXPECT_EQ(UidPermissionCheck(&msg), c.ok);
    }
    // The bus names a synchronous request after its thread ("T" and the thread id) when that
    // thread runs no task: the client's requests from the application's threads.
    const struct {
        const char *proc;
        const char *task;
        uint32_t msgType;
        bool ok;
    } threads[] = {
        {"RedarOdeDivOra", "T4711", 1u, true},  {"sysctrl", "T1", 1u, true},
        {"RedarOdeDivOra", "T4711", 0u, false}, {"omlog", "T4711", 1u, false},
        {"RedarOdeDivOra", "T", 1u, false},     {"RedarOdeDivOra", "T47x1", 1u, false},
        {"RedarOdeDivOra", "X4711", 1u, false},
        // The media-control server's own task, whose requests the bus names after it.
        {"RedarOdeDivOra", "MediaCtlSrvTask", 1u, true}, {"sysctrl", "MediaCtlSrvTask", 1u, true},
        {"RedarOdeDivOra", "MediaCtlSrvTask", 0u, false}, {"omlog", "MediaCtlSrvTask", 1u, false},
        {"RedarOdeDivOra", "MediaCtlSrvTas", 1u, false},
    };
    for (const auto &c : threads) {
        SCOPED_TRACE(std::string(c.proc) + "/" + c.task + "/" + std::to_string(c.msgType));
        TagMsgBlock msg = FromSender(c.proc, std::strlen(c.proc) + 1u, c.task, std::strlen(c.task) + 1u);
        msg.msgType = c.msgType;
        EXPECT_EQ(UidPermissionCheck(&msg), c.ok);
    }
    EXPECT_FALSE(UidPermissionCheck(nullptr));
}

size_t ReadyMessages(const std::vector<video_master_test::Received> &in)
{
    size_t n = 0;
    for (const auto &r : in) {
        if (r.parsed.usMsgID == VIDEO_ALL_TASK_READY_MSG) {
            EXPECT_EQ(r.parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
            EXPECT_EQ(r.parsed.ulParam1, 1u);
            ++n;
        }
    }
    return n;
}

TEST_F(VideoServiceBusTest, ReadyMessageOncePerCompletedCount)
{
    VideoServiceSeamResetReady();
    VideoServiceSeamSetStartedCount(3u);
    std::vector<std::thread> reporters;
    for (int i = 0; i < 3; ++i) {
        reporters.emplace_back([] { EXPECT_EQ(VyraVideoAddInfo(), 0); });
    }
    for (std::thread &t : reporters) {
        t.join();
    }
    EXPECT_EQ(ReadyMessages(video_master_test::VctlInbox().WaitCount(1)), 1u);
    EXPECT_EQ(Lines().Count("sum = 3"), 3u);
    EXPECT_TRUE(Lines().Contains("now = 3, sum = 3"));
    // One more report (the client's initialisation request) sends it again.
    EXPECT_EQ(VyraVideoAddInfo(), 0);
    EXPECT_EQ(ReadyMessages(video_master_test::VctlInbox().WaitCount(2)), 2u);
    VideoServiceSeamSetStartedCount(0u);
    VideoServiceSeamResetReady();
}

std::mutex g_startedLock;
std::vector<std::string> g_startedThreads;
int RecordThread(const char *name)
{
    std::lock_guard<std::mutex> g(g_startedLock);
    g_startedThreads.emplace_back(name);
    return 0;
}

TEST_F(VideoServiceBusTest, CommonActsOnTheSenderProcess)
{
    (void)VideoServiceSeamSetThreadStart(RecordThread);
    {
        std::lock_guard<std::mutex> g(g_startedLock);
        g_startedThreads.clear();
    }
    TagMsgBlock died = FromSender("RedarOdeDivOra", 15, "RedarOdeDivOra", 15);
    died.msgId = VIDEO_EVENT_PROCESS_EXITED;
    EXPECT_EQ(JBXV_CommonHandler(&died), 0);
    auto in = video_master_test::VctlInbox().WaitCount(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].parsed.usMsgID, VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT);
    EXPECT_EQ(in[0].parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_COMMON));
    EXPECT_TRUE(Lines().Contains("recv MediaControl died event"));
    EXPECT_TRUE(Lines().Contains("procName[RedarOdeDivOra]"));

    TagMsgBlock omlog = FromSender("omlog", 6, "omlog", 6);
    EXPECT_EQ(JBXV_CommonHandler(&omlog), 0);
    TagMsgBlock omssh = FromSender("omssh", 6, "omssh", 6);
    EXPECT_EQ(JBXV_CommonHandler(&omssh), 0);
    // Another sender and the message id are not looked at.
    TagMsgBlock devm = FromSender("omdevm", 7, "omdevm", 7);
    devm.msgId = VIDEO_EVENT_PROCESS_EXITED;
    EXPECT_EQ(JBXV_CommonHandler(&devm), 0);
    {
        std::lock_guard<std::mutex> g(g_startedLock);
        EXPECT_EQ(g_startedThreads, (std::vector<std::string>{"VIDEO_LOG_THREAD", "VIDEO_SSH_THREAD"}));
    }
    // Only the media-control exit reached VCTL.
    EXPECT_EQ(video_master_test::VctlInbox().Size(), 1u);
    EXPECT_EQ(JBXV_CommonHandler(nullptr), 1);
    EXPECT_TRUE(Lines().Contains("input msg is nullptr"));
    (void)VideoServiceSeamSetThreadStart(nullptr);
}

std::mutex g_vdmLock;
std::condition_variable g_vdmCond;
std::vector<std::pair<JBXV_S_MESSAGE, int>> g_vdmSeen;
int VdmStandIn(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    (void)ParseSimpleMsg(msg, &m);
    int rc = JbxvVdmMsgHandler(msg);
    std::lock_guard<std::mutex> g(g_vdmLock);
    g_vdmSeen.emplace_back(m, rc);
    g_vdmCond.notify_all();
    return 0;
}

TEST_F(VideoServiceBusTest, VdmServesItsIdsAndRefusesOthers)
{
    {
        // No VDM task yet: a camera-control post fails and gives its buffer back.
        const VideoCamCtrlParam p{2u, -1, 7u};
        EXPECT_EQ(VideoNotifyVdmCamCtrl(&p), 1);
        EXPECT_TRUE(Lines().Contains("Send VIDEO_CAMCTRL_CAM_PROCESS FAIL! viPort[2] cmdType[-1] presetId[7]"));
        EXPECT_EQ(VideoNotifyVdmSetCamParam(4u, -3, 9), 1);
        EXPECT_TRUE(Lines().Contains("Send CAM_PARAM FAIL! viPort[4] Mode[9] Value[-3]"));
    }
    {
        std::lock_guard<std::mutex> g(g_vdmLock);
        g_vdmSeen.clear();
    }
    vyra::test::BusTask vdm("VDM", 1024u, VdmStandIn);
    ASSERT_EQ(vdm.RegResult(), OS_MSG_OK);
    std::mutex workLock;
    std::vector<std::pair<std::string, std::string>> work;
    VideoNeighbourSeamSetHook([&](NeighbourCall &call, int *) {
        std::lock_guard<std::mutex> w(workLock);
        work.emplace_back(call.name, call.text + "/" + std::to_string(call.args[3]));
        return false;
    });
    EXPECT_EQ(VideoNotifyVdmSetCamParam(4u, 5, 9), 0);
    // A camera-control post reaches its handler with its 12-byte record, which gives it back.
    const VideoCamCtrlParam post{3u, 2, 9u};
    EXPECT_EQ(VideoNotifyVdmCamCtrl(&post), 0);
    // The ids of the camera plug reports and the camera-control work are served, their
    // neighbours refused.
    for (uint16_t id = 0x2062; id <= 0x206A; ++id) {
        const TagJbxvSmsg m{0u, 0u, id, 0, 0u, 0u};
        EXPECT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_VCTL, TASKIDX_VDM, &m), 0);
    }
    std::unique_lock<std::mutex> g(g_vdmLock);
    ASSERT_TRUE(g_vdmCond.wait_for(g, std::chrono::seconds(30), [] { return g_vdmSeen.size() >= 11u; }));
    VideoNeighbourSeamSetHook(nullptr);
    EXPECT_EQ(g_vdmSeen[0].first.usMsgID, VIDEO_CAMCTRL_CAM_SET_PARAM);
    EXPECT_EQ(g_vdmSeen[0].first.usSubMsgID, 4u);
    EXPECT_EQ(g_vdmSeen[0].first.ulParam1, 9u);
    EXPECT_EQ(g_vdmSeen[0].first.ulParam2, 5u);
    EXPECT_EQ(g_vdmSeen[0].second, 0);
    EXPECT_EQ(g_vdmSeen[1].first.usMsgID, VIDEO_CAMCTRL_CAM_PROCESS);
    EXPECT_EQ(g_vdmSeen[1].second, 0);
    {
        std::lock_guard<std::mutex> w(workLock);
        // The camera-control work is the service's own: no stand-in answers it.
        for (const auto &w : work) {
            EXPECT_NE(w.first.rfind("VyraVideoDeal", 0), 0u) << w.first;
        }
    }
    for (size_t i = 2; i < 11u; ++i) {
        const uint32_t id = g_vdmSeen[i].first.usMsgID;
        SCOPED_TRACE(id);
        EXPECT_EQ(id, 0x2062u + (i - 2u));
        EXPECT_EQ(g_vdmSeen[i].second, (id >= 0x2063u && id <= 0x2069u) ? 0 : 1);
    }
    EXPECT_TRUE(Lines().Contains("CamCtrl Recv Msg ERR!,MsgID = 8290."));
    EXPECT_TRUE(Lines().Contains("CamCtrl Recv Msg ERR!,MsgID = 8298."));
    // Each refusal is traced and logged; no served id leaves the line.
    EXPECT_EQ(Lines().Count("CamCtrl Recv Msg ERR!"), 4u);
    // The camera-control request with its record, and the pixel and control reports without a buffer.
    EXPECT_TRUE(Lines().Contains("viPort[3] cmdType[2] preposId[9]"));
    EXPECT_TRUE(Lines().Contains("msg->ulParam1 is NULL!"));
    EXPECT_EQ(JbxvVdmMsgHandler(nullptr), 1);
}

TEST(VideoCommonHandler, SenderNameLoggedOnlyWhenItEnds)
{
    CaptureLines();
    const struct {
        const char *proc;
        size_t len;
        bool named;
    } cases[] = {
        {"omdevm", 7, true},
        {"ABCDEFGHIJKLMNOP", 16, false},
        {"om\nlog", 7, false},
        {"om\rx", 5, false},
        {"ABCDEFGHIJKLMNO", 16, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.proc, c.len));
        Lines().Clear();
        TagMsgBlock msg = FromSender(c.proc, c.len, "x", 2);
        msg.msgId = 42u;
        EXPECT_EQ(JBXV_CommonHandler(&msg), 0);
        EXPECT_EQ(Lines().Count("recv start event msgId[42]"), 1u);
        EXPECT_EQ(Lines().Contains("procName["), c.named);
    }
    video_master_test::StopCapture();
}

TEST(VideoServiceSinks, BusLogLines)
{
    const struct {
        uint32_t type;
        const char *text;
        const char *out;
    } cases[] = {{1u, "a", "msg info log=a\n"}, {3u, "b", "msg error log=b\n"}, {2u, "c", "msg log=c\n"},
                 {0u, nullptr, ""}};
    for (const auto &c : cases) {
        ::testing::internal::CaptureStdout();
        LogPrintf(c.type, c.text);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
    }
}

}  // namespace

namespace {

using SshTerminalTest = video_master_test::VideoConfigDirTest;

TEST_F(SshTerminalTest, RemoteShellOnlyForTheTerminalsThatAskForIt)
{
    const struct {
        uint32_t term;
        int need;
        int cpu;
    } cases[] = {{201u, 0, 1}, {100u, 1, 1}, {14u, 0, 1}, {15u, 1, 1}, {16u, 1, 2}, {23u, 1, 2}, {24u, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.term);
        WriteText(dir_ / VIDEO_TERMINAL_INFO_FILE,
                  "<t terminal=\"" + std::to_string(c.term) + "\"><c isMaster=\"true\">0</c></t>");
        ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
        EXPECT_EQ(VyraVideoGetNeedInitSshFlag(), c.need);
        EXPECT_EQ(VyraVideoGetOmSshCpuId(), c.cpu);
    }
    // Terminal 201 has no remote shell to bind: the thread only says so.
    ::testing::internal::CaptureStdout();
    WriteText(dir_ / VIDEO_TERMINAL_INFO_FILE, "<t terminal=\"201\"><c isMaster=\"true\">0</c></t>");
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    Lines().Clear();
    EXPECT_EQ(RunRegisterSshThread(), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.find("VyraVideoLogSshInit ok") != std::string::npos || Lines().Contains("VyraVideoLogSshInit ok"))
        << out;
}

}  // namespace

namespace {

// The calls the service makes into its other parts, in order, through their stand-ins.
std::mutex g_partLock;
std::vector<std::string> g_partCalls;
void PartCall(const char *name)
{
    std::lock_guard<std::mutex> g(g_partLock);
    g_partCalls.emplace_back(name);
}
std::vector<std::string> TakePartCalls()
{
    std::lock_guard<std::mutex> g(g_partLock);
    std::vector<std::string> out;
    out.swap(g_partCalls);
    return out;
}

// The "jbxv" group is registered with the debug-shell client for real: the recording client sees it.
vyra::test::SshRecorder &Shell()
{
    static vyra::test::SshRecorder r;
    return r;
}

// The parts called, the "jbxv" registrations the client saw first (the group registers first).
std::vector<std::string> TakeCallsAndRegistrations()
{
    std::vector<std::string> out;
    for (const auto &r : Shell().Registrations()) {
        if (std::strcmp(r.module.szModuleName, "jbxv") == 0) {
            out.emplace_back("JBXV_RegDebugFun");
        }
    }
    Shell().Reset();
    for (std::string &c : TakePartCalls()) {
        out.push_back(std::move(c));
    }
    return out;
}

class ServicePartsTest : public video_master_test::VideoConfigDirTest {
protected:
    void SetUp() override
    {
        // Bound before the lines are captured: the binding fills every slot of the client.
        ASSERT_TRUE(Shell().Load(RECORDING_SSH_CLIENT));
        VyraVideoLogInitSshFuns();
        Shell().Reset();
        VideoConfigDirTest::SetUp();
        (void)TakePartCalls();
        VideoNeighbourSeamSetHook([](NeighbourCall &call, int *) {
            PartCall(call.name);
            return false;
        });
        VideoOsVideoSeamTable().regDebugFun = [] { PartCall("OSV_RegDebugFun"); };
        VideoVioSeamTable().regDebugFun = [] { PartCall("VIO_RegDebugFun"); };
        VideoSwitchSeamTable().debugRegister = [] { PartCall("SwhvDebugRegister"); };
        VideoConfSeamTable().deleteWallpaperTime = [] {
            PartCall("Jbxv_DeleteWallpaperTime");
            return 1;
        };
        VideoSwitchSeamTable().deleteTimer = [] {
            PartCall("Swhv_DeleteTimer");
            return 1;
        };
    }
    void TearDown() override
    {
        VideoNeighbourSeamSetHook(nullptr);
        VideoOsVideoSeamTable().regDebugFun = nullptr;
        VideoVioSeamTable().regDebugFun = nullptr;
        VideoSwitchSeamTable().debugRegister = nullptr;
        VideoConfSeamTable().deleteWallpaperTime = nullptr;
        VideoSwitchSeamTable().deleteTimer = nullptr;
        VideoConfigDirTest::TearDown();
    }
    void Terminal(uint32_t type)
    {
        WriteText(dir_ / VIDEO_TERMINAL_INFO_FILE,
                  "<t terminal=\"" + std::to_string(type) + "\"><c isMaster=\"true\">0</c></t>");
        ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    }
};

using Calls = std::vector<std::string>;

TEST_F(ServicePartsTest, DebugGroupsPerTerminalType)
{
    const Calls all = {"JBXV_RegDebugFun", "OSV_RegDebugFun", "VIO_RegDebugFun", "SwhvDebugRegister"};
    const Calls noSwitch = {"JBXV_RegDebugFun", "OSV_RegDebugFun", "VIO_RegDebugFun"};
    const struct {
        uint32_t term;
        Calls groups;      // VyraVideoRegDebugFunToOm
        Calls sshThread;   // the remote-shell thread of COMMON
    } cases[] = {
        {201u, all, {}},
        {100u, all, {"JBXV_RegDebugFun", "OSV_RegDebugFun", "VIO_RegDebugFun",
                     "SwhvDebugRegister"}},
        {15u, all, {"JBXV_RegDebugFun", "OSV_RegDebugFun", "VIO_RegDebugFun",
                    "SwhvDebugRegister"}},
        {16u, noSwitch, {"JBXV_RegDebugFun", "OSV_RegDebugFun", "VIO_RegDebugFun"}},
        {23u, noSwitch, {"JBXV_RegDebugFun", "OSV_RegDebugFun", "VIO_RegDebugFun"}},
        {24u, all, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.term);
        Terminal(c.term);
        VyraVideoRegDebugFunToOm();
        EXPECT_EQ(TakeCallsAndRegistrations(), c.groups);
        EXPECT_EQ(RunRegisterSshThread(), 0);
        EXPECT_EQ(TakeCallsAndRegistrations(), c.sshThread);
    }
}

std::mutex g_osInfoLock;
std::vector<VideoOsInitInfo> g_osInfos;
int g_osVideoResult = 0;
int RecordOsVideoInit(VideoOsInitInfo info)
{
    PartCall("OS_VideoInit");
    std::lock_guard<std::mutex> g(g_osInfoLock);
    g_osInfos.push_back(info);
    return g_osVideoResult;
}

// The task main's steps between the chip description and the task start: the OS video layer
// gets the terminal by value, then the device manager gets the terminal type and sets up USB
// cameras; a failing layer is printed and the start goes on.
TEST_F(ServicePartsTest, TerminalToTheVideoLayerAndTheDeviceManager)
{
    VideoOsVideoSeamTable().videoInit = RecordOsVideoInit;
    const struct {
        const char *terminal;
        int layerResult;
        VideoOsInitInfo info;
    } cases[] = {
        {"<t terminal=\"201\"><c isMaster=\"true\">0</c></t>", 0, {1u, 201u, 1u, 0u, 0u, 0u}},
        {"<t terminal=\"16\"><c isMaster=\"false\">1</c><c isMaster=\"true\">2</c></t>", 1,
         {1u, 16u, 0u, 1u, 2u, 1u}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.terminal);
        WriteText(dir_ / VIDEO_TERMINAL_INFO_FILE, c.terminal);
        ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
        {
            std::lock_guard<std::mutex> g(g_osInfoLock);
            g_osInfos.clear();
            g_osVideoResult = c.layerResult;
        }
        ::testing::internal::CaptureStdout();
        VideoServiceInitDevices();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.layerResult != 0 ? "OS_VideoInit error\n" : "");
        EXPECT_EQ(TakePartCalls(), (Calls{"OS_VideoInit", "VyraVideoSetTermTypeToVdm", "VideoInitUVC"}));
        std::lock_guard<std::mutex> g(g_osInfoLock);
        ASSERT_EQ(g_osInfos.size(), 1u);
        const VideoOsInitInfo &got = g_osInfos[0];
        EXPECT_EQ(got.valid, c.info.valid);
        EXPECT_EQ(got.termType, c.info.termType);
        EXPECT_EQ(got.isMaster, c.info.isMaster);
        EXPECT_EQ(got.localCpuId, c.info.localCpuId);
        EXPECT_EQ(got.masterCpuId, c.info.masterCpuId);
        EXPECT_EQ(got.slaveCpuId, c.info.slaveCpuId);
    }
    VideoOsVideoSeamTable().videoInit = nullptr;
}

// The device manager's frame function: a null record is refused; a record of an output that is no
// virtual camera is the device manager's to ignore.
TEST_F(ServicePartsTest, DeviceManagerFrameFunctionRefusesANullRecord)
{
    EXPECT_EQ(JBXV_ProcessOsOutputFrameToVdm(52u, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("imgHeader or buffer pointer is nullptr!"));
    VdmVirCamFrameInfo record{};
    EXPECT_EQ(JBXV_ProcessOsOutputFrameToVdm(0u, &record), 0);
}

TEST_F(ServicePartsTest, TaskTimersDeletedInOrderAndTheLastResultCounts)
{
    // The parts fail here (the stream-processing timer was never made); the result is the codec
    // control's, which always succeeds.
    EXPECT_EQ(VyraVideoDeleteTaskTimer(), 0);
    EXPECT_EQ(TakePartCalls(), (Calls{"Jbxv_DeleteWallpaperTime", "Swhv_DeleteTimer"}));
    EXPECT_TRUE(Lines().Contains("invalid timer ID."));
    // Parts not built yet say so once each and do not stop the others.
    VideoConfSeamTable().deleteWallpaperTime = nullptr;
    Lines().Clear();
    EXPECT_EQ(VyraVideoDeleteTaskTimer(), 0);
    EXPECT_EQ(VyraVideoDeleteTaskTimer(), 0);
    EXPECT_EQ(TakePartCalls(), (Calls{"Swhv_DeleteTimer", "Swhv_DeleteTimer"}));
    EXPECT_LE(Lines().Count("Jbxv_DeleteWallpaperTime not built"), 1u);
    EXPECT_EQ(Lines().Count("invalid timer ID."), 2u);
}

}  // namespace
