// The engine service control task AUDCTRL on the real bus: its entry runs over an XML written for
// the test and opens the real hardware-abstraction libraries; stand-in tasks under the engine's
// task names record what it forwards, and a stand-in AUDMCTRL what it reports.
#include <gtest/gtest.h>

#include "aud_msg_ids.h"
#include "auds_ai_platform.h"
#include "auds_aitask.h"

#include <libgen.h>
#include <sched.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "aud_loop_timer.h"
#include "aud_ser_comm.h"
#include "audm_cpures.h"
#include "audm_ctrl.h"
#include "audm_dev_caps.h"
#include "audm_notify.h"
#include "audm_ready.h"
#include "iae_api.h"
#include "audm_xml_cfg.h"
#include "auds_apatask.h"
#include "auds_ctrl_cep.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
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

constexpr intptr_t kMarker = 0x5A5A;

// A port id as the 32-bit parameter word carries it.
constexpr intptr_t W(uint32_t v)
{
    return static_cast<int32_t>(v);
}

int32_t NoTimer(OsTmrCallback, uint32_t, void *)
{
    return 0;
}

const char kXml[] = R"(<audiocfg>
  <device><terminaltype>3</terminaltype><localcpu>0x7</localcpu><mastercpu>0x7</mastercpu>
    <codeccpu>0x7</codeccpu><cpu>1</cpu><slavenum>1</slavenum></device>
  <cpu0 id="0x7"><masterctrl>1</masterctrl><slavectrl>1</slavectrl><ai>1</ai><ao>1</ao></cpu0>
</audiocfg>)";

std::string DirOf(const char *path)
{
    std::vector<char> copy(path, path + std::strlen(path) + 1u);
    return dirname(copy.data());
}

// One forward as a stand-in saw it.
struct Seen {
    uint32_t task;
    uint32_t id;
    intptr_t p1;
    int32_t p2;
    uint16_t sub;
    size_t dataLen;
    bool operator==(const Seen &o) const
    {
        return task == o.task && id == o.id && p1 == o.p1 && p2 == o.p2 && sub == o.sub && dataLen == o.dataLen;
    }
};
std::ostream &operator<<(std::ostream &os, const Seen &s)
{
    return os << "{task " << s.task << " id " << s.id << " p1 " << s.p1 << " p2 " << s.p2 << " sub " << s.sub
              << " data " << s.dataLen << "}";
}

class ServiceTask : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new vyra::test::ProgramTempDir;
        ASSERT_EQ(mkdir((*dir_ / "audio").c_str(), 0755), 0);
        ASSERT_TRUE(vyra::test::WriteBytes(*dir_ / "audio/vyraui_audiocfg.xml", kXml, sizeof(kXml) - 1u));
        ASSERT_EQ(AudmReadXml((dir_->path() + "/").c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        AudLoopTimerSetSeam(NoTimer, nullptr);
        audtest::ClearLog();
        for (const auto &t : kStandIns) {
            tasks_[t.second] = std::make_unique<RecordingTask>(t.first, 1024);
            ASSERT_EQ(tasks_[t.second]->RegResult(), 0u) << t.first;
            tasks_[t.second]->Start();
        }
    }
    void TearDown() override
    {
        Stop();
        tasks_.clear();
        AudCtrlSetHalLibDir(nullptr);
        AudLoopTimerSetSeam(nullptr, nullptr);
    }

    // AUDCTRL's entry on a thread of its own, opening the libraries from dir.
    void Start(const std::string &dir)
    {
        AudCtrlSetHalLibDir(dir.c_str());
        ASSERT_EQ(OsMsgRegTask("AUDCTRL", 1024, AudCtrlMsgHandler), 0u);
        running_ = true;
        entry_ = std::thread([] { (void)AudCtrlTaskEntry(nullptr); });
    }
    void Stop()
    {
        if (running_) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDCTRL");
            entry_.join();
            running_ = false;
        }
        // The next start waits on a fresh flag (the entry clears it only when it starts).
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL] = 0u;
    }
    // Start-up through the report to the engine manager: the two tasks of the XML initialised.
    void StartReady()
    {
        Start(DirOf(HALAI_LIBRARY));
        AudWaitForCtrlTskInitOk("AUDAI");
        AudsAnnounceTaskInit(TASKIDX_AUDAI);
        AudsAnnounceTaskInit(TASKIDX_AUDAO);
        ASSERT_TRUE(tasks_[TASKIDX_AUDMCTRL]->WaitCount(1));
        std::vector<Received> got = tasks_[TASKIDX_AUDMCTRL]->Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.uwMsgID, AUDS_MSG_SLAVE_INIT_OK);
        EXPECT_EQ(got[0].msg.sdwParam1, 7);
        EXPECT_EQ(got[0].msg.sdwParam2, 1);
    }

    static uint32_t Post(uint32_t src, uint32_t id, intptr_t p1 = 0, int32_t p2 = 0, uint16_t sub = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = static_cast<uint16_t>(id);
        m.uwSubMsgID = sub;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudsTransferMsg(src, TASKIDX_AUDCTRL, &m, 0u);
    }

    // Everything the stand-ins got up to markers forwarded by AUDCTRL after what was posted
    // before (the forwards to one task keep their order).
    std::vector<Seen> Drain()
    {
        struct MarkerRoute {
            uint32_t id;
            std::vector<uint32_t> reaches;
        };
        const std::vector<MarkerRoute> markers = {
            {2008, {TASKIDX_AUDMAEC, TASKIDX_AUDAI, TASKIDX_AUDAM, TASKIDX_AUDAO}},
            {1505, {TASKIDX_AUDDEC}},
            {2618, {TASKIDX_AUDSL}},
            {1267, {TASKIDX_AUDMONIT}},
            {3604, {TASKIDX_AUDDBG}},
        };
        std::map<uint32_t, uint32_t> markerOf;
        for (const MarkerRoute &m : markers) {
            for (uint32_t t : m.reaches) {
                markerOf[t] = m.id;
            }
        }
        static const uint8_t kBlock[4] = {9, 9, 9, 9};
        for (const MarkerRoute &m : markers) {
            AudSerMsg msg = {};
            msg.uwMsgID = static_cast<uint16_t>(m.id);
            const bool data = m.id == 3604u;
            msg.sdwParam1 = data ? reinterpret_cast<intptr_t>(kBlock) : kMarker;
            msg.sdwParam2 = data ? 4 : 0;
            EXPECT_EQ(AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &msg, data ? 1u : 0u), 0u);
        }
        std::vector<Seen> all;
        for (const auto &tm : markerOf) {
            RecordingTask &t = *tasks_[tm.first];
            // What arrived behind the last marker belongs to this drain.
            std::vector<Received> got;
            got.swap(left_[tm.first]);
            auto isMarker = [&](const Received &r) {
                return r.msg.uwMsgID == tm.second &&
                       (tm.second == 3604u ? r.data.size() == 4u : r.msg.sdwParam1 == kMarker);
            };
            auto at = std::find_if(got.begin(), got.end(), isMarker);
            while (at == got.end()) {
                if (!t.WaitCount(1)) {
                    ADD_FAILURE() << "no marker at task " << tm.first;
                    return all;
                }
                std::vector<Received> more = t.Take();
                got.insert(got.end(), more.begin(), more.end());
                at = std::find_if(got.begin(), got.end(), isMarker);
            }
            left_[tm.first].assign(at + 1, got.end());
            got.erase(at, got.end());
            for (const Received &r : got) {
                EXPECT_EQ(r.msg.udwTaskID, TASKIDX_AUDCTRL);
                all.push_back({tm.first, r.msg.uwMsgID, r.data.empty() ? r.msg.sdwParam1 : 0, r.data.empty() ? r.msg.sdwParam2 : 0,
                               r.msg.uwSubMsgID, r.data.size()});
            }
        }
        return all;
    }

    static vyra::test::ProgramTempDir *dir_;
    const std::vector<std::pair<const char *, uint32_t>> kStandIns = {
        {"AUDMCTRL", TASKIDX_AUDMCTRL}, {"AUDAI", TASKIDX_AUDAI},     {"AUDAO", TASKIDX_AUDAO},
        {"AUDDEC", TASKIDX_AUDDEC},     {"AUDMAEC", TASKIDX_AUDMAEC}, {"AUDAM", TASKIDX_AUDAM},
        {"AUDSL", TASKIDX_AUDSL},       {"AUDMONIT", TASKIDX_AUDMONIT}, {"AUDDBG", TASKIDX_AUDDBG},
    };
    std::map<uint32_t, std::unique_ptr<RecordingTask>> tasks_;
    std::map<uint32_t, std::vector<Received>> left_;
    std::thread entry_;
    bool running_ = false;
};
vyra::test::ProgramTempDir *ServiceTask::dir_ = nullptr;

