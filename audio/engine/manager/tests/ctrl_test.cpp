// The engine manager task AUDMCTRL on the real bus: its thread runs the task's own entry over an
// XML written for the test, requests reach it from the engine API's task id, and a stand-in
// AUDCTRL records what AUDMCTRL forwards, broadcasts or passes on.
#include <gtest/gtest.h>

#include "aud_msg_ids.h"
#include "audm_loop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "aud_loop_timer.h"
#include "aud_ser_comm.h"
#include "audio_device.h"
#include "audm_cpures.h"
#include "audm_ctrl.h"
#include "audm_dev_caps.h"
#include "audm_notify.h"
#include "audm_dynlib.h"
#include "audm_heartbeat.h"
#include "audm_ready.h"
#include "audm_xml_cfg.h"
#include "iae_api.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "engine_retry_sleeper.h"
#include "vyra_test_files.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

// Until sends its marker under the ordinary id AUD_MSG_MUSIC_MODE, so this parameter value is what
// tells the marker from a real message of that kind.
constexpr intptr_t kMarker = 0x5A5A;

// Takes the place of the loop timer, so no heartbeat tick comes by itself and slips in between the
// messages a test counts. DispatchTable posts a tick by hand instead.
int32_t NoTimer(OsTmrCallback, uint32_t, void *)
{
    return 0;
}

// Tests read these values back. The master, the codec CPU and the single slave all have the id
// 0x7, so what AUDMCTRL sends on ends at the one AUDCTRL recorder. The sdlocn switch is 1, which
// gives the start-up broadcast that SetUp checks.
const char kXml[] = R"(<audiocfg>
  <device><terminaltype>3</terminaltype><localcpu>0x7</localcpu><mastercpu>0x7</mastercpu>
    <codeccpu>0x7</codeccpu><cpu>1</cpu><slavenum>1</slavenum></device>
  <codec><opus id="libvyra_codec_ctrltest.so">1</opus><g711 id="libvyra_codec_absent.so">0</g711></codec>
  <cpu0 id="0x7"><masterctrl>1</masterctrl><slavectrl>1</slavectrl><sdlocn>1</sdlocn></cpu0>
  <sdlocn><enable>1</enable></sdlocn>
</audiocfg>)";

