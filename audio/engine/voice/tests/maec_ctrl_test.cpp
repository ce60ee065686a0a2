// The voice-processing task's control table, one row per message: the message in, the 3A state
// and parameter record fields it leaves, the commands the scripted test voice library saw, and
// the messages the capture, automixer, output and control tasks (recording tasks on the real
// bus) received.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "apa_d_api.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "auds_apa.h"
#include "auds_apa_coef.h"
#include "auds_apatask.h"
#include "auds_ctrltask.h"
#include "auds_sf.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "maec_test_util.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;
using maectest::Events;
using maectest::Hook;

// One expected message: the receiving task, the message id and the first parameter. The second
// parameter is not compared.
struct Sent {
    uint32_t task;
    uint16_t id;
    int32_t p1;
};

// Run resets the state, calls before, sends the message, calls check, and then compares cmds and
// sent. Either function may be null when a row has nothing to prepare or to look at.
struct CtrlRow {
    const char *name;
    uint16_t id;
    int32_t p1;
    int32_t p2;
    // When this is filled, p1 and p2 are ignored: the message carries the block's address and its
    // length in bytes instead.
    std::vector<uint8_t> data; // sent as the message's data block when not empty
    std::function<void()> before;
    std::function<void()> check;
    std::vector<uint32_t> cmds; // the library's commands, in order
    std::vector<Sent> sent;     // messages to the recording tasks, in order per task
};

// Written as plain numbers on purpose of comparison: a changed message constant or a moved table
// entry then fails the order test, which it would not if both sides used the same names.
const uint32_t kTableIds[AUDS_APA_CTRL_TABLE_LEN] = {
    1011, 2026, 2027, 2004, 2032, 2005, 2035, 2034, 2006, 2036, 2836, 1208, 2010, 2831, 2843,
    2024, 2012, 2013, 2819, 1217, 1271, 2023, 2025, 2014, 2020, 2021, 2015, 2016, 2017, 2018,
    2019, 2022, 3507, 2812, 2821, 1242, 1243, 2029, 2030, 1247, 1251, 1509, 1512, 1253, 1262,
    2615, 2616, 1214, 2047, 2048, 2042, 2043, 2044, 2045, 2054, 2055, 1548, 2622, 2623, 1300};

// Short accessors that return references into the shared state, so the rows can both prepare
// fields and check them.
AudApaInfo &I() { return *AudApaGetState(); }
AudApaParamRecord &P() { return *AudApaGetParam(); }

// Builds the 8-byte block of the array link message: four 16-bit words in the machine's own byte
// order. Words16(2, 1, 1, 0) means two arrays, and its third word ends up in MicArrLink[1].
std::vector<uint8_t> Words16(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    std::vector<uint8_t> v(8);
    const uint16_t w[4] = {a, b, c, d};
    std::memcpy(v.data(), w, 8);
    return v;
}

// Builds the 24-byte motor block: three 32-bit words in the first 12 bytes, zeros in the rest.
std::vector<uint8_t> Motor(uint32_t code, uint32_t w2, uint32_t w3)
{
    std::vector<uint8_t> v(24, 0);
    const uint32_t r[3] = {code, w2, w3};
    std::memcpy(v.data(), r, sizeof(r));
    return v;
}

