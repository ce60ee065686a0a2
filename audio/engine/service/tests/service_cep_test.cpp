// The service control task's heartbeat, tick, state checks, recorders and delay test on the real
// bus and the real frame queues. The test holds the tick timer's callback and runs it by hand;
// stand-in tasks under the engine's task names record what reaches them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "aud_loop_timer.h"
#include "aud_msg_ids.h"
#include "audm_xml_cfg.h"
#include "auds_ctrl_cep.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "loop_timer_seam.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

// Closes a Drain. It must differ from the ids under test, or Drain would take a real message for
// its end.
constexpr uint16_t kMarker = 0xFFF1;
// A recognisable CPU value: the heartbeat and both driver reports must carry it in sdwParam1.
constexpr int32_t kLocalCpu = 0x3;

using audtest::CaptureTimer;
using audtest::TimerSeam;

std::atomic<uint32_t> g_platformReads{0};
std::atomic<uint32_t> g_hdmiReads{0};
uint32_t PlatformReads()
{
    return g_platformReads.load();
}
uint32_t HdmiReads()
{
    return g_hdmiReads.load();
}

void ResetRec(intptr_t task, int32_t on)
{
    // The first parameter picks the recorder: here 3 goes with AUDCTRL, 4 with AUDAI and 5 with
    // AUDAO. The second switches it on or off, and either way the records are emptied.
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDCTRL;
    m.uwMsgID = AUD_MSG_RESET_MSG_REC;
    m.sdwParam1 = task;
    m.sdwParam2 = on;
    AudsProResetMsgRec(&m);
}

uint32_t EnableDelay(intptr_t k)
{
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDMCTRL;
    m.uwMsgID = AUD_MSG_MSC_DELAY_TEST_ENABLE;
    // k is the payload size in units of 1024 bytes, so 2 asks for 2048 and 64 for 65536.
    m.sdwParam1 = k;
    return AudCtrlEnableDelayTest(&m);
}

size_t CountLog(const std::string &module, const std::string &text)
{
    size_t n = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        // Counts lines, not occurrences: a line that holds the text twice adds one.
        n += (l.module == module && l.text.find(text) != std::string::npos) ? 1u : 0u;
    }
    return n;
}

class ServiceCep : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader's configuration is shared by the whole program, so the old CPU value is kept
        // here and put back in TearDown.
        savedCpu_ = AudmXmlLoaderCfg()->localCpu;
        AudmXmlLoaderCfg()->localCpu = kLocalCpu;
        for (RecordingTask *t : {&ctrl_, &audm_, &ai_, &ao_, &monit_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        // The seam is in place before the timers are made, so the test receives their callbacks
        // and no real timer runs.
        AudLoopTimerSetSeam(CaptureTimer, &seam_);
        ASSERT_EQ(AudCtrlCepInit(AUDS_CEP_LIMIT, nullptr), 0u);
        audtest::ClearLog();
    }
    void TearDown() override
    {
        // Taken down while the seam is still set, so the timers end on the side where they were
        // made.
        AudCtrlCepDeInit();
        AudLoopTimerSetSeam(nullptr, nullptr);
        AudCtrlCepBindStreamCounters(nullptr, nullptr);
        AudmXmlLoaderCfg()->localCpu = savedCpu_;
    }

    // What task got up to a marker sent to it now.
    static std::vector<Received> Drain(RecordingTask &task, uint32_t dst)
    {
        // The marker travels behind whatever was sent before it, so once it arrives the earlier
        // messages have arrived too. That also lets a test prove that nothing was sent, without
        // waiting for a timeout.
        AudSerMsg m = {};
        m.uwMsgID = kMarker;
        EXPECT_EQ(AudsTransferMsg(TASKIDX_AUDDBG, dst, &m, 0u), 0u);
        std::vector<Received> all;
        // Take may return only part of the queue, so batches are joined until the marker is the
        // last entry. Nothing else may send to this task meanwhile, or the marker would not be
        // last.
        while (all.empty() || all.back().msg.uwMsgID != kMarker) {
            EXPECT_TRUE(task.WaitCount(1));
            std::vector<Received> got = task.Take();
            all.insert(all.end(), got.begin(), got.end());
        }
        all.pop_back();
        return all;
    }

    static AudSerMsg Msg(uint32_t src, uint32_t id, intptr_t p1 = 0, int32_t p2 = 0)
    {
        AudSerMsg m = {};
        m.udwTaskID = src;
        m.uwMsgID = static_cast<uint16_t>(id);
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return m;
    }

    void StartTimer()
    {
        const AudSerMsg beat = Msg(TASKIDX_AUDMCTRL, AUD_MSG_HEART_BEAT_TO_SLAVE, 0x7);
        // The first manager heartbeat is what makes the timers, two of them. No real time passes;
        // a test then runs the callbacks or the timer messages itself.
        AudCtrlProMasterHeartbeat(&beat);
        ASSERT_EQ(seam_.created, 2u);
    }

    int32_t savedCpu_ = 0;
    TimerSeam seam_;
    RecordingTask ctrl_{"AUDCTRL", 1024};
    RecordingTask audm_{"AUDMCTRL", 1024};
    RecordingTask ai_{"AUDAI", 64};
    RecordingTask ao_{"AUDAO", 64};
    RecordingTask monit_{"AUDMONIT", 64};
};