// Fixture that runs the real task entry on a thread of its own for each test, over a configuration
// read once for the suite. Tests post requests with Post or Sync and read the outcome at the
// AUDCTRL recorder through Until.
class ManagerTask : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new vyra::test::ProgramTempDir;
        ASSERT_EQ(mkdir((*dir_ / "audio").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((*dir_ / "audio/raw").c_str(), 0755), 0);
        // sizeof also counts the string's terminating zero, which does not belong in the file.
        ASSERT_TRUE(vyra::test::WriteBytes(*dir_ / "audio/vyraui_audiocfg.xml", kXml, sizeof(kXml) - 1u));
        // The loader is given the directory with a slash at the end and finds
        // audio/vyraui_audiocfg.xml below it.
        ASSERT_EQ(AudmReadXml((dir_->path() + "/").c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        // The recorder has to be running before the task starts, because the start-up itself
        // already sends it a message.
        ASSERT_EQ(audctrl_.RegResult(), 0u);
        audctrl_.Start();
        AudLoopTimerSetSeam(NoTimer, nullptr);
        audtest::ClearLog();
        // Registered here and not on the new thread, so that the queue exists before the first
        // message is posted to it.
        ASSERT_EQ(OsMsgRegTask("AUDMCTRL", 1024, AudmCtrlMsgHandler), 0u);
        task_ = std::thread([] { (void)AudmCtrlTaskEntry(nullptr); });
        // Start-up ends with the sound-localisation switch broadcast to the slave.
        std::vector<Received> got = Until(kMarker);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].msg.uwMsgID, AUD_MSG_ENABLE_SDLOCN);
        EXPECT_EQ(got[0].msg.sdwParam1, 1);
    }
    void TearDown() override
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDMCTRL");
        // Unregistering the task ends its message loop and with it the entry function; without
        // that the join would wait for ever.
        task_.join();
        // Only after the join, so that the running task cannot get hold of the real timer.
        AudLoopTimerSetSeam(nullptr, nullptr);
    }

    // Sends plain numbers: the last argument 0 says that there is no data block behind them.
    // PostFlash and the motor status test pass 1 because their parameters are an address and a
    // length.
    static uint32_t Post(uint32_t src, uint32_t id, intptr_t p1 = 0, int32_t p2 = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = static_cast<uint16_t>(id);
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudmTransferMsg(src, TASKIDX_AUDMCTRL, &m, 0u);
    }

    // What AUDCTRL got up to a marker that AUDMCTRL broadcasts after everything posted before it.
    std::vector<Received> Until(intptr_t marker)
    {
        // The marker passes through AUDMCTRL's own queue, so by the time AUDCTRL has it, AUDMCTRL
        // has worked off everything posted before. This does not cover messages that AUDMCTRL
        // posts to itself meanwhile, which can end up behind the marker.
        EXPECT_EQ(Post(TASKIDX_API, AUD_MSG_MUSIC_MODE, marker), 0u);
        std::vector<Received> all;
        while (all.empty() || all.back().msg.uwMsgID != AUD_MSG_MUSIC_MODE || all.back().msg.sdwParam1 != marker) {
            // If nothing more arrives, the test fails with what was collected so far and does not
            // hang.
            if (!audctrl_.WaitCount(1)) {
                ADD_FAILURE() << "no marker";
                return all;
            }
            std::vector<Received> got = audctrl_.Take();
            all.insert(all.end(), got.begin(), got.end());
        }
        all.pop_back();
        return all;
    }

    // A synchronous request made from a bus task's loop, as the engine's tasks make them (the
    // sender check refuses a thread the bus knows by no task name).
    static TagMsgBlock *Sync(uint32_t id, intptr_t p1 = 0, int32_t p2 = 0)
    {
        // SyncCaller gets no context of the test's own, so the request travels in static members.
        // They must be set before the go message is posted, because AUDDBG may act on it at once.
        g_syncId = id;
        g_syncP1 = p1;
        g_syncP2 = p2;
        g_syncReply = nullptr;
        g_syncDone = false;
        AudSerMsg go = {};
        // The go message carries nothing; its arrival on the AUDDBG loop is what makes SyncCaller
        // run there.
        EXPECT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDDBG, &go, 0u), 0u);
        std::unique_lock<std::mutex> lock(g_syncMu);
        // The condition is checked under the lock, so an answer that came before the wait began is
        // not missed. The reply passes to the test, which frees it with OsMsgSynRespFree.
        EXPECT_TRUE(g_syncCv.wait_for(lock, std::chrono::seconds(20), [] { return g_syncDone; }));
        return g_syncReply;
    }
    static void OnApiResult(void *, uint32_t msgId, uint32_t result, const void *data, uint32_t len)
    {
        g_apiMsgId = msgId;
        g_apiResult = result;
        const auto *b = static_cast<const uint8_t *>(data);
        // The bytes are copied so that the test can read them after the callback has returned. A
        // null pointer gives an empty vector whatever the length says.
        g_apiData.assign(b, b + (b != nullptr ? len : 0u));
    }
    static int SyncCaller(TagMsgBlock *)
    {
        // A command other than 0 selects the engine API instead of a bus message. g_syncReply then
        // stays null and the answer is found in the g_api members.
        if (g_syncApiCmd != 0u) {
            // The engine API's control call, made from this bus task as the audio service makes it.
            IAEControlInfo info = {};
            info.cmd = g_syncApiCmd;
            info.arg1 = static_cast<uint32_t>(g_syncP1);
            info.resultCallback = OnApiResult;
            // The test reads the g_api members as soon as Sync returns, so it counts on the
            // callback having run by the time this call is back.
            EXPECT_EQ(IAEControl(&info), 0);
            std::lock_guard<std::mutex> lock(g_syncMu);
            g_syncDone = true;
            g_syncCv.notify_all();
            return 0;
        }
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDDBG;
        m.uwMsgID = static_cast<uint16_t>(g_syncId);
        m.sdwParam1 = g_syncP1;
        m.sdwParam2 = g_syncP2;
        TagMsgBlock *reply = nullptr;
        EXPECT_EQ(AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDMCTRL, &m, &reply, 0u), 0u);
        // Taken only after the request has come back, so the lock is not held during the
        // synchronous wait.
        std::lock_guard<std::mutex> lock(g_syncMu);
        g_syncReply = reply;
        g_syncDone = true;
        g_syncCv.notify_all();
        return 0;
    }
    // The bus task AUDDBG that makes the synchronous requests, for one test.
    struct SyncTask {
        // The order of the two members matters: reg is initialised first, so the queue exists when
        // the loop thread looks up the task by name. A test has to check reg before it uses Sync.
        uint32_t reg = OsMsgRegTask("AUDDBG", 16, SyncCaller);
        std::thread loop{[] { (void)OsMsgTaskRoutineByName("AUDDBG"); }};
        ~SyncTask()
        {
            (void)OsMsgUnregTask(nullptr, 0, "AUDDBG");
            // The unregistration above lets the routine return; only then can the join finish.
            loop.join();
        }
    };
    // Stays in force until it is set back to 0. A test that leaves it set would send its later
    // Sync calls to the engine API.
    static uint32_t g_syncApiCmd;
    static uint32_t g_apiMsgId;
    static uint32_t g_apiResult;
    static std::vector<uint8_t> g_apiData;
    static uint32_t g_syncId;
    static intptr_t g_syncP1;
    static int32_t g_syncP2;
    static TagMsgBlock *g_syncReply;
    static bool g_syncDone;
    static std::mutex g_syncMu;
    static std::condition_variable g_syncCv;

    static vyra::test::ProgramTempDir *dir_;
    // Built before SetUp and destroyed after TearDown has joined the task, so AUDMCTRL has a
    // receiver for as long as it runs.
    RecordingTask audctrl_{"AUDCTRL", 1024};
    std::thread task_;
};
vyra::test::ProgramTempDir *ManagerTask::dir_ = nullptr;
uint32_t ManagerTask::g_syncId = 0;
intptr_t ManagerTask::g_syncP1 = 0;
uint32_t ManagerTask::g_syncApiCmd = 0;
uint32_t ManagerTask::g_apiMsgId = 0;
uint32_t ManagerTask::g_apiResult = 0;
std::vector<uint8_t> ManagerTask::g_apiData;
int32_t ManagerTask::g_syncP2 = 0;
TagMsgBlock *ManagerTask::g_syncReply = nullptr;
bool ManagerTask::g_syncDone = false;
std::mutex ManagerTask::g_syncMu;
std::condition_variable ManagerTask::g_syncCv;

TEST_F(ManagerTask, StartsOverItsConfiguration)
{
    const AudmSysCfgInfo *sys = AudmGetSysCfgInfo();
    EXPECT_EQ(sys->terminalType, 3u);
    EXPECT_EQ(sys->masterCpu, 7u);
    ASSERT_EQ(sys->slaveNum, 1u);
    EXPECT_EQ(sys->slaveCpus[0], 7u);
    // The heartbeat table is built from the same slave count, so the single slave of the XML gives
    // one entry.
    EXPECT_EQ(AudmGetHeartBeatInfo()->slaveCount, 1u);
    EXPECT_EQ(AudmGetHeartBeatInfo()->enabled, 1u);
}