// Four recording tasks take the places of the capture, automixer, output and control tasks, so
// whatever a handler posts can be read back. The handlers themselves run on the test's own thread,
// inside AudApaProCtrlTaskMsg.
class MaecCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        maectest::LoadConfig(dir_, 2);
        for (RecordingTask *t : {&ai_, &am_, &ao_, &ctrl_}) {
            // A task that failed to register would receive nothing, and each later wait would fail
            // for the wrong reason, so set-up stops here.
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        // Lends the fixture's buffer to the channel context. The context does not own it, so
        // TearDown must take it back.
        AudApaGetChnCtx()->refManage = refManage_.data();
    }
    void TearDown() override
    {
        // Must happen before the fixture is destroyed, or the shared context would keep a pointer
        // into the freed vector.
        AudApaGetChnCtx()->refManage = nullptr;
        AudApaGetChnCtx()->apaHandle = 0u;
        maectest::ClearQueues();
    }
    // Maps a task index to its recording task. Every index other than the three named ones falls
    // to the control task.
    RecordingTask *Of(uint32_t task)
    {
        switch (task) {
            case TASKIDX_AUDAI: return &ai_;
            case TASKIDX_AUDAM: return &am_;
            case TASKIDX_AUDAO: return &ao_;
            default: return &ctrl_;
        }
    }
    void Run(const CtrlRow &r)
    {
        // Adds the row's name to each failure below, since all rows share these lines.
        SCOPED_TRACE(r.name);
        // Gives every row the same start, so no row depends on the one before it. Fields that
        // before leaves alone hold the defaults, for example MaecWorkSR 5.
        AudApaInitProInfo();
        // A zeroed record makes each non-zero field in a check the work of this row's message.
        std::memset(&P(), 0, sizeof(P()));
        // A non-zero handle makes the canceller count as running, which is what lets the handlers
        // send it commands.
        AudApaGetChnCtx()->apaHandle = 7u;
        if (r.before) {
            r.before();
        }
        // Comes after before, so only commands caused by the message itself are compared.
        Hook<void (*)()>("ApaTestClearCommands")();
        AudSerMsg m = {};
        m.uwMsgID = r.id;
        m.udwTaskID = TASKIDX_AUDCTRL;
        // A copy is needed because the row is const while the message carries a plain address. The
        // copy lives until Run returns, which covers the handler's synchronous call.
        std::vector<uint8_t> data = r.data;
        if (!data.empty()) {
            m.sdwParam1 = reinterpret_cast<intptr_t>(data.data());
            m.sdwParam2 = static_cast<int32_t>(data.size());
        } else {
            m.sdwParam1 = r.p1;
            m.sdwParam2 = r.p2;
        }
        // 1 means that the table knew the message, not that its value was accepted: the rows for
        // refused values get 1 here too. A failure leaves Run only, so the remaining rows are
        // still tried.
        ASSERT_EQ(AudApaProCtrlTaskMsg(&m), 1u);
        if (r.check) {
            r.check();
        }
        std::vector<uint32_t> cmds;
        for (uint32_t e : Events()) {
            // The library also logs events that are not commands, numbered from kCreate upwards.
            // Only the commands below that are compared.
            if (e < maectest::kCreate) {
                cmds.push_back(e);
            }
        }
        EXPECT_EQ(cmds, r.cmds);
        // The messages each task must have received, in order; later rows see no leftovers
        // because each row waits for all of its own.
        std::map<RecordingTask *, std::vector<Sent>> want;
        for (const Sent &s : r.sent) {
            // Grouped by task, because the order is fixed only within one task's queue and not
            // between tasks.
            want[Of(s.task)].push_back(s);
        }
        for (auto &w : want) {
            std::vector<Received> got;
            // Messages may arrive one at a time, so it waits and collects until enough are there.
            // If WaitCount gives up, the loop ends and the size check below fails instead of
            // hanging.
            while (got.size() < w.second.size() && w.first->WaitCount(1)) {
                for (const Received &x : w.first->Take()) {
                    // Slave log messages may arrive in between and are not part of what a row
                    // expects, so they are dropped before counting.
                    if (x.msg.uwMsgID != AUDS_MSG_SLAVE_LOG) {
                        got.push_back(x);
                    }
                }
            }
            // An ASSERT, because the loop below indexes both lists by the same k. It also catches
            // surplus messages taken in the last batch.
            ASSERT_EQ(got.size(), w.second.size());
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(got[k].msg.uwMsgID, w.second[k].id);
                EXPECT_EQ(AudSerMsgParam1I32(&got[k].msg), w.second[k].p1);
            }
        }
    }
    vyra::test::TempDir dir_;
    // Filled with 0xAB so that a reset is visible: the row that resets the buffers expects byte
    // 100 to turn from 0xAB to 0.
    std::vector<uint8_t> refManage_ = std::vector<uint8_t>(AUDS_APA_REF_MANAGE_LEN, 0xAB);
    RecordingTask ai_{"AUDAI", 1024};
    RecordingTask am_{"AUDAM", 1024};
    RecordingTask ao_{"AUDAO", 1024};
    RecordingTask ctrl_{"AUDCTRL", 1024};
};

TEST_F(MaecCtrl, TableHoldsTheSixtyIdsInOrder)
{
    const uint32_t *ids = AudApaCtrlTableIds();
    for (uint32_t i = 0; i < AUDS_APA_CTRL_TABLE_LEN; ++i) {
        EXPECT_EQ(ids[i], kTableIds[i]) << i;
    }
    AudSerMsg m = {};
    // An id outside the table must come back as 0, which tells the caller that the message was not
    // handled.
    m.uwMsgID = AUD_MSG_SLAVE_OUT;
    EXPECT_EQ(AudApaProCtrlTaskMsg(&m), 0u);
}