// Six seconds of the timers' expiries, each timer at its own period from when it was made (the
// timer service's 10 ms ticks; timers due on the same tick in the order made): the k-th 100 ms
// tick asks for the AI report when k % 3 == 0, else beats and asks for the AO report when
// k % 10 == 0, else sends nothing -- and on those empty ticks no timer expires: 26 expiries, not
// the 60 of a timer on every 100 ms tick.
TEST_F(ServiceCep, TickPattern)
{
    StartTimer();
    ASSERT_EQ(seam_.all.size(), 2u);
    uint32_t expiries = 0;
    for (uint32_t t = 1; t <= 600; ++t) {
        std::vector<uint32_t> ids;
        for (const auto &[callback, interval] : seam_.all) {
            ASSERT_GT(interval, 0u);
            // A timer made with interval n expires on ticks n, 2n and so on, counted from its
            // making.
            if (t % interval == 0u) {
                ++expiries;
                EXPECT_EQ(callback(nullptr), 0);
            }
        }
        // Drained on each of the 600 ticks, so a message on a tick that should be silent is caught
        // there.
        for (const Received &r : Drain(ctrl_, TASKIDX_AUDCTRL)) {
            EXPECT_EQ(r.msg.udwTaskID, TASKIDX_AUDTIMER);
            ids.push_back(r.msg.uwMsgID);
        }
        std::vector<uint32_t> expect;
        if (t % AUDS_TICK_TIMER_TICKS == 0u) {
            const uint32_t k = t / AUDS_TICK_TIMER_TICKS;
            // The test for 3 comes first, so at k = 30 and 60, multiples of both, only the AI
            // report is expected.
            if (k % 3u == 0u) {
                expect = {1023};
            } else if (k % 10u == 0u) {
                expect = {1008, 1024};
            }
        }
        EXPECT_EQ(ids, expect) << "10 ms tick " << t;
        // Written out with fixed ticks beside the computed expectation, so a changed
        // AUDS_TICK_TIMER_TICKS cannot shift both sides unnoticed.
        if (t == 100 || t == 200 || t == 400) {
            EXPECT_EQ(ids, (std::vector<uint32_t>{1008, 1024}));
        }
        if (t == 300 || t == 600) {
            EXPECT_EQ(ids, (std::vector<uint32_t>{1023}));
        }
    }
    // Among k = 1 to 60 there are 20 multiples of 3 and 6 multiples of 10, which makes 26. On k =
    // 30 and 60 two timers expire on the same tick.
    EXPECT_EQ(expiries, 26u);
}

