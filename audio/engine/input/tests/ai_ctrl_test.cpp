// The input task's control handlers, port events, device-monitor events and level reports, each
// as a table: messages go through the task's control dispatch on the test thread (standing for
// AUDAI's own), HAL commands reach a recording test HAL opened by name, events come back through
// the engine's event callback and messages to other tasks reach recording tasks on the real bus.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_ai_internal.h"
#include "auds_aitask.h"
#include "auds_apa.h"
#include "auds_ao_internal.h"
#include "auds_ao_proc.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"
#include "vyra_audio_common.h"
#include "vyra_audio_monitor.h"
#include "vyra_test_paths.h"
#include "xml_env.h"

using audtest::RecordingTask;

namespace {

struct Events {
    std::mutex mu;
    std::vector<IAEEvent> list;
    std::vector<std::string> texts;
    static void Cb(const IAEEvent *ev, void *ctx)
    {
        auto *self = static_cast<Events *>(ctx);
        std::lock_guard<std::mutex> lock(self->mu);
        self->list.push_back(*ev);
        self->texts.emplace_back(ev->data != nullptr ? std::string(static_cast<const char *>(ev->data), ev->dataLen)
                                                     : std::string());
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu);
        list.clear();
        texts.clear();
    }
};

// The capacity records the handlers look equipments and ports up in: added before the first
// lookup builds the equipment map, and again after a configuration read emptied them.
void AddCapacities()
{
    if (AudmGetInDevCapByPortId(301u) != nullptr) {
        return;
    }
    AudmDevCapsClear();
    struct Cap {
        uint32_t adapt, portId, subDev, equip, levelStep, enableCtrl;
        const char *name;
    };
    const Cap caps[] = {
        {24, 301, 5, 24, 0, 1, "USB MIC"}, {37, 302, 6, 41, 1, 1, "MIC ARRAY"}, {58, 303, 7, 75, 0, 0, "SHARE"},
        {54, 304, 8, 67, 0, 0, "TYPEC2"},  {45, 305, 9, 50, 0, 0, "HDMI1"},     {36, 306, 10, 40, 0, 1, "ARRAY1"},
        {32, 307, 11, 32, 0, 0, "RCA"},    {68, 308, 12, 100, 0, 0, "AUX"},    {46, 309, 13, 52, 0, 0, "HDMI2"},
    };
    for (const Cap &c : caps) {
        AudmDevCapacity e;
        std::memset(&e, 0, sizeof(e));
        e.adaptId = c.adapt;
        e.portId = c.portId;
        e.gainCtrl = c.levelStep;
        e.enableCtrl = c.enableCtrl;
        e.subDevNum = 1u;
        e.subDevs[0].subDev = c.subDev;
        e.subDevs[0].equipId = c.equip;
        std::strncpy(e.devName, c.name, sizeof(e.devName) - 1u);
        ASSERT_NE(AudmAddInDeviceCapacity(&e), 0u);
    }
}

class AiCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddCapacities();
        ASSERT_EQ(AudsInitSysQue(), 0u);
        lib_ = dlopen(AI_TEST_HAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        reset_ = reinterpret_cast<void (*)(void)>(dlsym(lib_, "TestHalReset"));
        count_ = reinterpret_cast<uint32_t (*)(void)>(dlsym(lib_, "TestHalCmdCount"));
        at_ = reinterpret_cast<uint32_t (*)(uint32_t, uint32_t *, uint32_t *)>(dlsym(lib_, "TestHalCmdAt"));
        void *pair[2] = {lib_, nullptr};
        ASSERT_EQ(AudSetHalLibHandle(pair), 0);
        AudAiResetForTest();
        ASSERT_EQ(AudAiBindHal(), 0);
        reset_();
        for (RecordingTask *t : {&mctrl_, &am_, &ctrl_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        (void)IAESubscribe(&Events::Cb, &events_);
        audtest::ClearLog();
    }
    void TearDown() override
    {
        (void)IAESubscribe(nullptr, nullptr);
        AudAiResetForTest();
        void *none[2] = {nullptr, nullptr};
        (void)AudSetHalLibHandle(none);
        if (lib_ != nullptr) {
            dlclose(lib_);
        }
    }
    static void Msg(uint16_t id, intptr_t p1, int32_t p2)
    {
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDCTRL;
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        AudAIProCtrlTaskMsg(&m);
    }
    static void Data(uint16_t id, void *data, int32_t length)
    {
        Msg(id, reinterpret_cast<intptr_t>(data), length);
    }
    std::vector<std::pair<uint32_t, uint32_t>> Cmds()
    {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (uint32_t i = 0; i < count_(); ++i) {
            uint32_t c = 0, w = 0;
            (void)at_(i, &c, &w);
            v.emplace_back(c, w);
        }
        return v;
    }
    static int32_t Gain(uint32_t e)
    {
        int32_t g = 0;
        (void)AudAiDbgGetEquip(e, nullptr, &g, nullptr, nullptr);
        return g;
    }
    static int32_t User(uint32_t e)
    {
        int32_t g = 0;
        (void)AudAiDbgGetEquip(e, &g, nullptr, nullptr, nullptr);
        return g;
    }
    // The manager's messages other than log lines, until n came.
    std::vector<AudSerMsg> Manager(size_t n)
    {
        std::vector<AudSerMsg> out;
        while (out.size() < n && mctrl_.WaitCount(1)) {
            for (const audtest::Received &r : mctrl_.Take()) {
                if (r.msg.uwMsgID != AUDS_MSG_SLAVE_LOG) {
                    out.push_back(r.msg);
                }
            }
        }
        return out;
    }

    void *lib_ = nullptr;
    void (*reset_)(void) = nullptr;
    uint32_t (*count_)(void) = nullptr;
    uint32_t (*at_)(uint32_t, uint32_t *, uint32_t *) = nullptr;
    RecordingTask mctrl_{"AUDMCTRL", 1024};
    RecordingTask am_{"AUDAM", 1024};
    RecordingTask ctrl_{"AUDCTRL", 1024};
    Events events_;
};

int32_t Q13(float db)
{
    return AudioGetGainValQ13(db);
}

TEST_F(AiCtrl, GainHandlersClampAndApplyTheLevelStep)
{
    struct Step {
        uint16_t id;
        intptr_t p1;
        int32_t p2;
        uint32_t equip;
        int32_t user;
        int32_t gainVal;
    };
    const Step steps[] = {
        {1202, 5, 20, 24, 12, Q13(12)},          // held at +12 dB
        {1202, 5, -30, 24, -12, Q13(-12)},
        {1202, 6, 20, 41, 12, Q13(6 + 12)},      // level step 1: 12 applied over the array's +6
        {1026, 3, 0, 41, 12, Q13(6 + 36)},       // step 3: 36 dB applied
        {1026, 0, 0, 41, 12, Q13(6 + 36)},       // refused
        {1026, 4, 0, 41, 12, Q13(6 + 36)},       // refused
        {1202, 6, 4, 41, 4, Q13(6 + 12)},        // 4 x 3
        {1013, 7, 200, 7, 12, Q13(12)},          // bounded like the others
        {1013, 180, 5, 7, 12, Q13(12)},          // index beyond: nothing
        {1289, 22, 0, 30, 15, Q13(15)},          // soft microphone 0..15
        {2008, 0, 0, 40, 6, Q13(6 + 6)},         // array microphone type
        {2008, 2, 0, 40, 6, Q13(6 + 6)},         // refused
    };
    for (const Step &s : steps) {
        Msg(s.id, s.p1, s.p2);
        EXPECT_EQ(User(s.equip), s.user) << s.id << " " << s.p1 << " " << s.p2;
        EXPECT_EQ(Gain(s.equip), s.gainVal) << s.id << " " << s.p1 << " " << s.p2;
    }
    // The gain rule saturates instead of overflowing for a value no handler lets through.
    EXPECT_EQ(AudioGetGainValQ13(200.0f), INT32_MAX);
    EXPECT_TRUE(audtest::LogHas("Auds", "Set Audio In Level Gain error , LevelGain[4]"));
}

TEST_F(AiCtrl, SwitchesMutesAndTheMirraGains)
{
    uint32_t mute = 0;
    for (uint32_t portId : {303u, 304u}) {  // SHARE and TYPEC2 keep their mute byte
        Msg(1270, portId, 1);
    }
    (void)AudAiDbgGetPortFlags(58u, nullptr, nullptr, &mute);
    EXPECT_EQ(mute, 0u);
    (void)AudAiDbgGetPortFlags(54u, nullptr, nullptr, &mute);
    EXPECT_EQ(mute, 0u);
    Msg(1270, 305, 1);
    (void)AudAiDbgGetPortFlags(45u, nullptr, nullptr, &mute);
    EXPECT_EQ(mute, 1u);
    uint32_t key = 0;
    Msg(1264, 3, 0);
    (void)AudAiDbgGetPortFlags(3u, nullptr, &key, nullptr);
    EXPECT_EQ(key, 0u);
    uint32_t enable = 1;
    Msg(1266, 5, 0);
    (void)AudAiDbgGetEquip(24u, nullptr, nullptr, &enable, nullptr);
    EXPECT_EQ(enable, 0u);
    // Mirra: a version byte of 0x18 changes nothing, 0x19 sets the adaptive gains.
    const int32_t before = Gain(40u);
    uint8_t mirra[11] = {225, 0, 219, 0, 215, 0, 0x18, 1, 2, 3, 0};
    Data(1230, mirra, 11);
    EXPECT_EQ(Gain(40u), before);
    mirra[6] = 0x19;
    Data(1230, mirra, 11);
    EXPECT_EQ(Gain(40u), Q13(6 + 5));  // (225 - 215) x 0.5 dB over the default +6
    EXPECT_EQ(Gain(41u), Q13(6 + 2));
    EXPECT_EQ(Gain(42u), Q13(6 + 0));
    Data(1230, mirra, 10);
    EXPECT_TRUE(audtest::LogHas("Auds", "receive gain and version is not equal:10"));
}

TEST_F(AiCtrl, MicrophoneArrayLinkAndVersionTexts)
{
    struct Ver {
        uint32_t mic, words[3], len;
        uint8_t bytes[4];
    } ver = {0, {0, 0, 0}, 4, {0x23, 0x05, 0x17, 0x2a}};
    Data(2832, &ver, sizeof(ver));
    uint16_t link[4] = {0x0101, 1, 0, 0};
    events_.Clear();
    Data(2831, link, sizeof(link));
    EXPECT_STREQ(AudAiDbgGetMaVersion(0), "Tessel Corvalnk Release 1.1.2.a 2023.05.17");
    EXPECT_STREQ(AudAiDbgGetMaVersion(1), "");
    ver.bytes[0] = 0x10;
    Data(2832, &ver, sizeof(ver));
    Data(2831, link, sizeof(link));
    EXPECT_STREQ(AudAiDbgGetMaVersion(0), "Brisa Corvalnk Release 1.1.2.a 2010.05.17");
    ver.mic = 3;
    Data(2832, &ver, sizeof(ver));
    EXPECT_TRUE(audtest::LogHas("Auds", "AudAIProMAVersion enMicId error, enMicId[3]"));
    const AudAiInputInfo *t = AudAiGetInputInfoTable();
    EXPECT_EQ(t[36].bUsed.load(), 1u);
    EXPECT_EQ(t[39].bUsed.load(), 0u);
    bool hal14 = false;
    for (const auto &c : Cmds()) {
        hal14 = hal14 || (c.first == 14u && c.second == 0x00010101u);
    }
    EXPECT_TRUE(hal14);
    std::lock_guard<std::mutex> lock(events_.mu);
    std::vector<uint32_t> args;
    for (const IAEEvent &e : events_.list) {
        args.push_back(e.arg1);
    }
    // The link of array 1 once, then both version texts.
    EXPECT_EQ(args, (std::vector<uint32_t>{1539u, 1538u, 1538u, 1538u, 1538u}));
    EXPECT_EQ(events_.texts[1], "Tessel Corvalnk Release 1.1.2.a 2023.05.17");
}

TEST_F(AiCtrl, HalCommandsOfTheHandlers)
{
    struct Case {
        uint16_t id;
        intptr_t p1;
        int32_t p2;
        uint32_t cmd;   // the HAL command expected, 0xFF none
        uint32_t word;  // its first word
    };
    const Case cases[] = {
        {1005, 1, 0, 5, 1},  {2056, 1, 0, 6, 1},     {1217, 1, 0, 33, 1}, {1011, 3, 0, 0xFF, 0},
        {1011, 5, 2, 0xFF, 0}, {1011, 5, 1, 38, 1},   {1011, 5, 0, 38, 0}, {2868, 7, 0, 34, 7},
        {1004, 25, 0, 0xFF, 0},
    };
    for (const Case &c : cases) {
        reset_();
        Msg(c.id, c.p1, c.p2);
        std::vector<std::pair<uint32_t, uint32_t>> cmds = Cmds();
        if (c.cmd == 0xFF) {
            EXPECT_TRUE(cmds.empty()) << c.id;
        } else {
            ASSERT_EQ(cmds.size(), 1u) << c.id;
            EXPECT_EQ(cmds[0].first, c.cmd) << c.id;
            EXPECT_EQ(cmds[0].second, c.word) << c.id;
        }
    }
    // The terminal type: CPU information, the configuration folder, MIC1 reported plugged.
    reset_();
    Msg(1004, 3, 0);
    std::vector<std::pair<uint32_t, uint32_t>> cmds = Cmds();
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].first, 2u);
    EXPECT_EQ(cmds[1].first, 3u);
}

TEST_F(AiCtrl, LineInRoutingFollowsTheLineInType)
{
    const AudAiInputInfo *t = AudAiGetInputInfoTable();
    struct Step {
        uint16_t id;
        intptr_t p1;
        uint32_t toAm, toAo;
    };
    const Step steps[] = {
        {2003, 1, 1, 0}, {2002, 1, 1, 1}, {1271, 1, 0, 0}, {2003, 1, 0, 0}, {1271, 0, 1, 1},
    };
    for (const Step &s : steps) {
        Msg(s.id, s.p1, 0);
        for (uint32_t p : {32u, 35u}) {
            EXPECT_EQ(t[p].toAm.load(), s.toAm) << s.id << " port " << p;
            EXPECT_EQ(t[p].toAo.load(), s.toAo) << s.id << " port " << p;
        }
    }
    EXPECT_EQ(AudAiIsLineInToRemoteWithout3A(), 1u);
    Msg(1217, 1, 0);
    EXPECT_EQ(AudAiIsLineInToRemoteWithout3A(), 0u);
}