// Start-up with the real libraries, the report, the CPU configuration and its report.
TEST_F(ServiceTask, ReadySequenceWithTheHalLibraries)
{
    StartReady();
    void *pair[2] = {nullptr, nullptr};
    ASSERT_EQ(AudGetHalLibHandle(pair), 0);
    EXPECT_NE(pair[0], nullptr);
    EXPECT_NE(pair[1], nullptr);
    const AudsCtrlTaskInfo *info = AudsGetCtrlTaskInfo();
    EXPECT_EQ(info->terminalType, 25u);
    EXPECT_EQ(info->sampleRate, 5u);
    EXPECT_EQ(info->sampleNum, 384u);
    EXPECT_EQ(info->localCpuId, 7u);
    EXPECT_STREQ(info->uacSendName, "AUDIO_MAIN");
    EXPECT_EQ(AudsGetTaskInfo()->isLoop[TASKIDX_AUDCTRL], 1u);

    uint32_t record[6] = {7, 1, 0, 1, 1, 0};
    AudSerMsg cfg = {};
    cfg.uwMsgID = AUD_MSG_CPU_CONFIG;
    cfg.sdwParam1 = reinterpret_cast<intptr_t>(record);
    cfg.sdwParam2 = sizeof(record);
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &cfg, 1u), 0u);
    ASSERT_TRUE(tasks_[TASKIDX_AUDMCTRL]->WaitCount(1));
    std::vector<Received> report = tasks_[TASKIDX_AUDMCTRL]->Take();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].msg.uwMsgID, AUDS_MSG_SLAVE_CFG_OK);
    EXPECT_EQ(report[0].msg.sdwParam1, 7);
    EXPECT_EQ(report[0].msg.sdwParam2, 1);
    for (uint32_t t : {TASKIDX_AUDAI, TASKIDX_AUDAO}) {
        ASSERT_TRUE(tasks_[t]->WaitCount(1));
        std::vector<Received> got = tasks_[t]->Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.uwMsgID, AUD_MSG_SLAVE_CPU_INFO);
        ASSERT_EQ(got[0].data.size(), 24u);
        uint32_t words[6];
        std::memcpy(words, got[0].data.data(), sizeof(words));
        EXPECT_EQ(words[0], 7u);
        EXPECT_EQ(words[5], 1u); // the manager runs on this CPU
    }
    // A record that is no block: its two numbers are not read as one.
    audtest::ClearLog();
    ASSERT_EQ(Post(TASKIDX_AUDMCTRL, AUD_MSG_CPU_CONFIG, 0x373737, 24), 0u);
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(audtest::LogHas("Auds", "[AudCtrlProCpuCfg]Check pointer Failed ! cpuInfoPtr is NULL ~!"));
    // A record for another CPU is dropped.
    record[0] = 8;
    cfg.sdwParam1 = reinterpret_cast<intptr_t>(record);
    cfg.sdwParam2 = sizeof(record);
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &cfg, 1u), 0u);
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(audtest::LogHas("Auds", "CPUID[0x8] not match, localCpuId[0x7]"));
    // The heartbeat from the manager reaches the service heartbeat.
    const uint32_t beats = AudsGetCepInfo()->beatsReceived;
    ASSERT_EQ(Post(TASKIDX_AUDMCTRL, AUD_MSG_HEART_BEAT_TO_SLAVE), 0u);
    (void)Drain();
    EXPECT_EQ(AudsGetCepInfo()->beatsReceived, beats + 1u);
}