TEST_F(ServiceCep, TimerStartsWithTheFirstManagerHeartbeat)
{
    // Before it, a heartbeat tick only counts and logs: nothing is sent.
    AudCtrlProHeartBeatTimerMsg();
    EXPECT_TRUE(audtest::LogHas("Auds", "Failed to connect Audm."));
    EXPECT_EQ(seam_.created, 0u);
    EXPECT_TRUE(Drain(audm_, TASKIDX_AUDMCTRL).empty());
    EXPECT_TRUE(Drain(monit_, TASKIDX_AUDMONIT).empty());

    StartTimer();
    const AudSerMsg beat = Msg(TASKIDX_AUDMCTRL, AUD_MSG_HEART_BEAT_TO_SLAVE, 0x7);
    AudCtrlProMasterHeartbeat(&beat);
    // A second heartbeat is counted but makes no further timers, so there are still two and one
    // success line.
    EXPECT_EQ(seam_.created, 2u);
    EXPECT_EQ(CountLog("Auds", "Aud set timer success."), 1u);
    const AudsCepInfo *cep = AudsGetCepInfo();
    EXPECT_EQ(cep->connected, 1u);
    EXPECT_EQ(cep->beatsReceived, 2u);
    // The heartbeat clears the misses, including the one counted before the connection.
    EXPECT_EQ(cep->missed, 0u);

    const AudSerMsg tick = Msg(TASKIDX_AUDTIMER, AUD_MSG_SLAVE_HEART_BEAT_TIMER);
    // One tick does two things: it sends the slave's heartbeat to the manager and passes the timer
    // message on to the monitor, still with the timer as its sender.
    AudCtrlProTimerMsg(&tick);
    std::vector<Received> toAudm = Drain(audm_, TASKIDX_AUDMCTRL);
    ASSERT_EQ(toAudm.size(), 1u);
    EXPECT_EQ(toAudm[0].msg.udwTaskID, TASKIDX_AUDCTRL);
    EXPECT_EQ(toAudm[0].msg.uwMsgID, AUDS_MSG_HEART_BEAT_TO_MASTER);
    EXPECT_EQ(toAudm[0].msg.sdwParam1, kLocalCpu);
    std::vector<Received> toMonit = Drain(monit_, TASKIDX_AUDMONIT);
    ASSERT_EQ(toMonit.size(), 1u);
    EXPECT_EQ(toMonit[0].msg.udwTaskID, TASKIDX_AUDTIMER);
    EXPECT_EQ(toMonit[0].msg.uwMsgID, AUD_MSG_SLAVE_HEART_BEAT_TIMER);
    EXPECT_EQ(cep->sentCount, 1u);
    // Each tick counts as missed until a manager heartbeat clears the count.
    EXPECT_EQ(cep->missed, 1u);
    // A limit of 0 is refused.
    EXPECT_EQ(AudCtrlCepInit(0u, nullptr), AUDS_CEP_INIT_FAILED);
}

std::atomic<uint32_t> g_cepTimeouts{0};
void CountTimeout()
{
    ++g_cepTimeouts;
}

TEST_F(ServiceCep, SixteenSilentTicksGiveOneTimeout)
{
    // Initialised again to add the callback, since SetUp passes none.
    ASSERT_EQ(AudCtrlCepInit(AUDS_CEP_LIMIT, CountTimeout), 0u);
    StartTimer();
    g_cepTimeouts = 0;
    const AudSerMsg tick = Msg(TASKIDX_AUDTIMER, AUD_MSG_SLAVE_HEART_BEAT_TIMER);
    for (int i = 1; i <= 15; ++i) {
        AudCtrlProTimerMsg(&tick);
    }
    EXPECT_EQ(CountLog("Auds", "Err. Rcv Cep heartbeat timeout ~!"), 0u);
    // The 16th tick in silence gives the log line and the callback together, and the count starts
    // again from 0.
    AudCtrlProTimerMsg(&tick);
    EXPECT_EQ(CountLog("Auds", "Err. Rcv Cep heartbeat timeout ~!"), 1u);
    EXPECT_EQ(g_cepTimeouts.load(), 1u);
    EXPECT_EQ(AudsGetCepInfo()->missed, 0u);
    // A manager heartbeat in between starts the count again; the service keeps beating.
    for (int i = 0; i < 10; ++i) {
        AudCtrlProTimerMsg(&tick);
    }
    // The 10 ticks before and the 15 after would reach 16 together; the heartbeat between them
    // keeps each run below it.
    const AudSerMsg beat = Msg(TASKIDX_AUDMCTRL, AUD_MSG_HEART_BEAT_TO_SLAVE, 0x7);
    AudCtrlProMasterHeartbeat(&beat);
    for (int i = 0; i < 15; ++i) {
        AudCtrlProTimerMsg(&tick);
    }
    EXPECT_EQ(CountLog("Auds", "Err. Rcv Cep heartbeat timeout ~!"), 1u);
    // 15 + 1 + 10 + 15 ticks: a timeout does not stop the service from sending its own heartbeat.
    EXPECT_EQ(AudsGetCepInfo()->sentCount, 41u);
    EXPECT_EQ(Drain(audm_, TASKIDX_AUDMCTRL).size(), 41u);
}