// One request per range and special id: what reaches AUDCTRL, in order, with its parameters.
TEST_F(ManagerTask, DispatchTable)
{
    struct Row {
        const char *what;
        uint32_t id;
        intptr_t p1;
        int32_t p2;
        std::vector<std::pair<uint32_t, std::pair<intptr_t, int32_t>>> expect;
    };
    // An empty list means that the request was dropped, refused or kept by AUDMCTRL. Id 1212 is
    // the one that is translated: gain 0 goes out as (1, -32) and gain 3 as (0, -6), while 4 and
    // -1 lie outside the range and send nothing.
    const std::vector<Row> rows = {
        {"system broadcast", 1005, 1, 0, {{1005, {1, 0}}}},
        {"other system id", 1100, 2, 3, {{1100, {2, 3}}}},
        {"compound gain 0", 1212, 0, 0, {{1212, {1, -32}}}},
        {"compound gain 3", 1212, 3, 0, {{1212, {0, -6}}}},
        {"compound gain 4", 1212, 4, 0, {}},
        {"compound gain -1", 1212, -1, 0, {}},
        {"device broadcast", 1206, 5, 0, {{1206, {5, 0}}}},
        {"devices ignored", 1233, 5, 0, {}},
        {"device to the codec CPU", 1300, 6, 0, {{1300, {6, 0}}}},
        {"codec side", 1530, 7, 1, {{1530, {7, 1}}}},
        {"sound effect", 2030, 8, 0, {{2030, {8, 0}}}},
        {"pre-process", 2550, 9, 0, {{2550, {9, 0}}}},
        {"sound localisation", 2620, 10, 0, {{2620, {10, 0}}}},
        {"wave-out mute", 3505, 1, 0, {{3505, {1, 0}}}},
        {"other volume id", 3520, 11, 0, {{3520, {11, 0}}}},
        {"unsupported", 4000, 0, 0, {}},
        {"conference: not served", 1812, 0, 0, {}},
        {"conference: no channel", 1808, 40, 0, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(Post(TASKIDX_API, r.id, r.p1, r.p2), 0u);
        std::vector<std::pair<uint32_t, std::pair<intptr_t, int32_t>>> got;
        for (const Received &m : Until(kMarker)) {
            // The requests were posted with the engine API's task id, but what AUDCTRL gets
            // carries AUDMCTRL as its sender.
            EXPECT_EQ(m.msg.udwTaskID, TASKIDX_AUDMCTRL);
            got.push_back({m.msg.uwMsgID, {m.msg.sdwParam1, m.msg.sdwParam2}});
        }
        EXPECT_EQ(got, r.expect);
    }
    // The wave-out mute row was not only forwarded: AUDMCTRL also kept its value 1.
    EXPECT_EQ(AudmGetWaveOutMute(), 1u);
    EXPECT_TRUE(audtest::LogHas("Audm", "Audm Pro Compound Gain Msg param invalid scaleVal[4]"));
    EXPECT_TRUE(audtest::LogHas("Audm", "Unsupport Msg,  ID[4000]"));
    EXPECT_TRUE(audtest::LogHas("Audm", "Msg[1812] Send Failed,  ret = 15"));

    // Senders: AUDSWH is logged and dropped, task 20 dropped silently, the timer ticks the heartbeat.
    audtest::ClearLog();
    // The id is 2030, which the table above passes on when the engine API sends it. Here the
    // sender alone decides, and nothing reaches AUDCTRL.
    ASSERT_EQ(Post(TASKIDX_AUDSWH, AUD_MSG_SET_USB_SPK_CARD_ID), 0u);
    ASSERT_EQ(Post(TASKIDX_AUDHALAI, AUD_MSG_SET_USB_SPK_CARD_ID), 0u);
    EXPECT_TRUE(Until(kMarker).empty());
    EXPECT_TRUE(audtest::LogHas("Audm", "[AudmCtrlProAudSwhMsg][AudmCtrlProSlaveMsg] UnSupport Msg, MsgID[2030], SendTaskId[12]"));
    ASSERT_EQ(Post(TASKIDX_AUDTIMER, 1), 0u);
    std::vector<Received> beat = Until(kMarker);
    ASSERT_EQ(beat.size(), 1u);
    EXPECT_EQ(beat[0].msg.uwMsgID, AUD_MSG_HEART_BEAT_TO_SLAVE);
    EXPECT_EQ(beat[0].msg.sdwParam1, 7);
}

TEST_F(ManagerTask, SynchronousAnswers)
{
    SyncTask caller;
    ASSERT_EQ(caller.reg, 0u);
    // Gives the query 3506 a known value to return. The marker that follows makes sure that the
    // mute has been handled before the question is asked.
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_SET_WAVEOUT_MUTE, 1), 0u);
    (void)Until(kMarker);
    TagMsgBlock *reply = Sync(3506);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->dataLen, 4u);
    uint32_t word = 0;
    std::memcpy(&word, reply->data, 4);
    EXPECT_EQ(word, 1u);
    OsMsgSynRespFree(reply);

    reply = Sync(1822);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->dataLen, AUDM_VOLUME_RANGE_RSP_LEN);
    OsMsgSynRespFree(reply);

    // The diagnosis query: the ring status the compound notice kept and the audio loop type.
    AudmSetRingStatus(3u);
    reply = Sync(3602);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->dataLen, 8u);
    // Filled with 9 beforehand, so that values which were not copied would stand out.
    uint32_t status[2] = {9u, 9u};
    std::memcpy(status, reply->data, sizeof(status));
    EXPECT_EQ(status[0], 3u);
    EXPECT_EQ(status[1], AudmGetLoopType());
    OsMsgSynRespFree(reply);
    EXPECT_TRUE(audtest::LogHas("Audm", "ringStatus = [3], loopStatus["));
    // The ring status is kept outside the fixture, so it is put back for the tests that follow.
    AudmSetRingStatus(0u);

    // A stream connect goes on to the local AUDCTRL; the answer is the send's result.
    reply = Sync(1255, 33);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->dataLen, 4u);
    std::memcpy(&word, reply->data, 4);
    EXPECT_EQ(word, 0u);
    OsMsgSynRespFree(reply);
    std::vector<Received> got = Until(kMarker);
    // The last marker was read before the first query, so a single message also shows that the
    // three queries above sent nothing to AUDCTRL.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1255u);
    EXPECT_EQ(got[0].msg.sdwParam1, 33);

    // An id without an answer sends none (the requester's wait runs out).
    TagMsgBlock block = {};
    // The handler is called directly with a block made here. Going through Sync would mean sitting
    // out the requester's full wait.
    block.msgType = OS_MSG_TYPE_SYN;
    block.msgId = 3999;
    AudSerMsg msg = {};
    EXPECT_EQ(AudmCtrlProSynMsg(&block, &msg), -1);
    EXPECT_TRUE(audtest::LogHas("Audm", "AudmCtrl Rcv invalid synmsg[3999]."));
}