// The switches the input task and the sound localisation read while AUDMAEC's control handlers
// change them: every read is a whole value the handlers stored, and the handlers' last values
// stand. Built with ThreadSanitizer, the reads beside the stores show no race.
TEST_F(MaecCtrl, SwitchesOtherTasksReadChangeUnderThem)
{
    AudApaInitProInfo();
    AudApaGetChnCtx()->apaHandle = 7u;
    // The residual echo switch is only accepted with this support flag. It is set before the
    // reader thread starts, so this store has no reader beside it.
    I().bSupportDnn = 1;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> reads{0};
    std::atomic<uint32_t> torn{0};
    std::thread reader([&] {
        // The second condition keeps the reader going until it has made at least one pass, even if
        // all messages were handled before the thread got to run.
        while (!stop.load(std::memory_order_acquire) || reads.load() == 0u) {
            for (uint8_t v : {AudApaGetDnnRes(), AudApaGetMusicMode(), AudApaGetAnsEnable()}) {
                // The handlers store only 0 or 1 here, so a larger value could only come from a
                // read that did not see one whole store.
                torn.fetch_add(v > 1u ? 1u : 0u);
            }
            reads.fetch_add(1u);
        }
    });
    uint32_t handled = 0;
    for (int32_t i = 0; i < 300; ++i) {
        for (uint16_t id : {static_cast<uint16_t>(AUD_MSG_DNN_RES_SET), static_cast<uint16_t>(AUD_MSG_MUSIC_MODE),
                            static_cast<uint16_t>(AUD_MSG_ANS_SET)}) {
            AudSerMsg m = {};
            m.uwMsgID = id;
            m.udwTaskID = TASKIDX_AUDCTRL;
            // Alternates 0 and 1, so the values keep changing under the reader. The last pass is i
            // = 299, which leaves 1 in all three switches.
            m.sdwParam1 = i % 2;
            handled += AudApaProCtrlTaskMsg(&m);
        }
    }
    stop.store(true, std::memory_order_release);
    // The join comes before the counters are judged, so the reader can no longer add to them.
    reader.join();
    // 300 passes with three messages each, and each handled message returns 1.
    EXPECT_EQ(handled, 900u);
    EXPECT_GT(reads.load(), 0u);
    EXPECT_EQ(torn.load(), 0u);
    EXPECT_EQ(AudApaGetDnnRes(), 1u);
    EXPECT_EQ(AudApaGetMusicMode(), 1u);
    EXPECT_EQ(AudApaGetAnsEnable(), 1u);
    // The plain field must agree with the value that the accessor gives to other tasks.
    EXPECT_EQ(I().bDnnRes, 1u);
}