// One row per id: where AUDCTRL sends it, with which parameters and data.
TEST_F(ServiceTask, RoutingTable)
{
    AudmDevCapsClear();
    AudmDevCapacity hdmi;
    std::memset(&hdmi, 0, sizeof(hdmi));
    hdmi.slotUsed = 1;
    hdmi.portId = 0x55;
    hdmi.dev = 8; // the platform's HDMI output
    ASSERT_EQ(AudmAddOutDeviceCapacity(&hdmi), 1u);
    struct Clear {
        ~Clear() { AudmDevCapsClear(); }
    } clear;
    StartReady();
    const uint32_t AI = TASKIDX_AUDAI, AO = TASKIDX_AUDAO, DEC = TASKIDX_AUDDEC, MAEC = TASKIDX_AUDMAEC,
                   AM = TASKIDX_AUDAM, SL = TASKIDX_AUDSL, MON = TASKIDX_AUDMONIT;
    struct Row {
        const char *what;
        uint32_t src;
        uint32_t id;
        intptr_t p1;
        int32_t p2;
        std::vector<Seen> expect; // in the order Drain lists the tasks (by task id)
    };
    const std::vector<Row> rows = {
        {"one owner: playback", 2, 1203, 4, 0, {{AO, 1203, 4, 0, 0, 0}}},
        {"one owner: voice processing", 2, 2013, 5, 0, {{MAEC, 2013, 5, 0, 0, 0}}},
        {"encoder hold reaches the mixer only", 2, 1529, 1, 0, {{AM, 1529, 1, 0, 0, 0}}},
        {"one owner: decoder", 18, 1505, 2, 0, {{DEC, 1505, 2, 0, 0, 0}}},
        {"loop to three", 2, 1509, 2, 0, {{AI, 0, 0, 0, 0, 0}}},
        {"sample rate 16 kHz, 10 ms", 2, 1011, 1, 1,
         {{AI, 1011, 1, 1, 0, 0}, {AO, 1011, 1, 1, 0, 0}, {DEC, 1011, 1, 1, 0, 0}, {MAEC, 1011, 1, 1, 0, 0},
          {AM, 1011, 1, 1, 0, 0}}},
        {"sample rate 22.05 kHz refused", 2, 1011, 2, 0, {}},
        {"frame index 3 refused", 2, 1011, 5, 3, {}},
        {"UAC gain 0: -12 dB", 2, 1223, 0, 0, {{AO, 1223, -12, 0, 0, 0}, {AM, 1223, -12, 0, 0, 0}}},
        {"UAC gain 25 refused", 2, 1223, 25, 0, {}},
        {"3A work mode without voice processing here", 2, 2026, 0, 0,
         {{AI, 2026, 0, 0, 0, 0}, {AO, 2026, 0, 0, 0, 0}, {AM, 2026, 0, 0, 0, 0}}},
        {"input device switch", 2, 1248, 3, 0, {{AI, 1248, 3, 0, 0, 0}, {MON, 1248, 3, 0, 0, 0}}},
        {"android recording", 2, 1251, 1, 0,
         {{AI, 1251, 1, 0, 0, 0}, {AO, 1251, 1, 0, 0, 0}, {MAEC, 1251, 1, 0, 0, 0}, {AM, 1251, 1, 0, 0, 0}}},
        {"android playing skips the mixer", 2, 1250, 1, 0,
         {{AI, 1250, 1, 0, 0, 0}, {AO, 1250, 1, 0, 0, 0}, {MAEC, 1250, 1, 0, 0, 0}}},
        {"drive mode while the terminal type is unset", 2, 1006, 1, 0, {}},
        {"stream connect: AA input to the decoder", 2, 1255, W(0xAA000005u), 0,
         {{DEC, 1255, W(0xAA000005u), 0, 0, 0}}},
        {"stream connect: input index 0", 2, 1255, 0, 3, {{DEC, 1255, 0, 3, 0, 0}}},
        {"stream connect: loop stream", 2, 1255, 1, static_cast<int32_t>(0xAA000005u),
         {{DEC, 1260, 1, static_cast<int32_t>(0xAA000005u), 1, 0}, {AM, 1260, 1, static_cast<int32_t>(0xAA000005u), 1, 0}}},
        {"stream disconnect: loop stream", 2, 1256, 1, static_cast<int32_t>(0xAA000005u),
         {{DEC, 1260, 1, static_cast<int32_t>(0xAA000005u), 0, 0}, {AM, 1260, 1, static_cast<int32_t>(0xAA000005u), 0, 0}}},
        {"stream connect: indexed BB output skips playback", 2, 1255, W(0xBB000100u),
         static_cast<int32_t>(0xBB000002u), {{AI, 1255, W(0xBB000100u), static_cast<int32_t>(0xBB000002u), 0, 0}}},
        {"stream connect: other output to playback too", 2, 1255, W(0xBB000100u), 0x40,
         {{AI, 1255, W(0xBB000100u), 0x40, 0, 0}, {AO, 1255, W(0xBB000100u), 0x40, 0, 0}}},
        {"stream connect: the platform HDMI output skips playback", 2, 1255, W(0xBB000100u), 0x55,
         {{AI, 1255, W(0xBB000100u), 0x55, 0, 0}}},
        {"unknown control id", 2, 3999, 0, 0, {}},
        {"unknown source", 20, 1203, 0, 0, {}},
        {"quit acknowledgement of an unknown task", 4, 1002, 40, 0, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(Post(r.src, r.id, r.p1, r.p2), 0u);
        std::vector<Seen> got = Drain();
        if (r.id == 1509u) {
            EXPECT_EQ(got, (std::vector<Seen>{{AO, 1509, 2, 0, 0, 0}, {MAEC, 1509, 2, 0, 0, 0}, {AM, 1509, 2, 0, 0, 0}}));
            continue;
        }
        EXPECT_EQ(got, r.expect);
    }
    EXPECT_EQ(AudsGetCtrlTaskInfo()->taskDriveMode, 1u);
    EXPECT_EQ(AudsGetCtrlTaskInfo()->sampleNum, 160u);
    EXPECT_TRUE(audtest::LogHas("Auds", "Invalid TaskId[40], Pro Quit Ack Failed."));

    // Data messages keep their block: by the engine's rule, and always for 2831.
    static const uint8_t kBlock[6] = {1, 2, 3, 4, 5, 6};
    for (uint32_t id : {1540u, 2831u, 2606u}) {
        SCOPED_TRACE(id);
        AudSerMsg m = {};
        m.uwMsgID = static_cast<uint16_t>(id);
        m.sdwParam1 = reinterpret_cast<intptr_t>(kBlock);
        m.sdwParam2 = sizeof(kBlock);
        ASSERT_EQ(AudsTransferMsg(TASKIDX_API, TASKIDX_AUDCTRL, &m, 1u), 0u);
        std::vector<Seen> got = Drain();
        std::vector<Seen> expect;
        const std::vector<uint32_t> dsts = id == 1540u ? std::vector<uint32_t>{AO, DEC}
                                           : id == 2831u ? std::vector<uint32_t>{AI, MAEC, AM, SL}
                                                         : std::vector<uint32_t>{SL};
        for (uint32_t d : dsts) {
            expect.push_back({d, id, 0, 0, 0, sizeof(kBlock)});
        }
        EXPECT_EQ(got, expect);
    }

    // A data id that arrives without its block is not sent on (its numbers are no address).
    audtest::ClearLog();
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_SET_WATER_MARK_INFO, 0x1000, 64), 0u);
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_MONIT_EVENT_DATA, 0x1000, 64), 0u);
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(audtest::LogHas("Auds", "msg[1540] without its data block dropped"));
    EXPECT_TRUE(audtest::LogHas("Auds", "msg[1244] without its data block dropped"));

    // A terminal type: stored, forwarded to six, then the XML's rate and frame sent to itself.
    ASSERT_EQ(Post(TASKIDX_AUDMCTRL, AUD_MSG_TERMINAL_TYPE, 25), 0u);
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(audtest::LogHas("Auds", "Invalid Terminal Type <0x19>"));
    ASSERT_EQ(Post(TASKIDX_AUDMCTRL, AUD_MSG_TERMINAL_TYPE, 3), 0u);
    std::vector<Seen> got = Drain();
    const std::vector<Seen> type = {{AI, 1004, 3, 0, 0, 0}, {AO, 1004, 3, 0, 0, 0}, {MAEC, 1004, 3, 0, 0, 0},
                                    {AM, 1004, 3, 0, 0, 0}, {SL, 1004, 3, 0, 0, 0}, {MON, 1004, 3, 0, 0, 0}};
    // The 1011 that AUDCTRL sent itself may pass the markers: collect it with a second drain.
    std::vector<Seen> more = Drain();
    got.insert(got.end(), more.begin(), more.end());
    size_t n1004 = 0, n1011 = 0;
    for (const Seen &s : got) {
        n1004 += s.id == 1004u ? 1u : 0u;
        n1011 += (s.id == 1011u && s.p1 == 5 && s.p2 == 0) ? 1u : 0u;
    }
    EXPECT_EQ(n1004, type.size());
    EXPECT_EQ(n1011, 5u);
    EXPECT_EQ(AudsGetCtrlTaskInfo()->terminalType, 3u);
    EXPECT_EQ(AudsGetCtrlTaskInfo()->sampleNum, 384u);
    // The drive mode no longer changes.
    ASSERT_EQ(Post(TASKIDX_AUDMCTRL, AUD_MSG_TASK_DRIVE_MODE, 0), 0u);
    (void)Drain();
    EXPECT_EQ(AudsGetCtrlTaskInfo()->taskDriveMode, 1u);
}