// The engine events the manager raises, as the audio service's subscription sees them.
struct SeenEvent {
    uint32_t type;
    uint32_t subType;
    std::vector<uint8_t> data;
};
// Events are added on the thread that raises them and read on the test's thread, so both sides
// take this lock.
std::mutex g_evMu;
std::vector<SeenEvent> g_events;

void OnEvent(const IAEEvent *ev, void *)
{
    // Takes a copy of the event with its bytes, so that the record does not depend on the sender's
    // buffer after the callback has returned.
    SeenEvent e{ev->type, ev->subType, {}};
    if (ev->data != nullptr) {
        const auto *b = static_cast<const uint8_t *>(ev->data);
        e.data.assign(b, b + ev->dataLen);
    }
    std::lock_guard<std::mutex> lock(g_evMu);
    g_events.push_back(e);
}

// Hands over the list and leaves it empty, so each call returns just the events raised since the
// one before. A test calls it once after subscribing to start from nothing.
std::vector<SeenEvent> TakeEvents()
{
    std::lock_guard<std::mutex> lock(g_evMu);
    std::vector<SeenEvent> out;
    out.swap(g_events);
    return out;
}

// The slave side's reports reach the CPU-resource table: the start report brings the CPU its
// configuration, the configuration report starts the engine (event, terminal type, 3A mode,
// ready flag).
TEST_F(ManagerTask, SlaveReportsMakeTheEngineReady)
{
    ASSERT_EQ(IAESubscribe(OnEvent, nullptr), 0);
    (void)TakeEvents();
    // Cleared so that a later 1 can only come from the reports posted in this test.
    AudmSetEngineReady(0u);
    // A report with status 0 does not count; the CPU of the XML's only record starts.
    ASSERT_EQ(Post(TASKIDX_AUDCTRL, 3, 7, 0), 0u);
    EXPECT_TRUE(Until(kMarker).empty());
    // Message 3 is the start report; its parameters are the CPU id 7 and the status 1.
    ASSERT_EQ(Post(TASKIDX_AUDCTRL, 3, 7, 1), 0u);
    std::vector<Received> got = Until(kMarker);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1009u);
    EXPECT_EQ(got[0].msg.udwTaskID, TASKIDX_AUDMCTRL);
    ASSERT_EQ(got[0].data.size(), 24u);
    uint32_t entry[6];
    std::memcpy(entry, got[0].data.data(), sizeof(entry));
    EXPECT_EQ(entry[0], 7u); // cpu id
    EXPECT_EQ(entry[1], 1u); // started
    EXPECT_EQ(entry[2], 0u); // not yet configured
    EXPECT_EQ(entry[3], 1u); // masterctrl
    EXPECT_EQ(entry[4], 1u); // slavectrl
    EXPECT_EQ(entry[5], 0u);
    // A CPU that has started is not enough: the flag stays 0 and no event is raised until the
    // configuration report arrives.
    EXPECT_EQ(AudmGetEngineReady(), 0u);
    EXPECT_TRUE(TakeEvents().empty());

    ASSERT_EQ(Post(TASKIDX_AUDCTRL, 4, 7, 1), 0u);
    // AUDMCTRL posts the two to itself, so a marker sent now could pass them: wait for them.
    ASSERT_TRUE(audctrl_.WaitCount(2));
    got = audctrl_.Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.uwMsgID, AUD_MSG_TERMINAL_TYPE);
    EXPECT_EQ(got[0].msg.sdwParam1, 3);
    EXPECT_EQ(got[1].msg.uwMsgID, AUD_MSG_3A_WORK_MODE);
    // The flag is set right after the two are posted.
    EXPECT_TRUE(vyra::test::WaitFor([] { return AudmGetEngineReady() == 1u; }, 60000));
    // The event is raised before the flag is set, so it is already in the list once the flag reads
    // 1.
    std::vector<SeenEvent> ev = TakeEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, AUDM_EVENT_TYPE_NOTIFY);
    EXPECT_EQ(ev[0].subType, AUDM_NOTIFY_ENGINE_STARTED);
    EXPECT_TRUE(ev[0].data.empty());
    AudmCpuResEntry res = {};
    ASSERT_EQ(AudmGetCpuResEntry(7, &res), 1u);
    // This mark is what keeps the second configuration report below from starting the engine
    // again.
    EXPECT_EQ(res.configured, 1u);
    // A second configuration report starts nothing again.
    ASSERT_EQ(Post(TASKIDX_AUDCTRL, 4, 7, 1), 0u);
    EXPECT_TRUE(Until(kMarker).empty());
    EXPECT_TRUE(TakeEvents().empty());
    // The slaves' heartbeat answers reach the heartbeat table too.
    audtest::ClearLog();
    ASSERT_EQ(Post(TASKIDX_AUDCTRL, 2, 7), 0u);
    (void)Until(kMarker);
    EXPECT_FALSE(audtest::LogHas("Audm", "not served"));
    // The subscription is not tied to the fixture; without this, OnEvent would go on collecting
    // events from later tests.
    ASSERT_EQ(IAESubscribe(nullptr, nullptr), 0);
}