TEST_F(ServiceCep, ReportsAndPlatformStateChecks)
{
    ASSERT_EQ(AudsInitSysQue(), 0u);
    AudCtrlCepBindStreamCounters(PlatformReads, HdmiReads);
    const AudSerMsg ai = Msg(TASKIDX_AUDTIMER, AUD_MSG_SYS_DRIVE_REPORT_AI);
    const AudSerMsg ao = Msg(TASKIDX_AUDTIMER, AUD_MSG_SYS_DRIVE_REPORT_AO);
    // A first check settles what earlier tests of this program left.
    AudCtrlProTimerMsg(&ai);
    // The second check sees no movement since the first, so a reading state left behind is
    // switched off before the steps begin.
    AudCtrlProTimerMsg(&ai);
    (void)Drain(ctrl_, TASKIDX_AUDCTRL);
    (void)Drain(ai_, TASKIDX_AUDAI);

    AudCtrlProTimerMsg(&ao);
    std::vector<Received> toAo = Drain(ao_, TASKIDX_AUDAO);
    ASSERT_EQ(toAo.size(), 1u);
    EXPECT_EQ(toAo[0].msg.udwTaskID, TASKIDX_AUDCTRL);
    EXPECT_EQ(toAo[0].msg.uwMsgID, 1024u);
    EXPECT_EQ(toAo[0].msg.sdwParam1, kLocalCpu);

    AcmQueMgr *mgr = AudGetSysQueMgr();
    ASSERT_NE(mgr, nullptr);
    const uint32_t pool = AudsGetQueIdByName("Q_RAW_DATA_8MS_E");
    // One AI check each: the counter values it finds, whether a play frame passed, and the
    // messages the control task must send itself.
    struct Step {
        const char *what;
        uint32_t platform, hdmi;
        bool play;
        std::vector<std::pair<uint32_t, intptr_t>> sent; // to AUDCTRL itself
    };
    // Only a change of state is sent. The platform counter going from 0 to 5 gives 1251 with 1, 5
    // to 9 is still reading and gives nothing, and 9 to 9 gives 1251 with 0. The values stay put
    // where a step must show a stop.
    const std::vector<Step> steps = {
        {"nothing moves", 0, 0, false, {}},
        {"the platform reads", 5, 0, false, {{1251, 1}}},
        {"it reads on", 9, 0, false, {}},
        {"it stopped", 9, 0, false, {{1251, 0}}},
        {"the platform plays", 9, 0, true, {{1250, 1}}},
        {"it stopped playing", 9, 0, false, {{1250, 0}}},
        {"HDMI reads", 9, 4, false, {{1294, 1}}},
        {"everything stopped", 9, 4, false, {{1294, 0}}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        g_platformReads = s.platform;
        g_hdmiReads = s.hdmi;
        // The node is queued, taken out and returned, so the play queue is empty again when the
        // check runs. Play has to be noticed by the traffic, not by the fill level.
        if (s.play) {
            uint32_t err = 0;
            AcmQueNode *node = AcmQueGet(mgr, pool, &err, __FILE__, __LINE__);
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(AcmQuePost(mgr, node, Q_AI_ANDROID_PLAY_F), 0u);
            AcmQueNode *back = AcmQueGet(mgr, Q_AI_ANDROID_PLAY_F, &err, __FILE__, __LINE__);
            ASSERT_NE(back, nullptr);
            ASSERT_EQ(AcmQueReturn(mgr, back, __FILE__, __LINE__), 0u);
        }
        // The AI report goes out on each check, whether or not a state changed.
        AudCtrlProTimerMsg(&ai);
        std::vector<Received> toAi = Drain(ai_, TASKIDX_AUDAI);
        ASSERT_EQ(toAi.size(), 1u);
        EXPECT_EQ(toAi[0].msg.uwMsgID, 1023u);
        EXPECT_EQ(toAi[0].msg.sdwParam1, kLocalCpu);
        std::vector<std::pair<uint32_t, intptr_t>> sent;
        for (const Received &r : Drain(ctrl_, TASKIDX_AUDCTRL)) {
            EXPECT_EQ(r.msg.udwTaskID, TASKIDX_AUDCTRL);
            sent.emplace_back(r.msg.uwMsgID, r.msg.sdwParam1);
        }
        EXPECT_EQ(sent, s.sent);
    }
    EXPECT_EQ(CountLog("Auds", "Aud primhal play status change, playStatus[1]"), 1u);
    // An id the timer handler does not know is logged with sender and id.
    const AudSerMsg other = Msg(TASKIDX_AUDTIMER, 5);
    AudCtrlProTimerMsg(&other);
    EXPECT_TRUE(audtest::LogHas("Auds", "error msg, Task[11] Msg[5]."));
}

TEST_F(ServiceCep, RecorderKeepsTheNewest3000)
{
    const AudSerMsg resetCtrl = Msg(TASKIDX_AUDCTRL, AUD_MSG_RESET_MSG_REC, 3, 1);
    AudsProResetMsgRec(&resetCtrl);
    // 3001 records for 3000 places, numbered by sdwParam1: the newest, 3000, ends up at index 0,
    // and number 0 falls out.
    for (intptr_t i = 0; i <= 3000; ++i) {
        const AudSerMsg m = Msg(TASKIDX_AUDMCTRL, 1100, i);
        AudsRecMsg(TASKIDX_AUDCTRL, &m);
    }
    const AudSerMsg fromAndroid = Msg(TASKIDX_AIANDROID, 1100, -1);
    // The negative values tag messages that must not be recorded, by their sender here and by
    // their id below. Index 0 still holding 3000 proves they were left out.
    AudsRecMsg(TASKIDX_AUDCTRL, &fromAndroid);
    for (uint32_t id : {1007u, 1008u, 1023u, 3801u}) {
        const AudSerMsg m = Msg(TASKIDX_AUDMCTRL, id, -2);
        AudsRecMsg(TASKIDX_AUDCTRL, &m);
    }
    const AudmMsgRecord *rec = nullptr;
    uint32_t count = 0;
    AudsGetMsgRecord(TASKIDX_AUDCTRL, &rec, &count);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(count, 3000u);
    EXPECT_EQ(rec[0].msg.sdwParam1, 3000);
    EXPECT_EQ(rec[0].valid, 1u);
    EXPECT_EQ(rec[0].rcvTaskId, TASKIDX_AUDCTRL);
    EXPECT_EQ(rec[2999].msg.sdwParam1, 1); // the first one was pushed out
    std::vector<AudmMsgRecord> copy(3000);
    // Asking for more than the recorder holds yields 3000, which is also the size of copy.
    EXPECT_EQ(AudsCopyMsgRecord(TASKIDX_AUDCTRL, copy.data(), 5000u), 3000u);
    EXPECT_EQ(copy[1].msg.sdwParam1, 2999);

    // AUDAI records only once a reset switched its recorder on; AUDAI excludes 3801 only.
    const AudSerMsg m = Msg(TASKIDX_AUDCTRL, 1023, 11);
    AudsRecMsg(TASKIDX_AUDAI, &m);
    AudsGetMsgRecord(TASKIDX_AUDAI, &rec, &count);
    EXPECT_EQ(rec[0].valid, 0u);
    ResetRec(4, 1);
    AudsRecMsg(TASKIDX_AUDAI, &m);
    // rec was fetched before the reset and is read again without a new call: it points at the live
    // table.
    EXPECT_EQ(rec[0].valid, 1u);
    EXPECT_EQ(rec[0].msg.uwMsgID, 1023u);
    ResetRec(4, 0);
    // Switching off also empties what was recorded.
    EXPECT_EQ(rec[0].valid, 0u);
    AudsRecMsg(TASKIDX_AUDAI, &m);
    EXPECT_EQ(rec[0].valid, 0u);

    // A task without a recorder gives null and a count of 0, replacing the earlier values.
    AudsGetMsgRecord(6, &rec, &count);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(count, 0u);
    AudsProResetMsgRec(&resetCtrl);
}

// AUDAO records on its own thread while AUDCTRL resets its recorder and the debug side copies it.
TEST_F(ServiceCep, RecorderResetRacesRecording)
{
    ResetRec(5, 1);
    std::atomic<bool> stop{false};
    std::thread recorder([&] {
        for (intptr_t i = 0; !stop.load(); ++i) {
            // The 7 is a fingerprint: a record marked valid before its message is complete would
            // show another value.
            const AudSerMsg m = Msg(TASKIDX_AUDCTRL, 1100, i, 7);
            AudsRecMsg(TASKIDX_AUDAO, &m);
        }
    });
    std::vector<AudmMsgRecord> copy(16);
    for (int i = 0; i < 50; ++i) {
        ResetRec(5, 1);
        // A copy returns 16 entries even right after a reset; the places not yet filled have valid
        // at 0.
        ASSERT_EQ(AudsCopyMsgRecord(TASKIDX_AUDAO, copy.data(), 16u), 16u);
        for (const AudmMsgRecord &r : copy) {
            // Every record is either empty or whole.
            EXPECT_TRUE(r.valid == 0u || (r.msg.sdwParam2 == 7 && r.rcvTaskId == TASKIDX_AUDAO));
        }
    }
    // Set before the join, as the recorder's loop ends only on this flag.
    stop = true;
    recorder.join();
    ResetRec(5, 0);
}

uint64_t g_nowMs = 0;
uint32_t g_sleeps = 0;
uint64_t FakeNow(void *)
{
    return g_nowMs;
}
void FakeSleep(void *, uint32_t ms)
{
    // Adds up the requested time without moving g_nowMs, so the sleeps cannot distort the measured
    // delays.
    g_sleeps += ms;
}

TEST_F(ServiceCep, DelayTestStopsAt500Results)
{
    // Static, so the operations stay valid for as long as the seam may use them.
    static const AudClockOps kClock = {FakeNow, FakeSleep, nullptr};
    AudClockSetSeam(&kClock);
    g_nowMs = 100;
    g_sleeps = 0;
    ASSERT_EQ(EnableDelay(2), 0u);
    std::vector<Received> got = Drain(audm_, TASKIDX_AUDMCTRL);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.udwTaskID, TASKIDX_AUDCTRL);
    EXPECT_EQ(got[0].msg.uwMsgID, AUDS_MSG_MSC_DELAY_TEST);
    EXPECT_EQ(got[0].data.size(), 2048u);
    const AudsDelayTestInfo *info = AudsGetDelayTestInfo();
    const AudSerMsg answer = Msg(TASKIDX_AUDMCTRL, AUD_MSG_MSC_DELAY_TEST);
    for (uint32_t i = 0; i < 501; ++i) {
        // The stored delay is one way: 4 ms there and back are 4000 us, and half of that is 2000.
        g_nowMs += 4; // each round trip takes 4 ms of the test's clock
        AudCtrlProDelayTest(&answer);
    }
    EXPECT_EQ(info->counter, 500u);
    EXPECT_EQ(info->delayUs[0], 2000u);
    EXPECT_EQ(info->delayUs[499], 2000u);
    // 500 ms over 500 stored results; the 501st answer neither sleeps nor sends.
    EXPECT_EQ(g_sleeps, 500u);
    // One message per stored result after the first; the 501st answer sent nothing.
    EXPECT_EQ(Drain(audm_, TASKIDX_AUDMCTRL).size(), 500u);

    // Sizes from the message are bounded.
    EXPECT_EQ(EnableDelay(0), 1u);
    EXPECT_EQ(EnableDelay(65), 1u);
    EXPECT_EQ(EnableDelay(-1), 1u);
    // A refused size leaves the finished run as it was, while an accepted one starts again from 0.
    EXPECT_EQ(info->counter, 500u);
    ASSERT_EQ(EnableDelay(64), 0u);
    got = Drain(audm_, TASKIDX_AUDMCTRL);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.size(), 65536u);
    EXPECT_EQ(info->counter, 0u);
    AudClockSetSeam(nullptr);
}

}  // namespace