// The output task's reference watchdog: the microphone frames and reference blocks that backed
// up go back to their pools, and the voice processing and the localisation are told to pair
// frames anew.
TEST_F(ServiceTask, ReferenceResetEmptiesTheBacklogAndRealigns)
{
    StartReady();
    AcmQueMgr *q = AudGetSysQueMgr();
    ASSERT_NE(q, nullptr);
    struct Route {
        uint32_t pool;
        uint32_t queue;
    } const routes[] = {{Q_RAW_MAEC_MIC_E, Q_MIC_MAEC_IN_F}, {Q_RAW_DATA_8MS_E, Q_REF_DATA_3A_F}};
    uint32_t err = 0;
    uint32_t free0[2];
    for (size_t r = 0; r < 2; ++r) {
        free0[r] = AcmQueGetNodeNum(q, routes[r].pool, &err);
        for (int i = 0; i < 6; ++i) {
            AcmQueNode *n = AcmQueGet(q, routes[r].pool, &err, __FILE__, __LINE__);
            ASSERT_NE(n, nullptr);
            ASSERT_EQ(AcmQuePost(q, n, routes[r].queue), 0u);
        }
        ASSERT_EQ(AcmQueGetNodeNum(q, routes[r].queue, &err), 6u);
    }
    audtest::ClearLog();
    ASSERT_EQ(Post(TASKIDX_AUDCTRL, AUD_MSG_RESET_REF), 0u);
    EXPECT_EQ(Drain(), (std::vector<Seen>{{TASKIDX_AUDMAEC, AUD_MSG_RESET_MAEC_BUF, 0, 0, 0, 0},
                                          {TASKIDX_AUDSL, AUD_MSG_RESET_MAEC_BUF, 0, 0, 0, 0}}));
    EXPECT_TRUE(audtest::LogHas("Auds", "audio rcv msg Reset Ref Que."));
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(routes[r].queue);
        EXPECT_EQ(AcmQueGetNodeNum(q, routes[r].queue, &err), 0u);
        EXPECT_EQ(AcmQueGetNodeNum(q, routes[r].pool, &err), free0[r]) << "every node back in its pool";
    }
}