// A data message broadcast reaches every CPU of the CPU-resource table with its data.
TEST_F(ManagerTask, DataBroadcastReachesTheResourceCpus)
{
    // Without its block a data id is dropped: its numbers are no address.
    audtest::ClearLog();
    // The numbers have the form of an address and a length, but Post marks the message as one
    // without a block, so AUDMCTRL must not read from 0x1000.
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_MOTOR_STATUS, 0x1000, 64), 0u);
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_FLASH_DATA, 0x1000, 260), 0u);
    EXPECT_TRUE(Until(kMarker).empty());
    EXPECT_TRUE(audtest::LogHas("Audm", "msg[1214] without its data block dropped"));
    EXPECT_TRUE(audtest::LogHas("Audm", "msg[1003] without its data block dropped"));
    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_MOTOR_STATUS;
    m.sdwParam1 = reinterpret_cast<intptr_t>(block);
    m.sdwParam2 = sizeof(block);
    // The final 1 declares the data block. AUDCTRL's message is then compared by its bytes and not
    // by the pointer.
    ASSERT_EQ(AudmTransferMsg(TASKIDX_API, TASKIDX_AUDMCTRL, &m, 1u), 0u);
    std::vector<Received> got = Until(kMarker);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1214u);
    EXPECT_EQ(got[0].data, std::vector<uint8_t>(block, block + sizeof(block)));
}

AudmDevCapacity Device(uint32_t portId, uint32_t adaptId, const char *name)
{
    AudmDevCapacity d;
    std::memset(&d, 0, sizeof(d));
    d.slotUsed = 1;
    d.portId = portId;
    d.adaptId = adaptId;
    // Copies at most one byte less than the field holds, so the zero from memset always ends the
    // name.
    std::strncpy(d.devName, name, sizeof(d.devName) - 1u);
    return d;
}