TEST_F(AiCtrl, UsbMicrophonesAreOneDeviceOnPort24)
{
    AudNotifyUsbMicInsert(26u, 0u, 1u);  // USB3 while USB1 is absent
    std::vector<AudSerMsg> got = Manager(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].uwMsgID, 11u);       // the input device event of port 24's device
    EXPECT_EQ(got[0].sdwParam1, 301);
    EXPECT_EQ(got[1].uwMsgID, 1242u);
    EXPECT_EQ(got[1].sdwParam1, 26);
    EXPECT_EQ(got[1].sdwParam2, 1);
    AudmDevCapacity cap;
    ASSERT_EQ(AudmCopyInDevCapByPortId(301u, &cap), 1u);
    EXPECT_EQ(cap.plugged, 1u);
    AudNotifyUsbMicInsert(26u, 0u, 0u);
    got = Manager(2);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(AudmCopyInDevCapByPortId(301u, &cap), 1u);
    EXPECT_EQ(cap.plugged, 0u);
    // The soft microphone is not the manager's business.
    audtest::ClearLog();
    AudNotifyUsbMicInsert(30u, 0u, 1u);
    EXPECT_TRUE(audtest::LogHas("Auds", "InputPortChanges portid[AUDIO_INPORT:30] event[1]"));
    AudSetUsbMicCardId(25u, 3u);
    got = Manager(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].uwMsgID, 1243u);
    EXPECT_EQ(got[0].sdwParam2, 3);
}

TEST_F(AiCtrl, DeviceMonitorRecords)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    auto fill = [mgr](uint32_t q) {
        uint32_t err = 0;
        AcmQueNode *n = AcmQueGet(mgr, 399u, &err, __FILE__, __LINE__);
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(AcmQuePost(mgr, n, q), 0u);
    };
    struct Case {
        uint32_t eventType, portType, direct, insert;
        uint32_t queue;   // a queue filled before
        bool cleared;
        const char *line;
    };
    const Case cases[] = {
        {0, 2, 1, 0, 274, true, "Ai ajb removed."},      // HDMI1 went away
        {0, 2, 2, 0, 274, false, nullptr},               // output only: nothing
        {0, 7, 3, 1, 329, true, "Ai ajb removed."},      // TYPE_C
        {0, 1, 1, 0, 270, true, "AiProcMonitEventMsg"},  // TRS1, no input-side buffer
        {0, 9, 1, 0, 240, false, "AiProcMonitEventMsg"}, // no port of that type
        {1, 8, 1, 1, 328, false, "48K Sample Rate Not Need SRC!"},
    };
    for (const Case &c : cases) {
        audtest::ClearLog();
        (void)AcmQueClear(mgr, c.queue, __FILE__, __LINE__);
        fill(c.queue);
        AudMonitEventInfo ev;
        std::memset(&ev, 0, sizeof(ev));
        ev.eventType = c.eventType;
        ev.portType = c.portType;
        ev.direct = c.direct;
        ev.insert = static_cast<uint8_t>(c.insert);
        ev.pcmConfig.rate = 48000u;
        Data(1244, &ev, sizeof(ev));
        uint32_t err = 0;
        EXPECT_EQ(AcmQueGetNodeNum(mgr, c.queue, &err), c.cleared ? 0u : 1u) << c.portType << " " << c.direct;
        if (c.line != nullptr) {
            EXPECT_TRUE(audtest::LogHas("Auds", c.line)) << c.line;
        }
        (void)AcmQueClear(mgr, c.queue, __FILE__, __LINE__);
    }
    // UAC connected: its port in use and towards the output, both channels inserted.
    AudMonitEventInfo ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.portType = 8u;
    ev.direct = 1u;
    ev.insert = 1u;
    Data(1244, &ev, sizeof(ev));
    const AudAiInputInfo *t = AudAiGetInputInfoTable();
    EXPECT_EQ(t[52].bUsed.load(), 1u);
    EXPECT_EQ(t[52].toAo.load(), 1u);
    uint32_t ins = 0;
    (void)AudAiDbgGetEquip(64u, nullptr, nullptr, nullptr, &ins);
    EXPECT_EQ(ins, 1u);
    Data(1244, &ev, 12);  // the wrong size is no record
    EXPECT_TRUE(audtest::LogHas("Auds", "Received NULL rcvData in AudAIProcMonitEventMsg"));
}

TEST_F(AiCtrl, MicrophoneEqAdjustmentRaisesTwoDecibelsOnce)
{
    vyra::test::TempDir dir;
    ASSERT_EQ(audtest::ReadXmlText(dir, R"(<audiocfg><eqparam><item eqIndex="MCSEPARAM" freqArray="1000,2000,4000"
        gainArray="1,3,5"/></eqparam></audiocfg>)"),
              0);
    AiAdaptCallbackTable table = {};
    auto get = reinterpret_cast<uint32_t (*)(AiAdaptCallbackTable *)>(dlsym(lib_, "TestHalTable"));
    ASSERT_NE(get, nullptr);
    (void)get(&table);
    ASSERT_NE(table.reserved17, nullptr);
    table.reserved17();  // as the HAL calls it
    table.reserved17();
    AudAiMicEqAdjust();
    AudmEqGainMap map = {};
    AudmEqGetGainMapByStr("MCSEPARAM", &map);
    ASSERT_EQ(map.bandCount, 3);
    EXPECT_FLOAT_EQ(map.gains[0], 1.0f);
    EXPECT_FLOAT_EQ(map.gains[1], 5.0f);
    EXPECT_FLOAT_EQ(map.gains[2], 5.0f);
}