// The microphone-array post command reaches the array module with its block; the platform's
// up-stream port shares its input device with the cloud conference through the manager, a
// decoder's creation applies the sharing again, port 0 ends it and resets the capture task's port.
TEST_F(ServiceTask, MicArrayCommandsAndCloudConferenceSharingAreServed)
{
    StartReady();
    audtest::ClearLog();
    uint8_t cmd[384] = {1, 2, 3};
    AudSerMsg post = {};
    post.uwMsgID = AUD_MSG_MIC_ARRAY_POST_CMD;
    post.sdwParam1 = reinterpret_cast<intptr_t>(cmd);
    post.sdwParam2 = static_cast<int32_t>(sizeof(cmd));
    ASSERT_EQ(AudsTransferMsg(TASKIDX_API, TASKIDX_AUDCTRL, &post, 1u), 0u);
    (void)Drain();
    EXPECT_TRUE(audtest::LogHas("Auds", "Aud PostCmd: mic array module is not inited yet."));

    // The second aux index is the WA input; its device capacity names the port id reported.
    AudmDevCapacity wa = {};
    wa.portId = 0xAA000077u;
    wa.adaptId = AudAiGetAuxPortIdByIndex(1);
    ASSERT_NE(wa.adaptId, static_cast<uint32_t>(AUDIO_INPORT_NONE));
    ASSERT_NE(AudmAddInDeviceCapacity(&wa), 0u);
    RecordingTask &mctrl = *tasks_[TASKIDX_AUDMCTRL];
    auto report = [&mctrl]() {
        EXPECT_TRUE(mctrl.WaitCount(1));
        std::vector<Received> got = mctrl.Take();
        std::vector<uint32_t> words;
        if (got.size() == 1u && got[0].msg.uwMsgID == 773u && got[0].data.size() == 12u) {
            words.resize(3);
            std::memcpy(words.data(), got[0].data.data(), 12);
        }
        return words;
    };
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_ANDROD_UPSTREAM_PORT, 1), 0u);
    EXPECT_EQ(report(), (std::vector<uint32_t>{12u, 0xAA000077u, 7u}));
    ASSERT_EQ(Post(TASKIDX_AUDDEC, AUD_MSG_TRIGGER_CLOUD_CONF_AUX_EVENT), 0u);
    EXPECT_EQ(report(), (std::vector<uint32_t>{12u, 0xAA000077u, 7u}));
    tasks_[TASKIDX_AUDAI]->Take();
    ASSERT_EQ(Post(TASKIDX_API, AUD_MSG_ANDROD_UPSTREAM_PORT, 0), 0u);
    EXPECT_EQ(report(), (std::vector<uint32_t>{12u, 0xAA000077u, 15u}));
    ASSERT_TRUE(tasks_[TASKIDX_AUDAI]->WaitCount(1));
    std::vector<Received> ai = tasks_[TASKIDX_AUDAI]->Take();
    ASSERT_EQ(ai.size(), 1u);
    EXPECT_EQ(ai[0].msg.uwMsgID, 1252u);
    EXPECT_EQ(ai[0].msg.sdwParam1, 0);
    // Nothing shared any more: a decoder's creation reports nothing.
    audtest::ClearLog();
    ASSERT_EQ(Post(TASKIDX_AUDDEC, AUD_MSG_TRIGGER_CLOUD_CONF_AUX_EVENT), 0u);
    (void)Drain();
    EXPECT_TRUE(audtest::LogHas("Auds", "no aux sharing for cloud conf, invalid last inputDev:17"));
    EXPECT_TRUE(mctrl.Take().empty());
    EXPECT_FALSE(audtest::LogHas("Auds", "not served"));
    AudmDelInDeviceCapacity(0xAA000077u);
}

// Quit: forwarded to the six, AUDCTRL acknowledges itself, the loop ends with the last
// acknowledgement of a present and initialised task.
TEST_F(ServiceTask, QuitEndsWhenEveryRunningTaskAcked)
{
    StartReady();
    ASSERT_EQ(Post(TASKIDX_AUDMCTRL, AUD_MSG_QUIT), 0u);
    std::vector<Seen> got = Drain();
    std::vector<uint32_t> quitTo;
    for (const Seen &s : got) {
        EXPECT_EQ(s.id, 1001u);
        quitTo.push_back(s.task);
    }
    EXPECT_EQ(quitTo, (std::vector<uint32_t>{TASKIDX_AUDAI, TASKIDX_AUDAO, TASKIDX_AUDDEC, TASKIDX_AUDMAEC,
                                             TASKIDX_AUDAM, TASKIDX_AUDSL}));
    // Its own acknowledgement went behind the first markers.
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(AudsGetTaskInfo()->quitAck[TASKIDX_AUDCTRL], 1u);
    ASSERT_EQ(Post(TASKIDX_AUDAI, AUD_MSG_QUIT_ACK, TASKIDX_AUDAI), 0u);
    (void)Drain();
    EXPECT_EQ(AudsGetTaskInfo()->isLoop[TASKIDX_AUDCTRL], 1u);
    ASSERT_EQ(Post(TASKIDX_AUDAO, AUD_MSG_QUIT_ACK, TASKIDX_AUDAO), 0u);
    // The loop ends on its own: the entry returns and releases the libraries.
    entry_.join();
    running_ = false;
    EXPECT_EQ(AudsGetTaskInfo()->isLoop[TASKIDX_AUDCTRL], 0u);
    EXPECT_EQ(AudsGetTaskInfo()->quitAck[TASKIDX_AUDAI], 0u);
    void *pair[2] = {&pair, &pair};
    ASSERT_EQ(AudGetHalLibHandle(pair), 0);
    EXPECT_EQ(pair[0], nullptr);
    EXPECT_EQ(pair[1], nullptr);
    EXPECT_TRUE(audtest::LogHas("Auds", "All Task Quit"));
}

// A task that read the manager holds a frame of its pool while AUDCTRL's quit ends the loop and
// releases the manager: the task still fills the frame, reads the pool and gives the frame back
// after AUDCTRL has gone, and the manager is freed when that task ends.
TEST_F(ServiceTask, ATaskFinishingAFrameOutlivesTheManagersRelease)
{
    StartReady();
    std::mutex mu;
    std::condition_variable cv;
    int stage = 0;
    auto moveTo = [&](int next) {
        std::lock_guard<std::mutex> lock(mu);
        stage = next;
        cv.notify_all();
    };
    auto waitFor = [&](int want) {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return stage >= want; });
    };
    AcmQueStatus held = {};
    AcmQueStatus after = {};
    int32_t statusRc = -1;
    uint32_t returnRc = ACM_QUE_ERR_UNSET;
    std::thread task([&] {
        AudWaitForCtrlTskInitOk("AUDAI");
        AcmQueMgr *mgr = AudGetSysQueMgr();
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        moveTo(1);
        waitFor(2);
        if (node != nullptr) {
            std::memset(AcmQueNodePayload(node), 0x11, 2880u);
            statusRc = static_cast<int32_t>(AcmQueGetStatus(mgr, &held, Q_RAW_DATA_8MS_E));
            returnRc = AcmQueReturn(mgr, node, __FILE__, __LINE__);
            (void)AcmQueGetStatus(mgr, &after, Q_RAW_DATA_8MS_E);
        }
    });
    waitFor(1);
    ASSERT_EQ(Post(TASKIDX_AUDMCTRL, AUD_MSG_QUIT), 0u);
    ASSERT_EQ(Post(TASKIDX_AUDAI, AUD_MSG_QUIT_ACK, TASKIDX_AUDAI), 0u);
    ASSERT_EQ(Post(TASKIDX_AUDAO, AUD_MSG_QUIT_ACK, TASKIDX_AUDAO), 0u);
    entry_.join();
    running_ = false;
    EXPECT_TRUE(audtest::LogHas("Auds", "[AudsUnInitSysQue]Aud UnInit Sys Que Success!!!"));
    const uint32_t live = AudsSysQueLiveNum();
    EXPECT_GE(live, 1u);
    moveTo(2);
    task.join();
    EXPECT_EQ(statusRc, static_cast<int32_t>(ACM_QUE_OK));
    EXPECT_EQ(held.count, 299u);
    EXPECT_EQ(returnRc, static_cast<uint32_t>(ACM_QUE_OK));
    EXPECT_EQ(after.count, 300u);
    EXPECT_EQ(AudsSysQueLiveNum(), live - 1u);
}