// The device answers and device messages over the capacity tables.
TEST_F(ManagerTask, DeviceAnswersFromTheCapacityTables)
{
    SyncTask caller;
    ASSERT_EQ(caller.reg, 0u);
    // The clean-up sits in a destructor so that it also runs when an ASSERT leaves the test early.
    // The capacity tables and the subscription would otherwise carry over into later tests.
    struct Clear {
        ~Clear()
        {
            AudmDevCapsClear();
            (void)IAESubscribe(nullptr, nullptr);
        }
    } clear;
    AudmDevCapsClear();
    AudmDevCapacity in1 = Device(21, 3, "mic one"), in2 = Device(22, 4, "mic two");
    AudmDevCapacity out0 = Device(0, 5, "main out"), out1 = Device(31, 6, "headset");
    ASSERT_EQ(AudmAddInDeviceCapacity(&in1), 1u);
    ASSERT_EQ(AudmAddInDeviceCapacity(&in2), 2u);
    ASSERT_EQ(AudmAddOutDeviceCapacity(&out0), 1u);
    ASSERT_EQ(AudmAddOutDeviceCapacity(&out1), 2u);
    // These two calls name a device by its adaptId, while the queries below go by portId: adaptId
    // 4 is the input on port 22 and adaptId 6 the output on port 31.
    AudUpdateInPortPlug(4, 1);
    AudUpdateOutPortUse(6, 1);
    (void)Until(kMarker);

    auto words = [](TagMsgBlock *r) {
        std::vector<uint32_t> w(r->dataLen / 4u);
        std::memcpy(w.data(), r->data, w.size() * 4u);
        return w;
    };
    struct StatusRow {
        const char *what;
        uint32_t id;
        intptr_t port;
        std::vector<uint32_t> expect;
    };
    // The answer is three words: port, plugged, in use. An unknown port gives three zeros, and 22
    // is unknown as an output because inputs and outputs have separate tables.
    const std::vector<StatusRow> status = {
        {"plugged input", 1015, 22, {22, 1, 0}},
        {"input not plugged", 1015, 21, {21, 0, 0}},
        {"unknown input", 1015, 99, {0, 0, 0}},
        {"output in use", 1016, 31, {31, 0, 1}},
        {"unknown output", 1016, 22, {0, 0, 0}},
    };
    for (const StatusRow &r : status) {
        SCOPED_TRACE(r.what);
        TagMsgBlock *reply = Sync(r.id, r.port);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(words(reply), r.expect);
        OsMsgSynRespFree(reply);
    }

    struct CapsRow {
        const char *what;
        intptr_t kind;
        int32_t arg;
        uint32_t size;
        std::vector<const char *> names; // device name of each record, null for a zero record
    };
    const uint32_t in = sizeof(VyraAudioInDevCap), out = sizeof(VyraAudioOutDevCaps);
    // Kinds 0 and 1 return a count, 2 and 3 as many records as asked for, 4 and 5 the record of
    // one port, and 6 the output in use. Missing devices give zero records. An unknown kind or a
    // request for 26 records is still answered, but with length 0.
    const std::vector<CapsRow> caps = {
        {"input count", 0, 0, 4, {}},
        {"output count", 1, 0, 4, {}},
        {"five input records, the last three zero", 2, 5, 5 * in, {"mic one", "mic two", nullptr, nullptr, nullptr}},
        {"one input record", 2, 1, in, {"mic one"}},
        {"more than 25 records", 2, 26, 0, {}},
        {"output records", 3, 2, 2 * out, {"main out", "headset"}},
        {"input of port 22", 4, 22, in, {"mic two"}},
        {"unknown input: zeros", 4, 77, in, {nullptr}},
        {"output of port 31", 5, 31, out, {"headset"}},
        {"output in use", 6, 0, out, {"headset"}},
        {"unknown kind", 7, 0, 0, {}},
    };
    for (const CapsRow &r : caps) {
        SCOPED_TRACE(r.what);
        TagMsgBlock *reply = Sync(1017, r.kind, r.arg);
        ASSERT_NE(reply, nullptr);
        ASSERT_EQ(reply->dataLen, r.size);
        // Both tables hold two devices, so one expected value serves both count rows.
        if (r.kind < 2) {
            uint32_t n = 0;
            std::memcpy(&n, reply->data, 4);
            EXPECT_EQ(n, 2u);
        }
        const uint32_t rec = (r.kind == 2 || r.kind == 4) ? in : out;
        for (size_t i = 0; i < r.names.size(); ++i) {
            const uint8_t *b = static_cast<const uint8_t *>(reply->data) + i * rec;
            if (r.names[i] == nullptr) {
                EXPECT_EQ(std::vector<uint8_t>(b, b + rec), std::vector<uint8_t>(rec, 0)) << i;
            } else {
                // Looks for the name anywhere in the record, so the check does not depend on where
                // the name field lies.
                EXPECT_NE(memmem(b, rec, r.names[i], std::strlen(r.names[i])), nullptr) << i;
            }
        }
        OsMsgSynRespFree(reply);
    }

    // The engine API's device status command reaches the same answer.
    AudmSetEngineReady(1u);
    // With this set, SyncCaller makes the engine API call: the id 0 passed to Sync is not used,
    // and port 22 travels as arg1.
    g_syncApiCmd = 1525;
    (void)Sync(0, 22);
    g_syncApiCmd = 0;
    EXPECT_EQ(g_apiMsgId, 1015u);
    EXPECT_EQ(g_apiResult, 0u);
    // The same three words as in the plugged input row, 22, 1 and 0, written as little-endian
    // bytes.
    EXPECT_EQ(g_apiData, (std::vector<uint8_t>{22, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));

    // 1285: the output device as its capability record; 1291: the SCO pause; 1296: the main
    // output's volume and mute.
    ASSERT_EQ(IAESubscribe(OnEvent, nullptr), 0);
    (void)TakeEvents();
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_SYNC_MAIN_OUTPUT_INFO, 31), 0u);
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_SYNC_MAIN_OUTPUT_INFO, 99), 0u);
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_SCO_PAUSE, 1), 0u);
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_MAIN_OUT_VOLUME, 40, 1), 0u);
    EXPECT_TRUE(Until(kMarker).empty());
    std::vector<SeenEvent> ev = TakeEvents();
    // Four requests, two events: port 99 has no device and leaves only the failure line in the
    // log, and the volume request changes the capacity table instead of raising an event.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, AUDM_EVENT_TYPE_OUT_CAPS);
    EXPECT_EQ(ev[0].data.size(), out);
    EXPECT_NE(memmem(ev[0].data.data(), ev[0].data.size(), "headset", 7), nullptr);
    EXPECT_EQ(ev[1].type, AUDM_EVENT_TYPE_SCO_PAUSE);
    EXPECT_EQ(ev[1].data, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_TRUE(audtest::LogHas("Audm", "Msg[1285] Send Failed,  ret = 1"));
    EXPECT_TRUE(audtest::LogHas("Audm", "set mainOut Volume: 40, mute:1"));
    AudmDevCapacity main = {};
    ASSERT_EQ(AudmCopyOutDevCapByPortId(0, &main), 1u);
    EXPECT_EQ(main.volume, 40u);
    EXPECT_EQ(main.isMuted, 1u);
}

TEST_F(ManagerTask, EngineStartAndTerminalType)
{
    AudmSetEngineReady(0u);
    AudServiceStart();
    // The flag is already set when the call returns, so it can be read here without waiting for
    // AUDMCTRL.
    EXPECT_EQ(AudmGetEngineReady(), 1u);
    // Both are posted to AUDMCTRL, which broadcasts them to the slave.
    std::vector<Received> got = Until(kMarker);
    // Both messages were posted from this thread ahead of the marker, so Until is enough here,
    // unlike after a configuration report.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.uwMsgID, AUD_MSG_TERMINAL_TYPE);
    EXPECT_EQ(got[0].msg.sdwParam1, 3);
    EXPECT_EQ(got[1].msg.uwMsgID, AUD_MSG_3A_WORK_MODE);
    EXPECT_EQ(got[1].msg.sdwParam1, 0);
    EXPECT_EQ(got[1].msg.sdwParam2, 0);
    // Terminal type 25 is refused with 1, and the empty list after it shows that nothing was
    // broadcast.
    EXPECT_EQ(AudmCtrlHandleTerminalType(25), 1);
    EXPECT_TRUE(Until(kMarker).empty());
}