TEST_F(AiCtrl, ReportsFollowTheirWindowsAndNothingWhileAsleep)
{
    // Asleep: no report at all.
    Msg(1005, 1, 0);
    Msg(1023, 0, 0);
    Msg(1005, 0, 0);
    Msg(1218, 1, 0);
    // A channel at -40 dB counts with its display level (3 bars); an unused one (-61 dB) as 0.
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;
    ASSERT_EQ(AIAdaptAIMapConctrl(0u, 0u, 1u), 0);
    std::vector<int16_t> frame(3u * 1536u, 3);
    AiPutFrameInfo f = {0u, 0u, 5u, 1u, 2u, frame.data(), 0u};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100);
        AudAiRunStep();
    }
    Msg(1023, 0, 0);
    // The record: 384 bytes, the level switch at word 90, the rest zero (no output plays here).
    std::vector<uint8_t> record;
    while (record.empty() && mctrl_.WaitCount(1)) {
        for (const audtest::Received &r : mctrl_.Take()) {
            if (r.msg.uwMsgID == 10u) {
                record = r.data;
            }
        }
    }
    ASSERT_EQ(record.size(), 384u);
    std::vector<int32_t> words(96);
    std::memcpy(words.data(), record.data(), 384u);
    std::vector<int32_t> expectWords(96, 0);
    expectWords[90] = 1;
    EXPECT_EQ(words, expectWords);
    std::vector<AudSerMsg> got;
    uint32_t current = 9, maximum = 9, sum = 9, slot = 9;
    ASSERT_EQ(AudAiDbgGetStat(0u, &current, &maximum, &sum, &slot), 0u);
    EXPECT_EQ(current, 3u);
    EXPECT_EQ(sum, 3u);
    ASSERT_EQ(AudAiDbgGetStat(1u, &current, &maximum, &sum, &slot), 0u);
    EXPECT_EQ(sum, 0u);
    uint32_t period = 0;
    const uint32_t epoch0 = AudAiGetStatWindowEpoch(&period);
    // The line ends with every task's own run counters.
    AudApaGetState()->frameCount = 71u;
    AudApaGetState()->apaProcessCnt = 73u;
    for (int i = 1; i < 400; ++i) {
        Msg(1023, 0, 0);
    }
    EXPECT_TRUE(audtest::LogHas("Auds", " MAEC:[71 "));
    EXPECT_TRUE(audtest::LogHas("Auds", " APA:[73 "));
    AudApaGetState()->frameCount = 0u;
    AudApaGetState()->apaProcessCnt = 0u;
    EXPECT_EQ(AudAiGetStatWindowEpoch(&period) - epoch0, 80u);
    EXPECT_EQ(period, 1u);
    ASSERT_EQ(AudAiDbgGetStat(0u, nullptr, nullptr, nullptr, &slot), 0u);
    EXPECT_EQ(slot, 0u);  // 80 windows: the history starts over
    EXPECT_TRUE(audtest::LogHas("Auds", "inVol:"));
    EXPECT_TRUE(audtest::LogHas("Auds", " AI:[5 "));
    EXPECT_EQ(AudAiGetMaxDisplayLevel(), 0u);  // 400 reports: every level back to -61 dB
    EXPECT_EQ(AudAiGetMaxDbLevel(), -61);
    got = Manager(399);
    ASSERT_EQ(got.size(), 399u);
}

TEST(AiStats, CompactHistory)
{
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> set;  // index, value
        std::string text;
    };
    const Case cases[] = {
        {{}, "0..."},
        {{{79, 3}}, "...03"},
        {{{0, 1}}, "10..."},
        {{{0, 2}, {79, 4}}, "2" + std::string(78, '0') + "4"},
        {{{3, 5}}, "00050..."},
    };
    for (const Case &c : cases) {
        uint32_t h[80] = {};
        for (const auto &kv : c.set) {
            h[kv.first] = kv.second;
        }
        char out[512];
        AudAiCompactHistory(h, out, sizeof(out));
        EXPECT_EQ(std::string(out), c.text);
    }
}

}  // namespace

namespace {

// The step on the test thread with consumer tasks on the bus: what reaches the automixer, the
// voice-processing task and the ultrasound detector.
class AiRoute : public AiCtrl {
protected:
    void SetUp() override
    {
        AiCtrl::SetUp();
        ASSERT_EQ(ultra_.RegResult(), 0u);
        ultra_.Start();
        ASSERT_EQ(maec_.RegResult(), 0u);
        maec_.Start();
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        AudsGetCtrlTaskInfo()->is3ACpu = 1u;
        AudmXmlCfg *cfg = AudmXmlLoaderCfg();
        cfg->localCpu = 7;
        cfg->cpuCfg[0].cpuId = 7;
        cfg->cpuCfg[0].maec = 1;
        cfg->cpuCfg[0].ultraSound = 1;
        g_ao.store(1000u);
        AudAiSetAoStepCounterSource([] { return g_ao.load(); });
    }
    void TearDown() override
    {
        AudAiSetAoStepCounterSource(nullptr);
        AudmXmlCfg *cfg = AudmXmlLoaderCfg();
        cfg->sclient = 0;
        cfg->cpuCfg[0] = AudmCpuCfg{};
        cfg->localCpu = 0;
        for (uint32_t q : {9u, 27u, 189u, 190u, 339u, 240u, 87u}) {
            (void)AcmQueClear(AudGetSysQueMgr(), q, __FILE__, __LINE__);
        }
        AiCtrl::TearDown();
    }
    static uint32_t Waiting(uint32_t q)
    {
        uint32_t err = 0;
        return AcmQueGetNodeNum(AudGetSysQueMgr(), q, &err);
    }
    static void Post(uint32_t q)
    {
        uint32_t err = 0;
        AcmQueNode *n = AcmQueGet(AudGetSysQueMgr(), 399u, &err, __FILE__, __LINE__);
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), n, q), 0u);
    }
    static void Put(uint32_t port, uint32_t channels, int16_t base)
    {
        std::vector<int16_t> d(3u * 1536u, 0);
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < 384u; ++i) {
                d[c * 1536u + i] = static_cast<int16_t>(base + 100 * static_cast<int16_t>(c) + static_cast<int16_t>(i));
            }
        }
        AiPutFrameInfo f = {port, 0u, 5u, channels, 2u, d.data(), 0u};
        ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100) << port;
    }
    size_t Count(RecordingTask &t, uint16_t id)
    {
        size_t n = 0;
        for (const audtest::Received &r : t.Take()) {
            n += r.msg.uwMsgID == id ? 1u : 0u;
        }
        return n;
    }
    static std::atomic<uint32_t> g_ao;
    RecordingTask ultra_{"AUDULTRASOUND", 1024};
    RecordingTask maec_{"AUDMAEC", 1024};
};
std::atomic<uint32_t> AiRoute::g_ao{0};

// With the array enhancement on the slave, its input task gets each beam's switch and gain and
// the level step, its voice processing the eight input equaliser values; without it, nothing.
TEST_F(AiRoute, SlaveSynchronisationCopiesTheBeamsAndTheEqualiser)
{
    RecordingTask slaveAi{"AUDAI", 1024};
    ASSERT_EQ(slaveAi.RegResult(), 0u);
    slaveAi.Start();
    AudmDevCapacity mic = {};
    mic.adaptId = 0u;
    mic.portId = 0xAA000011u;
    mic.subDevNum = 2u;
    mic.subDevs[0].subDev = 5u;
    mic.subDevs[0].equipId = 0u;
    mic.subDevs[1].subDev = 6u;
    mic.subDevs[1].equipId = 1u;
    AudmDelInDeviceCapacity(mic.portId);
    ASSERT_NE(AudmAddInDeviceCapacity(&mic), 0u);
    float *eq = AudApaGetInputEqGains();
    for (uint32_t k = 0; k < 8u; ++k) {
        eq[k] = static_cast<float>(k) - 3.5f;
    }
    audai::Equip(0).bEnable.store(1u);
    audai::Equip(0).userGain = 12;
    audai::Equip(1).bEnable.store(0u);
    audai::Equip(1).userGain = -6;
    for (uint8_t on : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(on));
        AudmGetApaCfg()->mcseOnSlaveSwh = on;
        (void)slaveAi.Take();
        (void)maec_.Take();
        Msg(1303, 0, 0);
        if (on == 0u) {
            // The switch off: a marker posted after the message is all that arrives.
            AudSerMsg marker = {};
            marker.uwMsgID = 4321u;
            ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDMAEC, &marker, 0u), 0u);
            ASSERT_TRUE(maec_.WaitCount(1));
            for (const audtest::Received &r : maec_.Take()) {
                EXPECT_NE(r.msg.uwMsgID, 2055u);
            }
            EXPECT_TRUE(slaveAi.Take().empty());
            continue;
        }
        ASSERT_TRUE(slaveAi.WaitCount(5));
        std::vector<std::vector<int64_t>> ai;
        for (const audtest::Received &r : slaveAi.Take()) {
            ai.push_back({r.msg.uwMsgID, r.msg.sdwParam1, r.msg.sdwParam2});
        }
        EXPECT_EQ(ai, (std::vector<std::vector<int64_t>>{{1204, 5, 1},
                                                         {1202, 5, 12},
                                                         {1204, 6, 0},
                                                         {1202, 6, -6},
                                                         {1026, static_cast<int64_t>(audai::Task().inputLevelStep), 0}}));
        ASSERT_TRUE(maec_.WaitCount(8));
        std::vector<std::vector<int64_t>> eqs;
        for (const audtest::Received &r : maec_.Take()) {
            eqs.push_back({r.msg.uwMsgID, r.msg.sdwParam1, r.msg.sdwParam2});
        }
        std::vector<std::vector<int64_t>> want;
        for (int64_t k = 0; k < 8; ++k) {
            want.push_back({2055, k, static_cast<int64_t>(static_cast<int32_t>(static_cast<float>(k) - 3.5f))});
        }
        EXPECT_EQ(eqs, want);
    }
    AudmGetApaCfg()->mcseOnSlaveSwh = 0u;
    AudmDelInDeviceCapacity(mic.portId);
}