// Without the input library the output library is closed again, the task ends uninitialised
// and nothing is reported.
TEST_F(ServiceTask, MissingInputLibraryEndsTheTaskUninitialised)
{
    vyra::test::TempDir only;
    const std::string cp = std::string("cp '") + HALAO_LIBRARY + "' '" + only.path() + "/'";
    ASSERT_EQ(std::system(cp.c_str()), 0);
    Start(only.path());
    entry_.join();
    running_ = false;
    (void)OsMsgUnregTask(nullptr, 0, "AUDCTRL");
    EXPECT_EQ(AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL], 0u);
    void *pair[2] = {&pair, &pair};
    ASSERT_EQ(AudGetHalLibHandle(pair), 0);
    EXPECT_EQ(pair[0], nullptr);
    EXPECT_EQ(pair[1], nullptr);
    EXPECT_TRUE(audtest::LogHas("Auds", "load libvyra_audio_halai.so failed, err:"));
    EXPECT_TRUE(audtest::LogHas("Auds", "load adapt module failed"));
    // The manager got nothing before a marker posted to it now.
    AudSerMsg m = {};
    m.uwMsgID = 9;
    m.sdwParam1 = kMarker;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, &m, 0u), 0u);
    ASSERT_TRUE(tasks_[TASKIDX_AUDMCTRL]->WaitCount(1));
    std::vector<Received> got = tasks_[TASKIDX_AUDMCTRL]->Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.sdwParam1, kMarker);
}

// Terminal sleep: the microphone array first, 100 ms later the message itself; a repeated
// state sends nothing.
TEST_F(ServiceTask, TerminalSleep)
{
    StartReady();
    ASSERT_EQ(Post(TASKIDX_AUDMCTRL, AUD_MSG_TERMINAL_SLEEP, 2), 0u);
    const std::vector<Seen> got = Drain();
    EXPECT_EQ(got, (std::vector<Seen>{{TASKIDX_AUDAI, 1222, 1, 0, 0, 0}, {TASKIDX_AUDAI, 1005, 2, 0, 0, 0},
                                      {TASKIDX_AUDAO, 1005, 2, 0, 0, 0}}));
    EXPECT_EQ(AudsGetCtrlTaskInfo()->sleepState, 2u);
    ASSERT_EQ(Post(TASKIDX_AUDMCTRL, AUD_MSG_TERMINAL_SLEEP, 2), 0u);
    EXPECT_TRUE(Drain().empty());
    ASSERT_EQ(Post(TASKIDX_AUDMCTRL, AUD_MSG_TERMINAL_SLEEP, 0), 0u);
    EXPECT_EQ(Drain(), (std::vector<Seen>{{TASKIDX_AUDAI, 1222, 0, 0, 0, 0}, {TASKIDX_AUDAI, 1005, 0, 0, 0, 0},
                                          {TASKIDX_AUDAO, 1005, 0, 0, 0, 0}}));
}

// A task waiting for an AUDCTRL that never became initialised waits on, and says so at once and
// then once every 10 s, through the engine's sleeper.
struct WaitSleeper {
    std::mutex mu;
    std::condition_variable cv;
    uint32_t sleeps = 0;
};
WaitSleeper g_wait;

void WaitSleep(void *, uint32_t ms)
{
    EXPECT_EQ(ms, 10000u);
    std::unique_lock<std::mutex> lock(g_wait.mu);
    ++g_wait.sleeps;
    g_wait.cv.notify_all();
    if (g_wait.sleeps >= 3u) {
        g_wait.cv.wait(lock, [] { return false; }); // the wait never ends
    }
}

TEST_F(ServiceTask, WaitingTasksWaitOnWithARateLimitedLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [this] {
            vyra::test::TempDir only;
            const std::string cp = std::string("cp '") + HALAO_LIBRARY + "' '" + only.path() + "/'";
            EXPECT_EQ(std::system(cp.c_str()), 0);
            Start(only.path());
            entry_.join();
            running_ = false;
            static const AudClockOps kOps = {nullptr, WaitSleep, nullptr};
            AudClockSetSeam(&kOps);
            std::thread([] { AudWaitForCtrlTskInitOk("AUDAI"); }).detach();
            std::unique_lock<std::mutex> lock(g_wait.mu);
            EXPECT_TRUE(g_wait.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_wait.sleeps >= 3u; }));
            size_t lines = 0;
            for (const audtest::LogLine &l : audtest::LogLines()) {
                lines += l.text.find("[AudWaitForCtrlTskInitOk][AUDAI] Wait For Ctrl Tsk Init Ok") != std::string::npos;
            }
            EXPECT_EQ(lines, 3u);
            EXPECT_FALSE(audtest::LogHas("Auds", "ready Go!"));
            lock.unlock();
            vyra::test::EndFreshProcess();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// Waits (for the event, with a generous bound) until a wakeable sleep has begun since base.