TEST_F(ManagerTask, EntryEndClearsTheEngineReadyFlag)
{
    // Set to 1 first, so that the 0 read after the join must come from the end of the task entry.
    AudmSetEngineReady(1u);
    (void)OsMsgUnregTask(nullptr, 0, "AUDMCTRL");
    // Once the thread is joined the entry has run to its end, so its clean-up can be checked
    // without waiting. The thread object is then empty, and TearDown needs a new running one to
    // join.
    task_.join();
    EXPECT_EQ(AudmGetEngineReady(), 0u);
    EXPECT_TRUE(audtest::LogHas("Audm", "Audm Unint Auds Que!"));
    EXPECT_EQ(AudmGetHeartBeatInfo()->slaves, nullptr);
    AudmCpuResEntry res = {};
    EXPECT_EQ(AudmGetCpuResEntry(7, &res), 0u);
    // TearDown stops it again: start a fresh one for it.
    ASSERT_EQ(OsMsgRegTask("AUDMCTRL", 1024, AudmCtrlMsgHandler), 0u);
    task_ = std::thread([] { (void)AudmCtrlTaskEntry(nullptr); });
    (void)Until(kMarker);
}

// The body of a prompt tone request: 4 + 256 = 260 bytes, the length the sent requests carry.
struct FlashRequest {
    uint32_t toneId;
    char path[256];
};

// The length is passed separately from the structure so that a test can send a request that is too
// short.
uint32_t PostFlash(const FlashRequest &req, int32_t len)
{
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_FLASH_DATA;
    m.sdwParam1 = reinterpret_cast<intptr_t>(&req);
    m.sdwParam2 = len;
    return AudmTransferMsg(TASKIDX_API, TASKIDX_AUDMCTRL, &m, 1u);
}

TEST_F(ManagerTask, PromptToneFileSentToTheCodecCpu)
{
    // A real WAV file in the model directory's raw folder.
    const std::string wav = *dir_ / "audio/raw/ring.wav";
    // The test needs the sox program on the machine. It makes a tenth of a second of mono 16-bit
    // sound, which is 16000 * 0.1 * 2 = 3200 bytes of samples plus the WAV header; the exact size
    // is then read with stat.
    const std::string cmd = "sox -n -r 16000 -c 1 -b 16 " + wav + " synth 0.1 sine 440 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    struct stat st = {};
    ASSERT_EQ(stat(wav.c_str(), &st), 0);

    struct Case {
        const char *what;
        std::string path;
        int32_t len;
        bool sent;
    };
    // The second path does not exist, so the file of the same name in audio/raw is sent instead. A
    // bare ring.wav is refused although that file exists. The long name has 16 + 4 = 20
    // characters, while the header's name field spans just 20 bytes (12 to 32), which leaves no
    // room for a terminator.
    const std::vector<Case> cases = {
        {"the path as given", wav, 260, true},
        {"the model directory's file", "/no/such/dir/ring.wav", 260, true},
        {"no folder in the name", "ring.wav", 260, false},
        {"a name of 20 characters", "/x/abcdefghijklmnop.wav", 260, false},
        {"a missing file", "/no/such/dir/none.wav", 260, false},
        {"a short request", wav, 259, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FlashRequest req = {};
        req.toneId = 9;
        std::strncpy(req.path, c.path.c_str(), sizeof(req.path) - 1u);
        ASSERT_EQ(PostFlash(req, c.len), 0u);
        std::vector<Received> got = Until(kMarker);
        if (!c.sent) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.uwMsgID, AUD_MSG_FLASH_DATA);
        // The header is 36 bytes long: three words (12 bytes), a name field of 20 bytes and a word
        // with the length of the name. The file follows directly behind it.
        ASSERT_EQ(got[0].data.size(), static_cast<size_t>(st.st_size) + 36u);
        uint32_t head[3];
        std::memcpy(head, got[0].data.data(), sizeof(head));
        EXPECT_EQ(head[0], 0u);
        EXPECT_EQ(head[1], 9u);
        EXPECT_EQ(head[2], static_cast<uint32_t>(st.st_size));
        EXPECT_STREQ(reinterpret_cast<const char *>(got[0].data.data() + 12), "ring.wav");
        uint32_t nameLen = 0;
        std::memcpy(&nameLen, got[0].data.data() + 32, 4);
        // The length counts the eight characters of ring.wav without the terminating zero.
        EXPECT_EQ(nameLen, 8u);
        EXPECT_EQ(std::memcmp(got[0].data.data() + 36, "RIFF", 4), 0);
    }
    // A file larger than the longest prompt tone is not read.
    const std::string big = *dir_ / "audio/raw/big.wav";
    FILE *f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // truncate sets the size without writing any data. One byte over the limit is refused; the
    // same file cut to exactly the limit is sent in full further down.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(AUDM_FLASH_FILE_MAX) + 1), 0);
    FlashRequest bigReq = {};
    std::strncpy(bigReq.path, big.c_str(), sizeof(bigReq.path) - 1u);
    ASSERT_EQ(PostFlash(bigReq, 260), 0u);
    EXPECT_TRUE(Until(kMarker).empty());
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(AUDM_FLASH_FILE_MAX)), 0);
    ASSERT_EQ(PostFlash(bigReq, 260), 0u);
    std::vector<Received> whole = Until(kMarker);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].data.size(), AUDM_FLASH_FILE_MAX + 36u);
    // A file that reads shorter than its size (a kernel attribute: 4096 bytes by its status, a
    // few when read) is not sent.
    const char *kShort = "/sys/devices/system/cpu/online";
    struct stat attr = {};
    // The attribute may be absent or show another size on some systems, so this part runs only
    // when its status promises more than 64 bytes.
    if (stat(kShort, &attr) == 0 && attr.st_size > 64) {
        audtest::ClearLog();
        FlashRequest shortReq = {};
        std::strncpy(shortReq.path, kShort, sizeof(shortReq.path) - 1u);
        ASSERT_EQ(PostFlash(shortReq, 260), 0u);
        EXPECT_TRUE(Until(kMarker).empty());
        // 0xfffffff6 is -10 printed as an unsigned 32-bit number.
        EXPECT_TRUE(audtest::LogHas("Audm", "Audm LoadFlash Failed ! ret[0xfffffff6]"));
    }
    // A path that fills its field without an end is refused.
    FlashRequest full;
    full.toneId = 1;
    // Fills all 256 bytes, so there is no zero inside the field. The slash set next gives the path
    // a folder part, which leaves the missing end as the reason for the refusal.
    std::memset(full.path, 'a', sizeof(full.path));
    full.path[0] = '/';
    ASSERT_EQ(PostFlash(full, 260), 0u);
    EXPECT_TRUE(Until(kMarker).empty());
    EXPECT_TRUE(audtest::LogHas("Audm", "compound file path not terminated"));
}