TEST_F(AiRoute, AutomixerQueuesAndWhoDrivesTheAutomixer)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(32u, 0u, 1u), 0);
    ASSERT_EQ(AIAdaptAIMapConctrl(32u, 1u, 1u), 0);
    struct Case {
        int32_t sclient;
        int32_t mute;
        uint32_t queued;
        size_t drives;
    };
    for (Case c : {Case{0, 0, 1, 0}, Case{1, 0, 1, 1}, Case{1, 1, 0, 1}}) {
        AudmXmlLoaderCfg()->sclient = c.sclient;
        Msg(1270, 307, c.mute);  // the TRS1 device's mute byte
        uint32_t m = 9;
        (void)AudAiDbgGetPortFlags(32u, nullptr, nullptr, &m);
        ASSERT_EQ(m, static_cast<uint32_t>(c.mute));
        (void)AcmQueClear(AudGetSysQueMgr(), 27u, __FILE__, __LINE__);
        (void)am_.Take();
        Put(32u, 2u, 10);
        AudAiRunStep();
        EXPECT_EQ(Waiting(27u), c.queued) << c.sclient << " " << c.mute;
        if (c.drives != 0u) {
            ASSERT_TRUE(am_.WaitCount(1));
        }
        // Without one, nothing came meanwhile: the send is synchronous with the step.
        EXPECT_EQ(Count(am_, 2829u), c.drives) << c.sclient;
    }
}

TEST_F(AiRoute, VoiceProcessingWaitsForTheOutputTaskAndClearsUntouchedPlanes)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    // Every node of the pool carries old data first.
    std::vector<AcmQueNode *> taken;
    uint32_t err = 0;
    while (AcmQueNode *n = AcmQueGet(mgr, 401u, &err, __FILE__, __LINE__)) {
        std::memset(AcmQueNodePayload(n), 0x55, 92160u);
        taken.push_back(n);
    }
    for (AcmQueNode *n : taken) {
        (void)AcmQueReturn(mgr, n, __FILE__, __LINE__);
    }
    struct Step {
        uint32_t ao;
        uint32_t sent;     // nodes in Q_MIC_MAEC_IN_F after the step
        bool flushed;      // reference queues emptied
    };
    const Step steps[] = {{3, 0, true}, {3, 0, true}, {3, 0, false}, {12, 1, false}, {12, 2, false}};
    for (const Step &s : steps) {
        g_ao.store(s.ao);
        Post(189u);
        Post(190u);
        AudAiRunStep();
        EXPECT_EQ(Waiting(9u), s.sent) << s.ao;
        EXPECT_EQ(Waiting(189u) == 0u, s.flushed) << s.ao;
        (void)AcmQueClear(mgr, 189u, __FILE__, __LINE__);
        (void)AcmQueClear(mgr, 190u, __FILE__, __LINE__);
    }
    (void)AcmQueClear(mgr, 9u, __FILE__, __LINE__);
    // The plane map: distinct ramps per port.
    struct Src {
        uint32_t port, channels;
        int16_t base;
    };
    const Src srcs[] = {{0, 1, 1000}, {24, 1, 2000}, {29, 1, 3000}, {30, 1, 4000}, {51, 1, 5000}, {32, 2, 6000},
                        {35, 2, 7000}};
    Msg(1271, 1, 0);  // the line-in is a microphone
    Msg(1217, 1, 0);  // and goes through voice processing
    for (const Src &s : srcs) {
        ASSERT_EQ(AIAdaptAIMapConctrl(s.port, 0u, 1u), 0);
        Put(s.port, s.channels, s.base);
    }
    (void)maec_.Take();
    AudAiRunStep();
    AcmQueNode *n = AcmQueGet(mgr, 9u, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    const auto *planes = static_cast<const int32_t *>(AcmQueNodePayload(n));
    auto expectPlane = [planes](uint32_t plane, int32_t base) {
        for (uint32_t i = 0; i < 384u; ++i) {
            if (planes[plane * 384u + i] != (base < 0 ? 0 : base + static_cast<int32_t>(i))) {
                ADD_FAILURE() << "plane " << plane << " sample " << i << " is " << planes[plane * 384u + i];
                return;
            }
        }
    };
    expectPlane(6, 1000);
    expectPlane(7, 1000);
    expectPlane(8, 6000);
    expectPlane(9, 6100);
    expectPlane(25, 2000);
    expectPlane(30, 3000);
    expectPlane(32, 7000);
    expectPlane(33, 7100);
    expectPlane(58, 4000);
    expectPlane(59, 5000);
    for (uint32_t p : {0u, 5u, 10u, 18u, 19u, 24u, 26u, 31u, 34u, 57u}) {
        expectPlane(p, -1);
    }
    EXPECT_EQ(n->user2, 6u);  // the step count
    (void)AcmQueReturn(mgr, n, __FILE__, __LINE__);
    ASSERT_TRUE(maec_.WaitCount(1));
    std::vector<audtest::Received> got = maec_.Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().msg.uwMsgID, 2808u);
}