// Walks through all rows with one fixture, so the recording tasks stay registered throughout and
// only the state is reset between rows.
TEST_F(MaecCtrl, Messages)
{
    const uint32_t AI = TASKIDX_AUDAI, AM = TASKIDX_AUDAM, AO = TASKIDX_AUDAO, CTRL = TASKIDX_AUDCTRL;
    // Refused values get rows that would expose a wrong store. MaecWorkSR defaults to 5, so the
    // row that refuses rate 5 first sets 3; otherwise storing and refusing would look the same.
    // For the work mode message, p1 is the mode and p2 the mode to restore: a repeated mode 0 with
    // p2 = 2 must leave restoreWorkMode at 1. With two arrays, mode 1 is stored as 0 but still
    // forwarded as 1.
    const std::vector<CtrlRow> rows = {
        {"sample rate and frame length", AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, 1, 1, {}, nullptr,
         [] { EXPECT_EQ(I().MaecWorkSR, 1u); EXPECT_EQ(I().frameLenCode, 1u); }, {}, {}},
        {"sample rate 3 refused",
         AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, 3, 0, {}, nullptr, [] { EXPECT_EQ(I().MaecWorkSR, 5u); }, {}, {}},
        {"work mode 2 forwarded", AUD_MSG_3A_WORK_MODE, 2, 2, {}, [] { I().enWorkMode = 0; },
         [] { EXPECT_EQ(I().enWorkMode, 2u); EXPECT_EQ(I().restoreWorkMode, 2u); }, {},
         {{AI, AUD_MSG_3A_WORK_MODE, 2}, {AM, AUD_MSG_3A_WORK_MODE, 2}, {AO, AUD_MSG_3A_WORK_MODE, 2}}},
        {"work mode 1 with two arrays stores 0, forwards 1", AUD_MSG_3A_WORK_MODE, 1, 0, {},
         [] { I().enWorkMode = 2; I().MicArrNum = 2; },
         [] { EXPECT_EQ(I().enWorkMode, 0u); }, {},
         {{AI, AUD_MSG_3A_WORK_MODE, 1}, {AM, AUD_MSG_3A_WORK_MODE, 1}, {AO, AUD_MSG_3A_WORK_MODE, 1}}},
        {"work mode repeated changes nothing",
         AUD_MSG_3A_WORK_MODE, 0, 2, {}, [] { I().enWorkMode = 0; I().restoreWorkMode = 1; },
         [] { EXPECT_EQ(I().restoreWorkMode, 1u); }, {}, {}},
        {"work mode 3 refused", AUD_MSG_3A_WORK_MODE, 3, 0, {}, [] { I().enWorkMode = 0; },
         [] { EXPECT_EQ(I().enWorkMode, 0u); }, {}, {}},
        {"reset buffers in mode 0",
         AUD_MSG_RESET_MAEC_BUF, 0, 0, {}, [] { I().enWorkMode = 0; I().EchoLeftSampleNum = 9; },
         [] {
             // The 9 left-over samples set beforehand must be gone. The next row sends the same
             // message in mode 2 and expects the 9 to stay.
             EXPECT_EQ(I().EchoLeftSampleNum, 0u);
             EXPECT_EQ(AudApaGetChnCtx()->bChnActive, 1u);
             // Byte 100 held 0xAB from the fixture, so 0 shows that the reference buffer was
             // really cleared.
             EXPECT_EQ(static_cast<uint8_t *>(AudApaGetChnCtx()->refManage)[100], 0u);
         },
         {}, {}},
        {"reset buffers in mode 2 only logs",
         AUD_MSG_RESET_MAEC_BUF, 0, 0, {}, [] { I().enWorkMode = 2; I().EchoLeftSampleNum = 9; },
         [] { EXPECT_EQ(I().EchoLeftSampleNum, 9u); }, {}, {}},
        {"aec off", AUD_MSG_AEC_SET, 0, 0, {}, nullptr, [] { EXPECT_EQ(I().bEnableMaec, 0u); }, {}, {}},
        {"ai denoise without support", AUD_MSG_BURST_DENOISE_LEVEL, 1, 0, {}, [] { I().bSupportDnn = 0; },
         [] { EXPECT_EQ(I().bDnnDenoise, 0u); }, {}, {}},
        {"ai denoise with support", AUD_MSG_BURST_DENOISE_LEVEL, 1, 0, {}, [] { I().bSupportDnn = 1; },
         [] { EXPECT_EQ(I().bDnnDenoise, 1u); EXPECT_EQ(P().aiDenoise, 1u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"ai residual echo with support", AUD_MSG_DNN_RES_SET, 1, 0, {}, [] { I().bSupportDnn = 1; },
         [] { EXPECT_EQ(I().bDnnRes, 1u); }, {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"dereverberation switch", AUD_MSG_DNN_DEREVERB_SET, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bDnnDereverb, 1u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"dereverberation level 2", AUD_MSG_SET_DEREVERB_PARAM, 2, 0, {}, nullptr,
         [] { EXPECT_FLOAT_EQ(I().dereverbFactor, 0.25f); EXPECT_EQ(I().bDnnDereverb, 1u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"dereverberation level 4 off",
         AUD_MSG_SET_DEREVERB_PARAM, 4, 0, {}, nullptr, [] { EXPECT_EQ(I().bDnnDereverb, 0u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"dereverberation level 0",
         AUD_MSG_SET_DEREVERB_PARAM, 0, 0, {}, nullptr, [] { EXPECT_EQ(I().bDereverbLevelZero, 1u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"noise suppression off", AUD_MSG_ANS_SET, 0, 0, {}, nullptr, [] { EXPECT_EQ(I().bEnableAns, 0u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"all parameters", AUD_MSG_APA_SET_ALL_PARAM, 0, 0, {}, nullptr, nullptr, {APA_CMD_SET_PARAMS}, {}},
        {"maec rate 5 refused",
         AUD_MSG_UPDATE_MAEC_SR, 5, 0, {}, [] { I().MaecWorkSR = 3; }, [] { EXPECT_EQ(I().MaecWorkSR, 3u); },
         {}, {}},
        {"maec rate 7 stored",
         AUD_MSG_UPDATE_MAEC_SR, 7, 0, {}, nullptr, [] { EXPECT_EQ(I().MaecWorkSR, 7u); }, {}, {}},
        {"local mute released", AUD_MSG_LOCAL_MIC_MUTE, 0, 0, {}, [] { I().bLocalMicMute = 1; I().HowlNotified = 1; },
         [] {
             EXPECT_EQ(I().bLocalMicMute, 0u);
             // Releasing the mute also forgets an earlier howling notice, so a new one can be
             // reported.
             EXPECT_EQ(I().HowlNotified, 0u);
             // The same count of 8 is expected in linkSettle[0] after a change of the array links.
             // The mute uses its own entry, number 2.
             EXPECT_EQ(I().linkSettle[2], 8u);
         },
         {}, {}},
        {"music mode",
         AUD_MSG_MUSIC_MODE, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bMusicMode, 1u); EXPECT_EQ(P().musicMode, 1u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"array links: two arrays ask for mode 0", AUD_MSG_MA_LINK_STATUS, 0, 0, Words16(2, 1, 1, 0), nullptr,
         [] { EXPECT_EQ(I().MicArrNum, 2u); EXPECT_EQ(I().MicArrLink[1], 1u); EXPECT_EQ(I().linkSettle[0], 8u); },
         {}, {{CTRL, AUD_MSG_3A_WORK_MODE, 0}}},
        {"array links: one array restores mode 1", AUD_MSG_MA_LINK_STATUS, 0, 0, Words16(1, 1, 0, 0),
         [] { I().restoreWorkMode = 2; I().enWorkMode = 0; }, nullptr, {}, {{CTRL, AUD_MSG_3A_WORK_MODE, 1}}},
        {"array links with 7 bytes ignored",
         AUD_MSG_MA_LINK_STATUS, 0, 0, std::vector<uint8_t>(7, 1), [] { I().MicArrNum = 1; },
         [] { EXPECT_EQ(I().MicArrNum, 1u); }, {}, {}},
        // A running canceller gets the switch at once (the record's estimator byte and an apply).
        {"delay estimator", AUD_MSG_DELAY_ESTIMATE, 5, 0, {}, nullptr,
         [] {
             // Any non-zero parameter counts as on: the message carried 5 and the state holds 1.
             EXPECT_EQ(I().bEnableDelayEstimtor, 1u);
             // The record must follow the state, because the apply command expected below works
             // from the record.
             EXPECT_EQ(P().delayEstSwitch, 1u);
         },
         {24}, {}},
        {"delay estimator unchanged", AUD_MSG_DELAY_ESTIMATE, 0, 0, {}, nullptr,
         [] {
             // The message repeats the state's 0, so no command may be sent. This is the
             // counterpart of the row above, where the change produced one.
             EXPECT_EQ(I().bEnableDelayEstimtor, 0u);
             EXPECT_EQ(P().delayEstSwitch, 0u);
         },
         {}, {}},
        {"mic run mute", AUD_MSG_MIC_RUN_MUTE, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bMicRunMute, 1u); }, {}, {}},
        {"leak threshold 150 stored at level 0", AUD_MSG_LEAK_THD, 150, 0, {}, [] { I().ulLeakLevel = 0; },
         [] {
             // The threshold is stored even though it is reported as invalid and no command
             // reaches the library.
             EXPECT_EQ(I().ulLeakThd, 150u);
             EXPECT_TRUE(audtest::LogHas("Auds", "LeakThd param error,ulLeakThd[150]"));
             EXPECT_TRUE(audtest::LogHas("Auds", "Invalid Leak Thd!"));
         },
         {}, {}},
        {"leak level 2", AUD_MSG_SET_LEAK_LEVEL, 2, 0, {}, nullptr,
         [] {
             // The canceller's level is one less than the leak level: 2 gives 1 here, and the row
             // for level 1 expects 0.
             EXPECT_EQ(P().aecLevel, 1u);
             // The two residual switches are opposites. Level 2 turns this one on and aiResSwitch
             // off, and level 1 does the reverse.
             EXPECT_EQ(P().resSwitch, 1u);
             EXPECT_EQ(P().leakUpdated, 1u);
             EXPECT_EQ(P().aiResSwitch, 0u);
             // The state keeps the level as it was sent, while the record above holds the values
             // derived from it.
             EXPECT_EQ(I().ulLeakLevel, 2u);
         },
         {APA_CMD_SET_AI_LEVEL, APA_CMD_SET_AI_LEVEL2, APA_CMD_SET_LEVEL}, {}},
        {"leak level 1", AUD_MSG_SET_LEAK_LEVEL, 1, 0, {}, nullptr,
         [] { EXPECT_EQ(P().aecLevel, 0u); EXPECT_EQ(P().resSwitch, 0u); EXPECT_EQ(P().aiResSwitch, 1u); },
         {APA_CMD_SET_AI_LEVEL, APA_CMD_SET_AI_LEVEL2, APA_CMD_SET_LEVEL}, {}},
        {"reset canceller", AUD_MSG_RESET_MAEC, 0, 0, {}, nullptr, nullptr, {APA_CMD_RESET_AEC}, {}},
        {"line-in mode and type",
         AUD_MSG_LINEIN_MODE, 1, 0, {}, [] { I().bLineInType = 1; }, [] { EXPECT_EQ(I().bLineIn3A, 1u); },
         {}, {}},
        {"line-in type alone",
         AUD_MSG_SET_LINEIN_TYPE, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bLineIn3A, 0u); }, {}, {}},
        {"noise mode",
         AUD_MSG_NOISE_MODE, 3, 0, {}, nullptr, [] { EXPECT_EQ(P().nsMode, 3u); }, {APA_CMD_SET_NOISE_MODE}, {}},
        {"inner speaker", AUD_MSG_ENFORCE_INNER_SPK, 0, 0, {}, nullptr, [] { EXPECT_EQ(I().bInerSpk, 0u); }, {}, {}},
        {"nlp threshold", AUD_MSG_SET_MAEC_NLP_THRD, -4, 0, {}, nullptr, [] { EXPECT_EQ(I().lNlpThrd, -4); }, {}, {}},
        {"mdf threshold",
         AUD_MSG_SET_MAEC_MDF_UPDATE_THRD, 9, 1, {}, nullptr, [] { EXPECT_EQ(I().ulMdfUpdatThrd[1], 9u); }, {}, {}},
        {"sine low threshold",
         AUD_MSG_SET_MAEC_SIN_LOW_THRD, 31000, 0, {}, nullptr, [] { EXPECT_EQ(I().ulSinLowThrd, 31000u); }, {}, {}},
        {"blocks",
         AUD_MSG_SET_MAEC_BLOCK, 4, 6, {}, nullptr,
         [] { EXPECT_EQ(I().mdfBlock, 4u); EXPECT_EQ(I().resBlock, 6u); }, {}, {}},
        {"res factor", AUD_MSG_SET_MAEC_RES_FACTOR, 12, 0, {}, nullptr, [] { EXPECT_EQ(I().resFactor, 12u); }, {}, {}},
        {"make rate",
         AUD_MSG_SET_MAEC_RES_MAKERATE, 20, 0, {}, nullptr, [] { EXPECT_EQ(I().resMakeRate, 20u); }, {}, {}},
        {"res1", AUD_MSG_SET_MAEC_RES1_UPFACT, 3, 0, {}, nullptr, [] { EXPECT_EQ(I().res1UpFact, 3u); }, {}, {}},
        {"res2", AUD_MSG_SET_MAEC_RES2_UPFACT, 4, 0, {}, nullptr, [] { EXPECT_EQ(I().res2UpFact, 4u); }, {}, {}},
        {"dynamic gain off",
         AUD_MSG_SWITCH_MAEC_ANS_DYN, 0, 0, {}, nullptr, [] { EXPECT_EQ(P().nsDynGain, 0u); },
         {APA_CMD_SET_DYN_GAIN}, {}},
        {"agc average gain", AUD_MSG_AGC_AVGGAIN, 20000, 0, {}, nullptr,
         [] { EXPECT_EQ(I().agcAvgGain, 20000u); EXPECT_EQ(AudApaGetChnCtx()->inputLevel, 20000); }, {}, {}},
        {"join meeting", AUD_MSG_JUST_JOIN_MEETING, 0, 0, {}, nullptr, nullptr, {}, {}},
        {"usb microphone on", AUD_MSG_SET_USB_MIC_STATUS, 25, 1, {}, nullptr,
         [] { EXPECT_EQ(I().usbMicLink[1], 1u); EXPECT_EQ(I().usbMicNum, 1u); }, {}, {{CTRL, AUD_MSG_3A_WORK_MODE, 0}}},
        {"usb microphone port 23 ignored",
         AUD_MSG_SET_USB_MIC_STATUS, 23, 1, {}, nullptr, [] { EXPECT_EQ(I().usbMicNum, 0u); }, {}, {}},
        {"last usb microphone off restores mode 1", AUD_MSG_SET_USB_MIC_STATUS, 24, 0, {},
         [] { I().usbMicLink[0] = 1; I().usbMicNum = 1; I().restoreWorkMode = 2; I().enWorkMode = 0; },
         [] { EXPECT_EQ(I().usbMicNum, 0u); }, {}, {{CTRL, AUD_MSG_3A_WORK_MODE, 1}}},
        {"usb microphone card",
         AUD_MSG_SET_USB_MIC_CARD_ID, 29, 4, {}, nullptr, [] { EXPECT_EQ(I().usbMicCardId[5], 4u); }, {}, {}},
        {"usb speaker", AUD_MSG_SET_USB_SPK, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().usbSpkEnable, 1u); }, {}, {}},
        {"usb speaker card",
         AUD_MSG_SET_USB_SPK_CARD_ID, 3, 0, {}, nullptr, [] { EXPECT_EQ(I().usbSpkCardId, 3u); }, {}, {}},
        {"ops insert", AUD_MSG_OPS_INSERT, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().opsInsertStatus, 1u); }, {}, {}},
        {"android recording falls", AUD_MSG_ANDROID_RECORDING, 0, 0, {}, [] { I().androidRecordStatus = 1; },
         [] { EXPECT_EQ(I().androidRecordStatus, 0u); }, {}, {}},
        {"loop", AUD_MSG_SET_LOOP, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().inLoop, 1u); }, {}, {}},
        {"encoding", AUD_MSG_ENCODE_STATUS, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().isEncoding, 1u); }, {}, {}},
        {"uac stream",
         AUD_MSG_UAC_STREAM_STATE, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().uacOutStreamState, 1u); }, {}, {}},
        {"auto mic", AUD_MSG_AUTO_MIC_OUT_STATE, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().autoMicUsed, 1u); }, {}, {}},
        {"fence switch stays off",
         AUD_MSG_SWITCH_FENCE, 1, 0, {}, nullptr, [] { EXPECT_EQ(AudApaGetChnCtx()->fenceType, 0u); }, {},
         {}},
        {"fence grade", AUD_MSG_SET_FENCE_GRADE, 2, 0, {}, nullptr, nullptr, {}, {}},
        {"motor run", AUD_MSG_MOTOR_STATUS, 0, 0, Motor(1, 2, 3), nullptr,
         [] {
             // The three words of the block land in the record in order. The values 1, 2 and 3
             // differ, so a swap would show.
             EXPECT_EQ(P().motorCode, 1u);
             EXPECT_EQ(P().motorWord2, 2u);
             EXPECT_EQ(P().motorWord3, 3u);
             // Set for motor code 1 only. The next row sends code 2 and expects 0 here and no
             // command to the library.
             EXPECT_EQ(P().motorOther1, 1u);
         },
         {APA_CMD_SET_MOTOR}, {}},
        {"motor zoom",
         AUD_MSG_MOTOR_STATUS, 0, 0, Motor(2, 1, 1), nullptr, [] { EXPECT_EQ(P().motorOther1, 0u); }, {}, {}},
        {"frequency shift on",
         AUD_MSG_SET_FREQ_SHIFT_ENABLE, 1, 0, {}, nullptr, [] { EXPECT_EQ(AudSfIsEnabled(), 1u); }, {}, {}},
        {"frequency shift off",
         AUD_MSG_SET_FREQ_SHIFT_ENABLE, 0, 0, {}, nullptr, [] { EXPECT_EQ(AudSfIsEnabled(), 0u); }, {}, {}},
        {"frequency shift amount", AUD_MSG_SET_FREQ_SHIFT, 20000, 0, {}, nullptr,
         [] { EXPECT_FLOAT_EQ(AudSfGetCtx()->diffFreq, 15.0f); }, {}, {}},
        {"32 ms", AUD_MSG_SET_32MS_ENABLE, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bUsed32Ms, 1u); }, {}, {}},
        {"kalman", AUD_MSG_SET_AECKL_ENABLE, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bAECKLEnable, 1u); }, {}, {}},
        {"howling switch", AUD_MSG_HOWL_DECT_SET, 1, 0, {}, [] { I().HowlCnt = 5; I().HowlNotified = 1; },
         [] {
             EXPECT_EQ(I().HowldtEnable, 1u);
             // The count of 5 and the notice set beforehand must both be cleared, so detection
             // starts afresh when the switch is set.
             EXPECT_EQ(I().HowlCnt, 0u);
             EXPECT_EQ(I().HowlNotified, 0u);
             // The record's switch is set as well, because the parameter command expected below
             // passes the record on.
             EXPECT_EQ(P().howlSwitch, 1u);
         },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"input eq -6 dB", AUD_MSG_SET_INPUT_EQ_PARAM, 3, -6, {}, nullptr,
         [] {
             // p1 is the band and p2 the gain in dB. Bands run from 0 to 7, so band 8 is refused.
             // A gain of -6 is accepted and 7 is refused.
             EXPECT_FLOAT_EQ(AudApaGetInputEqGains()[3], -6.0f);
             // All 8 bands are published even though one gain changed. The refusing rows expect 0
             // here, the value left by the zeroed record.
             EXPECT_EQ(P().inEqBandNum, 8u);
             // Guards the read below: a failure leaves this lambda, so a null pointer is never
             // followed.
             ASSERT_NE(P().inEqGains, nullptr);
             EXPECT_FLOAT_EQ(P().inEqGains[3], -6.0f);
             // Index 3 belongs to the 1000 Hz band, so gains and frequencies must use the same
             // band order.
             EXPECT_EQ(P().inEqFreqs[3], 1000);
         },
         {APA_CMD_SET_PARAMS}, {}},
        {"input eq band 8 refused",
         AUD_MSG_SET_INPUT_EQ_PARAM, 8, 1, {}, nullptr, [] { EXPECT_EQ(P().inEqBandNum, 0u); }, {}, {}},
        {"input eq gain 7 refused",
         AUD_MSG_SET_INPUT_EQ_PARAM, 2, 7, {}, nullptr, [] { EXPECT_EQ(P().inEqBandNum, 0u); }, {}, {}},
        {"output mode bluetooth",
         AUD_MSG_SET_OUTPUT_MODE, 5, 0, {}, nullptr, [] { EXPECT_EQ(I().bScoEnable, 1u); }, {}, {}},
        {"output mode 6 refused",
         AUD_MSG_SET_OUTPUT_MODE, 6, 0, {}, [] { I().bScoEnable = 1; }, [] { EXPECT_EQ(I().bScoEnable, 1u); },
         {}, {}},
        {"fence type",
         AUD_MSG_SET_FENCE_TYPE, 2, 0, {}, nullptr, [] { EXPECT_EQ(AudApaGetChnCtx()->fenceType, 0u); }, {}, {}},
        {"circle fence range", AUD_MSG_SET_CIR_FENCE_RANGE, 1, 2, {}, nullptr, nullptr, {}, {}},
    };
    // USB microphone ports are numbered from 24 in these rows: port 25 changes usbMicLink[1], port
    // 29 sets usbMicCardId[5], and port 23 lies below the range and is ignored. Line-in 3A needs
    // both the mode and the type, so the type alone leaves it 0.
    for (const CtrlRow &r : rows) {
        Run(r);
    }
}