TEST(ManagerCodecLibraries, LoadedFromTheEngineFolder)
{
    AudmXmlCfg *x = AudmXmlLoaderCfg();
    // x points at the loader's live configuration, so a full copy is kept and written back at the
    // end of the test.
    const AudmXmlCfg saved = *x;
    // Every codec is switched off first, so only the two libraries named below are tried, whatever
    // the configuration held before.
    for (AudmCodecCfg &c : x->codecs) {
        c.enable = 0;
    }
    std::strcpy(x->codecs[AUDM_CODEC_OPUS].libFile, "libvyra_codec_ctrltest.so");
    x->codecs[AUDM_CODEC_OPUS].enable = 1;
    std::strcpy(x->codecs[AUDM_CODEC_G719].libFile, "libvyra_codec_absent.so");
    x->codecs[AUDM_CODEC_G719].enable = 1;
    audtest::ClearLog();
    AudmLoadDynLibCodec();
    AcmCodecOps *ops = nullptr;
    AudmDynLibGetCodecOps(&ops, "CTRLTEST");
    EXPECT_NE(ops, nullptr);
    EXPECT_TRUE(audtest::LogHas("Audm", "Audm Load g719 Failed[0x2]."));
    EXPECT_TRUE(audtest::LogHas("Audm", "Audm Load g719 OK[0x2]."));
    AudmDynLibUnloadAll();
    *x = saved;
}

// The shipped deployment switches the engine manager on: the engine starts it, and it comes up
// over the shipped configuration.
TEST(ManagerStart, ShippedConfigurationStartsTheManager)
{
    // The engine is started in a child process, so its threads and global state do not reach the
    // other tests of this program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::mutex mu;
            std::condition_variable cv;
            bool up = false;
            audtest::SetLogHook([&](const audtest::LogLine &l) {
                // This line is taken as the sign that the manager has come up. The hook runs on
                // the thread that logs, so the flag is set under the mutex the waiting thread
                // uses.
                if (l.text.find("Audm Cep Init OK") != std::string::npos) {
                    std::lock_guard<std::mutex> lock(mu);
                    up = true;
                    cv.notify_all();
                }
            });
            VyraSetAudioResource(SHIPPED_CONFIG_DIR);
            EXPECT_EQ(VyraAudioInit(), 0);
            std::unique_lock<std::mutex> lock(mu);
            EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return up; }));
            EXPECT_EQ(AudmGetSysCfgInfo()->slaveNum, 1u);
            lock.unlock();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

// Without a slave the manager has no configuration: it says so once a second, through the
// engine's sleeper, and never serves messages.
void RetryChild(int32_t AudmXmlCfg::*field, const char *line)
{
    // Installed before the task starts, so that the very first pause already goes through the
    // recording sleeper.
    audtest::UseRetrySleeper();
    // Both counts are set to 1 before the one under test is set to 0, so only the start-up step
    // that needs that count can fail.
    AudmXmlLoaderCfg()->slaveNum = 1;
    AudmXmlLoaderCfg()->cpuNum = 1;
    AudmXmlLoaderCfg()->*field = 0;
    // The entry does not return while the count is 0, so there is nothing to join; the thread ends
    // with the child process.
    std::thread([] { (void)AudmCtrlTaskEntry(nullptr); }).detach();
    std::vector<uint32_t> sleeps;
    size_t lines = 0;
    EXPECT_TRUE(audtest::WaitThreeRounds(sleeps, lines, line));
    // Each round logs the line once and then sleeps 1000 ms, so three rounds give three equal
    // pauses and three lines.
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000, 1000, 1000}));
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(AudmGetHeartBeatInfo()->enabled, 0u);
}

TEST(ManagerStart, NoSlaveRetriesOnceASecondForEver)
{
    // Needs a process of its own, because the retrying thread and the changed configuration would
    // stay behind for the tests that follow.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RetryChild(&AudmXmlCfg::slaveNum, "[AudmInitCtrlTask]Init Syn Cfg Failed[0x1].");
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

// Without a CPU record count there is no CPU-resource table: the same once-a-second line.
TEST(ManagerStart, NoCpuResourcesRetriesOnceASecondForEver)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RetryChild(&AudmXmlCfg::cpuNum, "[AudmInitCtrlTask]Init Cpu Res Failed[0x1].");
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