// With beamforming, the beams (the microphones passed through while the engine's beamformer is
// absent) take planes 0..B-1 of the voice-processing node, doubled, their references planes
// 19.., and the switched-on microphones planes 34..57 at 5/2; the first microphones' output-matrix
// inputs carry beam (queue - 87), a beam that is not computed as silence.
TEST_F(AiRoute, BeamsReplaceTheMicrophonesOnTheWayToVoiceProcessingAndTheOutputMatrix)
{
    AudmBeamFormCfg &bf = AudmXmlLoaderCfg()->beamForm;
    bf = AudmBeamFormCfg{};
    bf.enable = 1u;
    bf.micNum = 4u;
    bf.beamOut = 2u;
    bf.beamNeedRef = 1u;
    bf.beamSendToAo = 1u;
    AudmApaCfg *apa = AudmGetApaCfg();
    apa->channelPresent[35] = 1u;  // the second microphone feeds its voice-processing plane
    struct Restore {
        AudmBeamFormCfg &bf;
        AudmApaCfg *apa;
        ~Restore()
        {
            apa->channelPresent[35] = 0u;
            bf = AudmBeamFormCfg{};
            for (uint32_t q : {87u, 88u, 89u}) {
                (void)AcmQueClear(AudGetSysQueMgr(), q, __FILE__, __LINE__);
            }
        }
    } restore{bf, apa};
    AudAiResetForTest();
    ASSERT_EQ(AudAiBindHal(), 0);
    AcmQueMgr *mgr = AudGetSysQueMgr();
    for (uint32_t q : {9u, 87u, 88u, 89u, 90u}) {
        (void)AcmQueClear(mgr, q, __FILE__, __LINE__);
    }
    for (uint32_t step = 0; step < 3u; ++step) {
        for (uint32_t m = 0; m < 4u; ++m) {
            ASSERT_EQ(AIAdaptAIMapConctrl(m, 0u, 1u), 0);
            ASSERT_EQ(AIAdaptAIMapConctrl(m, 2u, m < 3u ? 1u : 0u), 0);
            Put(m, 1u, static_cast<int16_t>(1000 * (m + 1u)));
        }
        AudAiRunStep();
    }
    uint32_t err = 0;
    AcmQueNode *n = AcmQueGet(mgr, 9u, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    const auto *planes = static_cast<const int32_t *>(AcmQueNodePayload(n));
    struct Plane {
        uint32_t index;
        int32_t base, num, den;  // base 0: silent
    };
    const Plane want[] = {{0, 1000, 2, 1}, {1, 2000, 2, 1}, {2, 0, 1, 1},  {19, 1000, 1, 1},
                          {20, 2000, 1, 1}, {21, 0, 1, 1},  {34, 0, 1, 1}, {35, 2000, 5, 2}, {36, 0, 1, 1}};
    for (const Plane &p : want) {
        for (int32_t i = 0; i < 384; ++i) {
            const int32_t expect = p.base == 0 ? 0 : (p.base + i) * p.num / p.den;
            if (planes[p.index * 384u + static_cast<uint32_t>(i)] != expect) {
                ADD_FAILURE() << "plane " << p.index << " sample " << i << " is "
                              << planes[p.index * 384u + static_cast<uint32_t>(i)] << ", not " << expect;
                break;
            }
        }
    }
    (void)AcmQueReturn(mgr, n, __FILE__, __LINE__);
    struct Ao {
        uint32_t queue;
        int32_t base;  // 0: a silent frame
    };
    for (const Ao &a : {Ao{87u, 1000}, Ao{88u, 2000}, Ao{89u, 0}}) {
        ASSERT_EQ(Waiting(a.queue), 3u) << a.queue;
        AcmQueNode *f = AcmQueGet(mgr, a.queue, &err, __FILE__, __LINE__);
        ASSERT_NE(f, nullptr);
        const auto *s16 = static_cast<const int16_t *>(AcmQueNodePayload(f));
        EXPECT_EQ(f->samples, 384u);
        for (int32_t i = 0; i < 384; i += 61) {
            EXPECT_EQ(s16[i], a.base == 0 ? 0 : a.base + i) << a.queue << " " << i;
        }
        (void)AcmQueReturn(mgr, f, __FILE__, __LINE__);
    }
    EXPECT_EQ(Waiting(90u), 0u);
}

// With sound localisation configured, each step hands the localisation task the switched-on
// microphones in order, 32-bit, as many planes as its microphone count (silent past the last
// switched-on one), tagged with the step; without it nothing is taken.
TEST_F(AiRoute, LocalisationGetsTheSwitchedOnMicrophonesEachStep)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    AudmMicCheckCfg &mc = AudmXmlLoaderCfg()->micCheck;
    struct Restore {
        AudmMicCheckCfg &cfg;
        const AudmMicCheckCfg saved;
        ~Restore()
        {
            cfg = saved;
        }
    } restore{mc, mc};
    (void)AcmQueClear(mgr, Q_MIC_SDLOCN_IN_F, __FILE__, __LINE__);
    for (int32_t enable : {0, 1}) {
        mc = AudmMicCheckCfg{};
        mc.enable = enable;
        mc.allMicNum = 4;
        mc.selectMic[1] = mc.selectMic[4] = mc.selectMic[6] = 1u;
        for (uint32_t m = 0; m < 8u; ++m) {
            ASSERT_EQ(AIAdaptAIMapConctrl(m, 0u, 1u), 0);
            Put(m, 1u, static_cast<int16_t>(1000 * (m + 1u)));
        }
        AudAiRunStep();
        ASSERT_EQ(Waiting(Q_MIC_SDLOCN_IN_F), static_cast<uint32_t>(enable)) << enable;
    }
    uint32_t err = 0;
    AcmQueNode *n = AcmQueGet(mgr, Q_MIC_SDLOCN_IN_F, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->channels, 4u);
    EXPECT_EQ(n->samples, 384u);
    EXPECT_EQ(n->user2, 2u);  // the second step
    const auto *planes = static_cast<const int32_t *>(AcmQueNodePayload(n));
    const int32_t base[4] = {2000, 5000, 7000, 0};
    for (uint32_t k = 0; k < 4u; ++k) {
        for (int32_t i = 0; i < 384; i += 37) {
            EXPECT_EQ(planes[k * 384u + static_cast<uint32_t>(i)], base[k] == 0 ? 0 : base[k] + i) << k << " " << i;
        }
    }
    (void)AcmQueReturn(mgr, n, __FILE__, __LINE__);
}

TEST_F(AiRoute, UltrasoundGetsTheFirstMicrophoneWhileScanningOrInspecting)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(0u, 0u, 1u), 0);
    AudAiUltraSwitch *u = AudAiGetUltraSwitch();
    struct Case {
        uint32_t scan, inspect;
        uint32_t queued;
    };
    for (Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 1, 1}, Case{2, 0, 0}, Case{3, 1, 1}}) {
        u->scanActive.store(c.scan);
        u->inspectActive.store(c.inspect);
        (void)AcmQueClear(AudGetSysQueMgr(), 339u, __FILE__, __LINE__);
        (void)ultra_.Take();
        Put(0u, 1u, 50);
        AudAiRunStep();
        EXPECT_EQ(Waiting(339u), c.queued) << c.scan << " " << c.inspect;
        if (c.queued != 0u) {
            ASSERT_TRUE(ultra_.WaitCount(1));
            EXPECT_EQ(Count(ultra_, 1280u), 1u);
        }
    }
    u->scanActive.store(0u);
    u->inspectActive.store(0u);
}

// A client whose ultrasound microphone is a device of its own (the ultrasound microphone's port in
// use) feeds the detector's queue from that device alone: the step adds no frame of the first
// microphone between its frames, which would make the detector's stream two streams in one.
TEST_F(AiRoute, UltrasoundGetsOnlyItsOwnMicrophoneWhenItHasOne)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(0u, 0u, 1u), 0);
    ASSERT_EQ(AIAdaptAIMapConctrl(60u, 0u, 1u), 0);
    AudAiUltraSwitch *u = AudAiGetUltraSwitch();
    for (uint32_t k = 0; k < 3u; ++k) {
        (void)ultra_.Take();
        u->scanActive.store(1u);
        Put(60u, 1u, static_cast<int16_t>(1000 * (k + 1u)));
        Put(0u, 1u, 50);
        AudAiRunStep();
    }
    u->scanActive.store(0u);
    ASSERT_EQ(Waiting(339u), 3u) << "the step put the first microphone among the ultrasound microphone's frames";
    for (uint32_t k = 0; k < 3u; ++k) {
        uint32_t err = 0;
        AcmQueNode *n = AcmQueGet(AudGetSysQueMgr(), 339u, &err, __FILE__, __LINE__);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(static_cast<const int16_t *>(AcmQueNodePayload(n))[0], static_cast<int16_t>(1000 * (k + 1u)));
        (void)AcmQueReturn(AudGetSysQueMgr(), n, __FILE__, __LINE__);
    }
    // Without its own microphone the detector hears the first microphone, as before.
    ASSERT_EQ(AIAdaptAIMapConctrl(60u, 0u, 0u), 0);
    u->scanActive.store(1u);
    Put(0u, 1u, 50);
    AudAiRunStep();
    u->scanActive.store(0u);
    EXPECT_EQ(Waiting(339u), 1u);
}

}  // namespace