bool OneSleepBegunAfter(uint32_t base)
{
    for (int i = 0; i < 20000 && AudClockWakeableSleeps() == base; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return AudClockWakeableSleeps() == base + 1u;
}

// The process runs on through five periods of the old 100 ms poll, on the test's own sleeps.
void RunThroughFiveOldPolls()
{
    for (int i = 0; i < 5; ++i) {
        AudClockSleepMs(100u);
    }
}

// A task waiting for AUDCTRL does not poll: it sleeps once, through whatever else the process
// does meanwhile (here five 100 ms sleeps of the test's own, the old poll's period), and AUDCTRL's
// start-up ends the sleep.
TEST_F(ServiceTask, WaitingTasksSleepUntilCtrlIsReady)
{
    const uint32_t base = AudClockWakeableSleeps();
    std::atomic<bool> gone{false};
    std::thread waiter([&gone] {
        AudWaitForCtrlTskInitOk("AUDAI");
        gone = true;
    });
    ASSERT_TRUE(OneSleepBegunAfter(base));
    RunThroughFiveOldPolls();
    EXPECT_EQ(AudClockWakeableSleeps(), base + 1u);
    EXPECT_FALSE(gone.load());
    StartReady();
    waiter.join();
    EXPECT_TRUE(gone.load());
    EXPECT_TRUE(audtest::LogHas("Auds", "[AudWaitForCtrlTskInitOk][AUDAI] ready Go!"));
}

// AUDCTRL waiting for its tasks does not poll either: it says so once, sleeps through five 100 ms
// sleeps of the test's own, and the tasks' announcements end the sleep.
TEST_F(ServiceTask, CtrlSleepsUntilItsTasksAnnounceTheirStart)
{
    Start(DirOf(HALAI_LIBRARY));
    AudWaitForCtrlTskInitOk("AUDAI");
    const std::string first =
        "[AudCtrlWaitOthTskInitOk]Ctrl Wait Oth Task[" + std::to_string(TASKIDX_AUDAI) + "] Ready. cnt[";
    ASSERT_TRUE(audtest::WaitLogHas("Auds", first + "0]"));
    RunThroughFiveOldPolls();
    EXPECT_FALSE(audtest::LogHas("Auds", first + "1]"));
    AudsAnnounceTaskInit(TASKIDX_AUDAI);
    AudsAnnounceTaskInit(TASKIDX_AUDAO);
    ASSERT_TRUE(tasks_[TASKIDX_AUDMCTRL]->WaitCount(1));
    std::vector<Received> got = tasks_[TASKIDX_AUDMCTRL]->Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, AUDS_MSG_SLAVE_INIT_OK);
    EXPECT_FALSE(audtest::LogHas("Auds", first + "1]"));
}

extern "C" uint8_t IAEWaitForReady(void);

// An API caller waiting for the engine sleeps once, and the engine's readiness ends the sleep.
TEST(EngineReadyWait, ApiCallersSleepUntilTheEngineIsReady)
{
    AudmSetEngineReady(0u);
    const uint32_t base = AudClockWakeableSleeps();
    std::atomic<int> result{-1};
    // A caller that asks again after each bounded wait, as the service does.
    std::thread caller([&result] {
        while (IAEWaitForReady() == 0u) {
        }
        result = 1;
    });
    ASSERT_TRUE(OneSleepBegunAfter(base));
    RunThroughFiveOldPolls();
    // One sleep (two if a busy machine let the bound pass): a 50 ms poll would have woken ten times.
    EXPECT_LE(AudClockWakeableSleeps(), base + 2u);
    AudmSetEngineReady(1u);
    caller.join();
    EXPECT_EQ(result.load(), 1);
    AudmSetEngineReady(0u);
}

// A local CPU without the slave control role stops start-up: the line once a second, for ever,
// through the engine's sleeper.
void NoSlaveRoleChild()
{
    audtest::UseRetrySleeper();
    AudmXmlLoaderCfg()->cpuCfg[0].slavectrl = 0;
    std::thread([] { (void)AudCtrlTaskEntry(nullptr); }).detach();
    std::vector<uint32_t> sleeps;
    size_t lines = 0;
    EXPECT_TRUE(audtest::WaitThreeRounds(sleeps, lines, "[AudCtrlTaskEntry]Aud Init Ctrl Failed! ret[0x1]"));
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000, 1000, 1000}));
    EXPECT_EQ(lines, 3u);
    EXPECT_TRUE(audtest::LogHas("Auds", "Invalid Cpu Info, slaveCtrl[0]."));
    EXPECT_EQ(AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL], 0u);
    vyra::test::EndFreshProcess();
}

TEST_F(ServiceTask, NoSlaveRoleRetriesOnceASecondForEver)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(NoSlaveRoleChild(), ::testing::ExitedWithCode(0), "");
}

// Task affinity: without the XML's switch nothing is bound; with it the calling thread is bound
// to the task's core (as root and as an unprivileged user alike: a thread may narrow its own set).
[[noreturn]] void BindAs(uid_t uid)
{
    // The suite's folder was made as root and read at set-up; a child that gave up root could
    // no longer remove it, and _Exit runs no exit handler.
    vyra::test::RemoveOwnTempDirs();
    if (uid != geteuid() && setuid(uid) != 0) {
        std::_Exit(3);
    }
    int code = 0;
    std::thread t([&code] {
        if (AudSetTaskCpuAffinity(TASKIDX_AUDAI) != 0u) {
            code = 4;
            return;
        }
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) != 0 || CPU_COUNT(&set) != 1 || !CPU_ISSET(0, &set)) {
            code = 5;
        }
    });
    t.join();
    std::_Exit(code);
}

TEST_F(ServiceTask, TaskAffinity)
{
    AudmXmlCfg *x = AudmXmlLoaderCfg();
    const int32_t saved = x->bindCore;
    const int32_t savedCore = x->taskAffinity[TASKIDX_AUDAI];
    struct Restore {
        AudmXmlCfg *x;
        int32_t bind, core;
        ~Restore()
        {
            x->bindCore = bind;
            x->taskAffinity[TASKIDX_AUDAI] = core;
        }
    } restore{x, saved, savedCore};
    x->bindCore = 0;
    EXPECT_EQ(AudSetTaskCpuAffinity(TASKIDX_AUDAI), 0u);
    x->bindCore = 1;
    x->taskAffinity[TASKIDX_AUDAI] = 256;
    EXPECT_EQ(AudSetTaskCpuAffinity(TASKIDX_AUDAI), 1u);
    x->taskAffinity[TASKIDX_AUDAI] = 0;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uid_t uid : {static_cast<uid_t>(0), static_cast<uid_t>(65534)}) {
        SCOPED_TRACE(uid);
        if (uid == 0 && geteuid() != 0) {
            continue;
        }
        EXPECT_EXIT(BindAs(uid), ::testing::ExitedWithCode(0), "");
    }
}