// The rows that reach other modules: the echo check start and stop, the reference queues' clear
// and the slave block from a control sender.
TEST_F(MaecCtrl, CheckStartStopAndQueues)
{
    AudSerMsg m = {};
    // One message is reused for the whole test. Only the id changes until the slave block, which
    // also needs its two parameters.
    m.udwTaskID = TASKIDX_AUDCTRL;
    m.uwMsgID = AUD_MSG_START_SF;
    ASSERT_EQ(AudApaProCtrlTaskMsg(&m), 1u);
    EXPECT_EQ(AudSfGetState(), 1u);
    m.uwMsgID = AUD_MSG_STOP_SF;
    ASSERT_EQ(AudApaProCtrlTaskMsg(&m), 1u);
    float frame[AUDS_APA_FRAME_SLOTS * AUDS_APA_FRAME_SLOT_LEN] = {};
    // The stop is judged only after a frame has gone through AudSfProcessInput, which must return
    // 0 and leave the check in state 0.
    EXPECT_EQ(AudSfProcessInput(frame, 1, 1), 0u);
    EXPECT_EQ(AudSfGetState(), 0u);

    AcmQueMgr *q = AudGetSysQueMgr();
    uint32_t err = 0;
    // Takes a free node and posts it to the reference queue by hand, so the queue is not empty
    // before the clear. Without it, the count of 0 below would prove nothing.
    AcmQueNode *n = AcmQueGet(q, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(AcmQuePost(q, n, Q_REF_DATA_3A_F), 0u);
    m.uwMsgID = AUD_MSG_CLEAR_MAEC_BUFFER;
    ASSERT_EQ(AudApaProCtrlTaskMsg(&m), 1u);
    EXPECT_EQ(AcmQueGetNodeNum(q, Q_REF_DATA_3A_F, &err), 0u);

    // With no canceller handle, the slave block is expected to make the library create an
    // instance, which the last line counts.
    AudApaGetChnCtx()->apaHandle = 0u;
    AudmGetApaCfg()->mcseInLen = 1;
    // The message carries only the address of this buffer, so it must stay alive until the handler
    // has returned.
    std::vector<uint8_t> block(AUDS_APA_SLAVE_BLOCK_LEN);
    m.uwMsgID = AUD_MSG_SLAVE_BLOCK;
    m.sdwParam1 = reinterpret_cast<intptr_t>(block.data());
    m.sdwParam2 = static_cast<int32_t>(block.size());
    ASSERT_EQ(AudApaProCtrlTaskMsg(&m), 1u);
    // Exactly one create event: the block must bring up one instance, not one for each part of the
    // work it starts.
    EXPECT_EQ(maectest::Count(Events(), maectest::kCreate), 1u);
}

}  // namespace