namespace {

// The record for another processor, built and read back directly (one processor here runs
// everything, so no step sends it).
TEST(AiCodecCpuRecord, BuiltAndParsedWithItsEndMarker)
{
    int16_t a[384], b[384];
    for (int i = 0; i < 384; ++i) {
        a[i] = static_cast<int16_t>(i);
        b[i] = static_cast<int16_t>(-i);
    }
    uint8_t rec[AUDAI_CPU_RECORD_LEN + 8];
    EXPECT_EQ(AudAiBuildCodecCpuRecord(a, b, 41u, rec, AUDAI_CPU_RECORD_LEN - 1u), 0u);
    ASSERT_EQ(AudAiBuildCodecCpuRecord(a, b, 41u, rec, sizeof(rec)), AUDAI_CPU_RECORD_LEN);
    uint32_t end = 0;
    std::memcpy(&end, rec + 1540, 4);
    EXPECT_EQ(end, AUDAI_CPU_RECORD_END);
    int16_t x[384], y[384];
    uint32_t count = 0;
    ASSERT_EQ(AudAiParseCodecCpuRecord(rec, AUDAI_CPU_RECORD_LEN, x, y, &count), 0u);
    EXPECT_EQ(count, 41u);
    EXPECT_EQ(std::memcmp(x, a, sizeof(a)), 0);
    EXPECT_EQ(std::memcmp(y, b, sizeof(b)), 0);
    EXPECT_EQ(AudAiParseCodecCpuRecord(rec, AUDAI_CPU_RECORD_LEN - 4u, x, y, &count), 1u);
    rec[1543] ^= 1u;
    EXPECT_EQ(AudAiParseCodecCpuRecord(rec, AUDAI_CPU_RECORD_LEN, x, y, &count), 1u);
}

}  // namespace

namespace {

// The gain, key and mute stages of one step as a table: what a port's first plane holds after
// the step for a frame of 1000s.
TEST_F(AiCtrl, StepStagesClearOrGainEachPlane)
{
    struct Case {
        const char *what;
        uint32_t port;
        int32_t muteMode;
        std::vector<std::pair<uint16_t, std::pair<intptr_t, int32_t>>> msgs;  // handled before the step
        int16_t expect;
    };
    const Case cases[] = {
        {"microphone", 0, 0, {}, 1000},
        {"key off", 0, 0, {{1264, {0, 0}}}, 0},
        {"key off, mute mode 1 leaves microphones alone", 0, 1, {{1264, {0, 0}}}, 1000},
        // HDMI2: HDMI1 goes through its input-side jitter buffer, which silences a new stream.
        {"equipment off", 46, 0, {{1266, {13, 0}}}, 0},
        {"HDMI muted with the microphone mute", 46, 0, {{1270, {309, 1}}, {1208, {1, 0}}}, 0},
        {"HDMI muted without the microphone mute", 46, 0, {{1270, {309, 1}}}, 1000},
        {"HDMI muted, mute mode 1", 46, 1, {{1270, {309, 1}}, {1208, {1, 0}}}, 1000},
        {"line-in muted", 32, 0, {{1270, {307, 1}}, {1208, {1, 0}}}, 0},
        {"line-in muted while it is a microphone", 32, 0, {{1271, {1, 0}}, {1270, {307, 1}}, {1208, {1, 0}}}, 1000},
        {"array microphone without its key in array mode 1", 36, 0, {{1264, {36, 0}}, {1246, {1, 0}}}, 1995},
        {"array microphone without its key", 36, 0, {{1264, {36, 0}}}, 0},
        {"soft microphone gain without its switch", 30, 0, {{1289, {15, 0}}}, 1000},
        {"soft microphone gain with its switch", 30, 0, {{1289, {15, 0}}, {1292, {1, 0}}}, 5623},
        {"port not in use keeps its old buffer", 2, 0, {{0xFFFF, {0, 0}}}, 0},
    };
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;
    for (const Case &c : cases) {
        AudmXmlLoaderCfg()->muteMode = c.muteMode;
        AudAiResetForTest();
        const uint32_t ch = AudAiGetInputInfoTable()[c.port].chnnl.load();
        bool used = true;
        for (const auto &m : c.msgs) {
            if (m.first == 0xFFFF) {
                used = false;
            } else {
                Msg(m.first, m.second.first, m.second.second);
            }
        }
        if (used) {
            ASSERT_EQ(AIAdaptAIMapConctrl(c.port, 0u, 1u), 0);
            std::vector<int16_t> d(3u * 1536u, 1000);
            AiPutFrameInfo f = {c.port, 0u, 5u, ch, 2u, d.data(), 0u};
            ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100) << c.what;
        }
        AudAiRunStep();
        int16_t plane[384];
        ASSERT_EQ(AudAiDbgGetPortFrame(c.port, plane, 384u), 0u);
        EXPECT_NEAR(plane[0], c.expect, 1) << c.what;
        EXPECT_NEAR(plane[383], c.expect, 1) << c.what;
        (void)AcmQueClear(AudGetSysQueMgr(), AudAiGetInputQueId(c.port), __FILE__, __LINE__);
    }
    AudmXmlLoaderCfg()->muteMode = 0;
}

}  // namespace