// Both halves of the engine's control on one bus: AUDCTRL's start report brings it the CPU
// configuration from AUDMCTRL, its configuration report starts the engine.
struct StartedEvent {
    std::mutex mu;
    std::condition_variable cv;
    int started = 0;
};
StartedEvent g_started;

void OnEngineEvent(const IAEEvent *ev, void *)
{
    if (ev->type == AUDM_EVENT_TYPE_NOTIFY && ev->subType == AUDM_NOTIFY_ENGINE_STARTED) {
        std::lock_guard<std::mutex> lock(g_started.mu);
        ++g_started.started;
        g_started.cv.notify_all();
    }
}

const char kAloneXml[] = R"(<audiocfg>
  <device><terminaltype>3</terminaltype><localcpu>0x7</localcpu><mastercpu>0x7</mastercpu>
    <codeccpu>0x7</codeccpu><cpu>1</cpu><slavenum>1</slavenum></device>
  <cpu0 id="0x7"><masterctrl>1</masterctrl><slavectrl>1</slavectrl></cpu0>
</audiocfg>)";

TEST(EngineStart, ManagerAndServiceTaskMakeTheEngineReady)
{
    vyra::test::TempDir dir;
    ASSERT_EQ(mkdir((dir / "audio").c_str(), 0755), 0);
    ASSERT_TRUE(vyra::test::WriteBytes(dir / "audio/vyraui_audiocfg.xml", kAloneXml, sizeof(kAloneXml) - 1u));
    ASSERT_EQ(AudmReadXml((dir.path() + "/").c_str()), 0);
    // No other task runs on this CPU (a second read keeps the flags an earlier file set).
    AudmCpuCfg &cpu = AudmXmlLoaderCfg()->cpuCfg[0];
    cpu.ai = cpu.ao = cpu.xpu = cpu.dec = cpu.am = cpu.maec = cpu.sdlocn = 0;
    AudLoopTimerSetSeam(NoTimer, nullptr);
    ASSERT_EQ(IAESubscribe(OnEngineEvent, nullptr), 0);
    AudmSetEngineReady(0u);
    AudCtrlSetHalLibDir(DirOf(HALAI_LIBRARY).c_str());
    ASSERT_EQ(OsMsgRegTask("AUDMCTRL", 1024, AudmCtrlMsgHandler), 0u);
    ASSERT_EQ(OsMsgRegTask("AUDCTRL", 1024, AudCtrlMsgHandler), 0u);
    std::thread manager([] { (void)AudmCtrlTaskEntry(nullptr); });
    std::thread service([] { (void)AudCtrlTaskEntry(nullptr); });
    {
        std::unique_lock<std::mutex> lock(g_started.mu);
        EXPECT_TRUE(g_started.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_started.started > 0; }));
        EXPECT_EQ(g_started.started, 1);
    }
    // The started event comes first; the ready flag is set once the terminal type is on its way.
    EXPECT_TRUE(vyra::test::WaitFor([] { return AudmGetEngineReady() == 1u; }, 60000));
    AudmCpuResEntry res = {};
    ASSERT_EQ(AudmGetCpuResEntry(7, &res), 1u);
    EXPECT_EQ(res.started, 1u);
    EXPECT_EQ(res.configured, 1u);
    (void)OsMsgUnregTask(nullptr, 0, "AUDCTRL");
    service.join();
    (void)OsMsgUnregTask(nullptr, 0, "AUDMCTRL");
    manager.join();
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL] = 0u;
    EXPECT_EQ(AudmGetEngineReady(), 0u);
    (void)IAESubscribe(nullptr, nullptr);
    AudCtrlSetHalLibDir(nullptr);
    AudLoopTimerSetSeam(nullptr, nullptr);
}

TEST(ServiceAccessors, FrameSampleNumbers)
{
    // The handler: null, and a sender outside the audio tasks refused before anything is read.
    EXPECT_EQ(AudCtrlMsgHandler(nullptr), 1);
    TagMsgBlock h = {};
    AudSerMsg m = {TASKIDX_AUDMCTRL, 1001, 0, 0, 0, 0u};
    AudSerPlaceMsg(&m, &h, AUD_MSG_TYPE_POSTED, false);
    ASSERT_TRUE(AudSerCopyName(h.sendProcName, "OTHERPROC"));
    ASSERT_TRUE(AudSerCopyName(h.sendTaskName, "AUDMCTRL"));
    h.uid = 77u;
    audtest::ClearLog();
    EXPECT_NE(AudCtrlMsgHandler(&h), 0);
    EXPECT_TRUE(audtest::LogHas("Auds", "[AudCtrlMsgHandler]Permission deny! check uid[77] failed for msgid[1001] sender[OTHERPROC AUDMCTRL]"));
    EXPECT_EQ(AudsGetTaskInfo()->quitAck[TASKIDX_AUDCTRL], 0u);
    EXPECT_EQ(AudGetFrameSampleNum(5, 0), 384u);
    EXPECT_EQ(AudGetFrameSampleNum(1, 1), 160u);
    EXPECT_EQ(AudGetFrameSampleNum(7, 2), 0u);
    EXPECT_EQ(AudGetFrameSampleNum(8, 0), 0u);
    EXPECT_EQ(AudGetFrameSampleNum(0, 3), 0u);
    EXPECT_EQ(AudGetHalLibHandle(nullptr), -1);
    EXPECT_EQ(AudSetHalLibHandle(nullptr), -1);
    EXPECT_EQ(AudSetTaskCpuAffinity(35), 1u);
    EXPECT_EQ(AudsSetTraceOn(3, 1), 978945u);
    EXPECT_EQ(AudsSetTraceOn(0, 2), 978945u);
    EXPECT_EQ(AudsSetTraceOn(2, 1), 0u);
    EXPECT_EQ(AudSerQuitTaskMsgLoop(34), 0u);
    EXPECT_EQ(AudSerQuitTaskMsgLoop(35), 1u);
}

}  // namespace
