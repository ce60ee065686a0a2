// The engine manager's microphone-array control against a recording AUDCTRL on the real bus and a
// capturing event callback, with the array link's key control: the key table in both modes, the
// angle summaries, the link, enable and answer reports.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_cpus.h"
#include "audm_mic.h"
#include "auds_mic.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"

namespace audtest {
namespace {

// Keeps the length of the event's data but neither pointer nor bytes, which is as much as these
// tests compare.
struct Ev {
    uint32_t type, subType, arg1, arg2;
    size_t len;
};
// Guards g_events between the callback and the test body, whichever thread the callback runs on.
std::mutex g_evMu;
std::vector<Ev> g_events;

void OnEvent(const IAEEvent *ev, void *)
{
    std::lock_guard<std::mutex> lock(g_evMu);
    // Null data is stored as length 0 whatever dataLen says.
    g_events.push_back({ev->type, ev->subType, ev->arg1, ev->arg2, ev->data != nullptr ? ev->dataLen : 0u});
}

// Swapping under the lock reads and empties the list in one step, so an event arriving meanwhile
// is neither lost nor returned twice.
std::vector<Ev> TakeEvents()
{
    std::lock_guard<std::mutex> lock(g_evMu);
    std::vector<Ev> out;
    out.swap(g_events);
    return out;
}

// The broadcasts go to every CPU of the resource list: this process alone.
uint32_t OneCpu(uint32_t *ids, uint32_t max)
{
    // With no room for an id nothing may be written to the array.
    if (max == 0u) {
        return 0u;
    }
    ids[0] = 0u;
    return 1u;
}

// Fields not set here stay 0. Tests also pass a block through it, with the address in p1 and the
// byte length in p2; nothing is copied, so the block must outlive the handler call.
AudSerMsg Plain(uint16_t id, intptr_t p1 = 0, int32_t p2 = 0)
{
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDCTRL;
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return m;
}

class MicCtrl : public ::testing::Test {
protected:
    // Resets both sides, the manager's microphone state and the array link's, because the tests
    // read the key status from each. The recording task is already running by then, so messages
    // posted from here on have a receiver.
    void SetUp() override
    {
        ASSERT_EQ(audctrl_.RegResult(), 0u);
        audctrl_.Start();
        AudmMicReset();
        AudMicResetState();
        ASSERT_EQ(IAESubscribe(OnEvent, nullptr), 0);
        // The other readers stay null; with one CPU listed a broadcast arrives once, which the
        // exact message counts in the tests rely on.
        AudMsgCpuReaders readers = {};
        readers.resourceCpus = OneCpu;
        AudMsgSetCpuReaders(&readers);
        (void)TakeEvents();
        ClearLog();
    }
    void TearDown() override
    {
        (void)IAESubscribe(nullptr, nullptr);
        // The readers and the event callback are set process-wide, so they are taken back here
        // before another test runs.
        AudMsgSetCpuReaders(nullptr);
    }
    // What AUDCTRL got up to a marker sent after the call.
    std::vector<AudSerMsg> Sent()
    {
        // The marker closes the collection: messages queued before it are returned, and the marker
        // itself is dropped.
        AudSerMsg mark = Plain(4001);
        EXPECT_EQ(AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &mark, 0u), 0u);
        std::vector<AudSerMsg> all;
        for (;;) {
            if (!audctrl_.WaitCount(1)) {
                ADD_FAILURE() << "no marker";
                return all;
            }
            for (const Received &r : audctrl_.Take()) {
                if (r.msg.uwMsgID == 4001) {
                    return all;
                }
                all.push_back(r.msg);
            }
        }
    }
    RecordingTask audctrl_{"AUDCTRL", 1024};
};

TEST_F(MicCtrl, KeyTableInBothModes)
{
    // One key press: the mode set beforehand, the event value sent, and what must follow from the
    // pair.
    struct Row {
        uint32_t mode;
        uint32_t event;
        uint32_t status; // the link's key status after the press
        bool muteSent;
    };
    // In both modes event 1 gives status 0 and event 0 gives status 1. The mute messages and their
    // event appear for one combination, mode 1 with event 1.
    for (const Row &r : {Row{0, 1, 0, false}, Row{0, 0, 1, false}, Row{1, 1, 0, true}, Row{1, 0, 1, false}}) {
        AudSerMsg mode = Plain(1246, r.mode);
        // Setting the mode can post messages of its own, so the queue and the event list are
        // drained before the key is pressed; otherwise they would be counted with the press.
        ASSERT_EQ(AudmCtrlSetMicArrayMode(&mode), 0);
        ASSERT_EQ(AudGetMicArrayCtrlMode(), r.mode);
        (void)Sent();
        (void)TakeEvents();
        // The last argument, 2, is the array whose key is pressed, the same number that heads the
        // disable block further down.
        AudSerMsg key = Plain(8, r.event, 2);
        AudmCtrlProMAKeyMsg(&key);
        const std::vector<AudSerMsg> got = Sent();
        // Nine status messages come with each press; the muting case adds 1208 and 1213 behind
        // them, which makes eleven.
        ASSERT_EQ(got.size(), r.muteSent ? 11u : 9u) << r.mode << "/" << r.event;
        for (uint32_t i = 0; i < 9; ++i) {
            EXPECT_EQ(got[i].uwMsgID, 1264u);
            // The first parameter runs from 36 at i = 0 to 44 at i = 8, while the status in the
            // second parameter stays the same.
            EXPECT_EQ(got[i].sdwParam1, static_cast<intptr_t>(36 + i));
            EXPECT_EQ(got[i].sdwParam2, static_cast<int32_t>(r.status));
        }
        EXPECT_EQ(AudmGetMaKeyStatus(), r.status);
        const std::vector<Ev> ev = TakeEvents();
        if (r.muteSent) {
            EXPECT_EQ(got[9].uwMsgID, 1208u);
            // The mute value is the inverse of the key status: status 0 sends 1. The second
            // argument of the event must agree with it.
            EXPECT_EQ(got[9].sdwParam1, r.status == 0u ? 1 : 0);
            EXPECT_EQ(got[10].uwMsgID, 1213u);
            EXPECT_EQ(got[10].sdwParam1, 8);
            EXPECT_EQ(got[10].sdwParam2, 0);
            ASSERT_EQ(ev.size(), 1u);
            EXPECT_EQ(ev[0].type, 2u);
            EXPECT_EQ(ev[0].subType, 0u);
            EXPECT_EQ(ev[0].arg1, 1505u);
            EXPECT_EQ(ev[0].arg2, r.status == 0u ? 1u : 0u);
            EXPECT_EQ(ev[0].len, 0u);
        } else {
            EXPECT_TRUE(ev.empty());
        }
    }
    // A press of a disabled array's key changes nothing.
    uint32_t disable[2] = {2, 0};
    // The block travels by address with its size of 8 bytes as the second parameter: array 2,
    // enable 0.
    AudSerMsg off = Plain(24, reinterpret_cast<intptr_t>(disable), sizeof(disable));
    AudmCtrlProMaEnableMsg(&off);
    // Read after the disable, so the comparison covers the press alone. An accepted event 1 would
    // set status 0, as the table above shows.
    const uint32_t before = AudMicGetKeyCtrlStatus();
    AudSerMsg key = Plain(8, 1, 2);
    AudmCtrlProMAKeyMsg(&key);
    EXPECT_EQ(AudMicGetKeyCtrlStatus(), before);
    (void)Sent();
}

TEST_F(MicCtrl, ModeOneMutesByTheKeyAndForwardsTheMode)
{
    AudSerMsg mode = Plain(1246, 1);
    ASSERT_EQ(AudmCtrlSetMicArrayMode(&mode), 0);
    const std::vector<AudSerMsg> got = Sent();
    // The order matters: mute first, then 1213, and the mode itself is forwarded last. Right after
    // the reset the key status is 0, so the mute value is 1.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].uwMsgID, 1208u);
    EXPECT_EQ(got[0].sdwParam1, 1); // the inverse of key status 0
    EXPECT_EQ(got[1].uwMsgID, 1213u);
    EXPECT_EQ(got[2].uwMsgID, 1246u);
    EXPECT_EQ(AudmCtrlSetMicArrayMode(nullptr), 1);
}

// Uses no fixture, as the summary is computed from the samples passed in and needs neither bus nor
// callback.
TEST(AngleSummary, RunLengthTexts)
{
    // Here reported is the return value: 0 for samples that are -1 throughout, 1 for the other
    // rows. The text is written in both cases.
    struct Row {
        const char *name;
        std::vector<float> samples;
        int reported;
        std::string text;
    };
    // Samples 0 to 29 are 12.5, 30 to 59 are -1, sample 60 is 7 and 61 to 89 are 12.5 again. That
    // reads as 30, 30, 1 and 29, and a run of one is written without a count.
    std::vector<float> mixed(90, 12.5f);
    for (int i = 30; i < 60; ++i) {
        mixed[i] = -1.0f;
    }
    mixed[60] = 7.0f;
    std::vector<float> zeros(90, 0.0f);
    // The change falls on the last sample, so the final run has to be written after the samples
    // have ended: 0*89 and then 45.
    zeros[89] = 45.0f;
    const std::vector<Row> rows = {
        {"all 12.5", std::vector<float>(90, 12.5f), 1, "12.5*90,"},
        {"mixed runs", mixed, 1, "12.5*30,-1*30,7,12.5*29,"},
        {"zeros then one", zeros, 1, "0*89,45,"},
        {"all -1", std::vector<float>(90, -1.0f), 0, "-1*90,"},
    };
    for (const Row &r : rows) {
        char text[6072];
        EXPECT_EQ(AudmAngleSummary(r.samples.data(), 90, text, sizeof(text)), r.reported) << r.name;
        EXPECT_EQ(std::string(text), r.text) << r.name;
    }
}

TEST_F(MicCtrl, AngleReportsSampleEveryThirtyFirstAndSummariseNinety)
{
    uint8_t info[AUDM_ANGLE_REPORT_LEN] = {0};
    const float angle = 12.5f;
    // The angle is the first float of the report; the remaining bytes stay zero.
    std::memcpy(info, &angle, sizeof(angle));
    size_t lines = 0;
    // One report in 31 is sampled and a summary needs 90 samples, so 31 * 90 = 2790 reports make
    // exactly one summary.
    for (uint32_t i = 0; i < 2790; ++i) {
        AudSerMsg m = Plain(34, reinterpret_cast<intptr_t>(info), AUDM_ANGLE_REPORT_LEN);
        AudmCtrlProAngleResultMsg(&m);
        // At index 2788 the 2789th report has been handled, one short of the 90th sample, so no
        // summary line may exist yet.
        if (i == 2789 - 1) {
            for (const LogLine &l : LogLines()) {
                lines += l.text.find("SDLOCN NotifyEvent") != std::string::npos ? 1 : 0;
            }
            EXPECT_EQ(lines, 0u) << "not before the 90th sample";
        }
    }
    lines = 0;
    for (const LogLine &l : LogLines()) {
        if (l.text.find("SDLOCN NotifyEvent, 12.5*90,") != std::string::npos) {
            ++lines;
        }
    }
    EXPECT_EQ(lines, 1u);
    const std::vector<Ev> ev = TakeEvents();
    // Sampling limits the log line and not the events: each report raises its own.
    ASSERT_EQ(ev.size(), 2790u);
    EXPECT_EQ(ev[0].type, 7u);
    EXPECT_EQ(ev[0].subType, 6u);
    EXPECT_EQ(ev[0].len, AUDM_ANGLE_REPORT_LEN);

    // 90 samples of -1: no line, and the history starts again.
    const float none = -1.0f;
    std::memcpy(info, &none, sizeof(none));
    ClearLog();
    // A second full round of 2790 reports. Samples of 12.5 left over from the first round would
    // make the summary worth reporting and bring the line back.
    for (uint32_t i = 0; i < 2790; ++i) {
        AudSerMsg m = Plain(34, reinterpret_cast<intptr_t>(info), AUDM_ANGLE_REPORT_LEN);
        AudmCtrlProAngleResultMsg(&m);
    }
    EXPECT_FALSE(LogHas("Audm", "SDLOCN NotifyEvent"));
    // A 207-byte report is not one.
    AudSerMsg bad = Plain(34, reinterpret_cast<intptr_t>(info), AUDM_ANGLE_REPORT_LEN - 1);
    (void)TakeEvents();
    AudmCtrlProAngleResultMsg(&bad);
    // The list was emptied just before the call, so the events of the second round can't hide one
    // raised by the short report.
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_TRUE(LogHas("Audm", "sdlocnInfoPtr"));
}

TEST_F(MicCtrl, LinkEnableAndExternalAnswers)
{
    // The block is four 16-bit values, 8 bytes, and it results in one message to AUDCTRL.
    uint16_t link[4] = {3, 1, 0, 1};
    AudSerMsg m = Plain(23, reinterpret_cast<intptr_t>(link), sizeof(link));
    AudmCtrlProMaLinkMsg(&m);
    std::vector<AudSerMsg> got = Sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].uwMsgID, 2831u);


    // The first word of an answer is the microphone id and the second the command. Left at zero,
    // the block is a command 0 answer, which is passed on as 2832.
    uint8_t answer[24 + 52] = {0};
    AudSerMsg version = Plain(22, reinterpret_cast<intptr_t>(answer), sizeof(answer));
    AudmCtrlProcMicHandleSlaveMsg(&version);
    got = Sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].uwMsgID, 2832u);

    // Id 3 with command 2: the answer is logged with its id, but the gain step is not entered.
    const uint32_t flashFrom3[2] = {3, 2};
    std::memcpy(answer, flashFrom3, sizeof(flashFrom3));
    ClearLog();
    AudSerMsg flash = Plain(22, reinterpret_cast<intptr_t>(answer), sizeof(answer));
    AudmCtrlProcMicHandleSlaveMsg(&flash);
    EXPECT_TRUE(LogHas("Audm", "AUDIO_E_MIC_CMD_FLASH return. enMicId[3]"));
    // This has to be checked before the id 0 answer below, which logs that text, as the log is not
    // cleared in between.
    EXPECT_FALSE(LogHas("Audm", "Get float mic gain fail."));
    // With id 0 the same command goes on to read the gain. That read fails in this setup, and the
    // failure line shows that the step was reached.
    const uint32_t flashFrom0[2] = {0, 2};
    std::memcpy(answer, flashFrom0, sizeof(flashFrom0));
    AudSerMsg own = Plain(22, reinterpret_cast<intptr_t>(answer), sizeof(answer));
    AudmCtrlProcMicHandleSlaveMsg(&own);
    EXPECT_TRUE(LogHas("Audm", "[AudmCtrlProcMirraEquipFlashAction]Get float mic gain fail."));
    const uint32_t unknown[2] = {0, 9};
    std::memcpy(answer, unknown, sizeof(unknown));
    AudSerMsg other = Plain(22, reinterpret_cast<intptr_t>(answer), sizeof(answer));
    AudmCtrlProcMicHandleSlaveMsg(&other);
    EXPECT_TRUE(LogHas("Audm", "Current mic cmd is not support"));
    // Neither the flash answers nor the unknown command 9 send anything to AUDCTRL.
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace audtest