namespace {

TEST_F(AiCtrl, ModeTerminalAndEventHandlers)
{
    const AudAiInputInfo *t = AudAiGetInputInfoTable();
    // SCO follows the output mode.
    Msg(1548, 5, 0);
    EXPECT_EQ(t[51].bUsed.load(), 1u);
    uint32_t ins = 0;
    (void)AudAiDbgGetEquip(62u, nullptr, nullptr, nullptr, &ins);
    EXPECT_EQ(ins, 1u);
    Msg(1548, 6, 0);
    EXPECT_EQ(t[51].bUsed.load(), 1u);
    EXPECT_TRUE(audtest::LogHas("Auds", "Ai set OutPutMode[6] fail"));
    Msg(1548, 2, 0);
    EXPECT_EQ(t[51].bUsed.load(), 0u);
    // The encoder hold takes TRS1 from the automixer and gives it back.
    Msg(1529, 0, 1);
    EXPECT_EQ(t[32].toAm.load(), 0u);
    Msg(1529, 0, 0);
    EXPECT_EQ(t[32].toAm.load(), 1u);
    // OPS plug state.
    Msg(1247, 1, 0);
    EXPECT_EQ(t[56].bUsed.load(), 1u);
    // SCO sample rate to the HAL's own entry.
    auto sco = reinterpret_cast<uint32_t (*)(void)>(dlsym(lib_, "TestHalSco"));
    ASSERT_NE(sco, nullptr);
    Msg(1290, 0, 0);
    EXPECT_EQ(sco(), 0u);
    EXPECT_TRUE(audtest::LogHas("Auds", "Ai Set Adapt ScoSample[0] ok"));
    // The UAC stream state is logged on a change only.
    audtest::ClearLog();
    Msg(1253, 1, 0);
    Msg(1253, 1, 0);
    size_t n = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        n += l.text.find("Ai Rcv stream state, Status[1]") != std::string::npos ? 1u : 0u;
    }
    EXPECT_EQ(n, 1u);
    // The line-in jack goes to the automixer; the I2S reset to the control task.
    (void)am_.Take();
    Msg(1221, 1, 0);
    ASSERT_TRUE(am_.WaitCount(1));
    std::vector<audtest::Received> got = am_.Take();
    EXPECT_EQ(got[0].msg.uwMsgID, 1221u);
    EXPECT_EQ(got[0].msg.sdwParam1, 1);
    (void)ctrl_.Take();
    Msg(2868, 1, 0);
    ASSERT_TRUE(ctrl_.WaitCount(1));
    got = ctrl_.Take();
    EXPECT_EQ(got[0].msg.uwMsgID, 2860u);
    // Muting the auxiliary input raises its event with the speaker state; unmuting reports the
    // output task's quiet flag and volume level as they were when it was muted.
    events_.Clear();
    AudSerMsg quiet = {};
    quiet.sdwParam1 = 1;
    AudAoSetLocalSpkQuiet(&quiet);
    audao::Info().vol.volumeLevel.store(9);
    Msg(1270, 308, 1);
    audao::Info().vol.volumeLevel.store(2);
    quiet.sdwParam1 = 0;
    AudAoSetLocalSpkQuiet(&quiet);
    Msg(1270, 308, 0);
    {
        std::lock_guard<std::mutex> lock(events_.mu);
        ASSERT_EQ(events_.list.size(), 2u);
        EXPECT_EQ(events_.list[0].type, 17u);
        EXPECT_EQ(events_.list[0].arg1, 1u);
        EXPECT_EQ(events_.list[0].arg2, 9u);
        EXPECT_EQ(events_.list[1].arg1, 1u);
        EXPECT_EQ(events_.list[1].arg2, 9u);
    }
    audao::Info().vol.volumeLevel.store(0);
    // A CPU record with microphone arrays: the terminal type also starts the array control.
    uint32_t rec[6] = {0x21, 0, 0, 1, 1, 0};
    Data(2864, rec, sizeof(rec));
    reset_();
    Msg(1004, 3, 0);
    std::vector<uint32_t> cmds;
    for (const auto &c : Cmds()) {
        cmds.push_back(c.first);
    }
    // (the array module's own start follows with commands of its own)
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(cmds.begin(), cmds.begin() + 3), (std::vector<uint32_t>{2u, 3u, 10u}));
}

}  // namespace

namespace {

std::vector<std::pair<uint32_t, uint32_t>> g_points;  // point, samples
void RecordPoint(uint32_t point, uint32_t rateIdx, const int16_t *samples, uint32_t count)
{
    (void)rateIdx;
    (void)samples;
    g_points.emplace_back(point, count);
}

TEST_F(AiCtrl, CapturePointsOnlyWhileTheCaptureIsOn)
{
    AudAiRunStep();
    EXPECT_TRUE(g_points.empty());
    AudAiSetCaptureHook(RecordPoint);
    AudAiRunStep();
    AudAiSetCaptureHook(nullptr);
    AudAiRunStep();
    std::map<uint32_t, uint32_t> seen(g_points.begin(), g_points.end());
    EXPECT_EQ(g_points.size(), 28u);  // each point once
    EXPECT_EQ(seen.size(), 28u);
    EXPECT_EQ(seen[187], 384u);
    EXPECT_EQ(seen[1], 384u);
    EXPECT_EQ(seen[13], 768u);
    EXPECT_EQ(seen[0], 768u);
    EXPECT_EQ(seen[3], 3u * 384u);
    EXPECT_EQ(seen[12], 3u * 384u);
    EXPECT_EQ(seen[16], 3u * 384u);
    g_points.clear();
}

}  // namespace

namespace {

// With beamforming on, an array microphone (and TRS1..TRS3) takes a frame only while more than
// three wait: three always stay queued for the beamformer. Other ports take whatever waits.
TEST_F(AiCtrl, BeamformingKeepsThreeFramesQueued)
{
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;
    AudmXmlLoaderCfg()->beamForm.enable = 1u;
    struct Case {
        uint32_t port;
        uint32_t frames;  // put before the step
        uint32_t left;    // still queued after it
        bool taken;
    };
    const Case cases[] = {{36, 3, 3, false}, {36, 4, 3, true}, {33, 3, 3, false}, {33, 5, 4, true},
                          {0, 1, 0, true}, {35, 1, 0, true}};
    for (const Case &c : cases) {
        AudAiResetForTest();
        const uint32_t ch = AudAiGetInputInfoTable()[c.port].chnnl.load();
        ASSERT_EQ(AIAdaptAIMapConctrl(c.port, 0u, 1u), 0);
        std::vector<int16_t> d(3u * 1536u, 700);
        AiPutFrameInfo f = {c.port, 0u, 5u, ch, 2u, d.data(), 0u};
        for (uint32_t k = 0; k < c.frames; ++k) {
            ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100);
        }
        AudAiRunStep();
        uint32_t err = 0;
        EXPECT_EQ(AcmQueGetNodeNum(AudGetSysQueMgr(), AudAiGetInputQueId(c.port), &err), c.left) << c.port;
        int16_t plane[384];
        ASSERT_EQ(AudAiDbgGetPortFrame(c.port, plane, 384u), 0u);
        EXPECT_EQ(plane[0] != 0, c.taken) << c.port << " " << c.frames;
        (void)AcmQueClear(AudGetSysQueMgr(), AudAiGetInputQueId(c.port), __FILE__, __LINE__);
    }
    AudmXmlLoaderCfg()->beamForm.enable = 0u;
}

// 4-byte samples are 16-bit values sign-extended: the step reads their low 16 bits, the
// microphones' 32-bit staging keeps the whole value.
TEST_F(AiCtrl, FourByteSamplesAreSignExtendedSixteenBitValues)
{
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;
    AudAiResetForTest();
    ASSERT_EQ(AIAdaptAIMapConctrl(0u, 0u, 1u), 0);
    std::vector<int32_t> d(3u * 768u, 0);
    for (uint32_t i = 0; i < 384u; ++i) {
        d[i] = (i % 2u) != 0u ? -1234 : 4321;
    }
    AiPutFrameInfo f = {0u, 0u, 5u, 1u, 4u, d.data(), 0u};
    ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100);
    EXPECT_EQ(AudAiGetInputInfoTable()[0].bitSize.load(), 4u);
    AudAiRunStep();
    int16_t plane[384];
    ASSERT_EQ(AudAiDbgGetPortFrame(0u, plane, 384u), 0u);
    EXPECT_EQ(plane[0], 4321);
    EXPECT_EQ(plane[1], -1234);
    EXPECT_EQ(plane[383], -1234);
}

}  // namespace
