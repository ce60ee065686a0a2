// The PCM device layer on real device threads over the virtual and stub back ends.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_hal_clock.h"
#include "aud_pcm_dev.h"
#include "ivoxel.h"
#include "vyra_audio_hal_abi.h"
#include "vyra_test_paths.h"

namespace {

// Guards g_pcmLines, which device threads append to while the test thread searches it.
std::mutex g_pcmLogMutex;
std::vector<std::string> g_pcmLines;

// Stands in for the library's log output and keeps each message as its level, a space and the
// text, so a search can include the level, as in "2 pcmDirect:". Text beyond the buffer is cut.
// The formatting is done before the lock is taken, to keep the lock short.
void PcmRecordLog(int32_t level, const char *, int32_t, const char *format, ...)
{
    char text[1200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_pcmLogMutex);
    g_pcmLines.push_back(std::to_string(level) + " " + text);
}

// Counts the lines that contain the part; a line with the part in it twice counts once.
size_t CountLines(const std::string &part)
{
    std::lock_guard<std::mutex> lock(g_pcmLogMutex);
    size_t n = 0;
    for (const auto &l : g_pcmLines) {
        n += (l.find(part) != std::string::npos) ? 1 : 0;
    }
    return n;
}

// Returns the first match as a copy, since a device thread may grow the vector as soon as the lock
// is released. Empty means that no line matched.
std::string FindLine(const std::string &part)
{
    std::lock_guard<std::mutex> lock(g_pcmLogMutex);
    for (const auto &l : g_pcmLines) {
        if (l.find(part) != std::string::npos) {
            return l;
        }
    }
    return "";
}

// Polls about once a millisecond for at least 20 seconds, then looks one last time, so that a
// condition met during the final sleep still counts. It returns as soon as the condition holds, so
// the long limit costs time only on failure.
bool WaitFor(const std::function<bool()> &done)
{
    for (int i = 0; i < 20000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Prepares a stereo device that isn't open yet. The period is a hundredth of the rate, so 10 ms:
// 480 frames at 48000. The id 11 appears in the log as hexadecimal b. Device threads work on the
// raw pointer, so a test has to see its thread end before the returned owner goes out of scope.
std::unique_ptr<AudPcmDevInfo> MakeDevice(uint32_t type, uint32_t rate, AudPcmProcFunc proc, uint32_t core = 255)
{
    auto d = std::make_unique<AudPcmDevInfo>();
    AudPcmDevCapability cap{};
    cap.pcmDevID = 11;
    cap.defaultOpen = 1;
    cap.audioType = type;
    cap.taskAffinity = core;
    cap.pcmCfg.channels = 2;
    cap.pcmCfg.rate = rate;
    cap.pcmCfg.period_size = rate / 100;
    cap.pcmCfg.period_count = 4;
    snprintf(cap.pcmCfg.name, sizeof(cap.pcmCfg.name), "spk");
    AudInitPcmDevCfg(d.get(), &cap, proc, AUD_PCM_DIRECT_OUT);
    // Written after the init call, so this name stands whatever the init put there. The log lines
    // the tests look for carry it, while "spk" stays the name in the configuration.
    snprintf(d->pcmName, sizeof(d->pcmName), "SOFT_SPK");
    return d;
}

// Sends the library's log to PcmRecordLog once for the suite and empties the record before each
// test, which is what lets the tests expect exact line counts.
class PcmDev : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetAudAdaptLogFuncPtr(PcmRecordLog); }
    void SetUp() override
    {
        std::lock_guard<std::mutex> lock(g_pcmLogMutex);
        g_pcmLines.clear();
    }
    void TearDown() override
    {
        // The clock seam of the retry test lives on that test's stack, so the library must not
        // keep the pointer for later tests.
        AudHalSetClockSeam(nullptr);
        // TearDown runs after the locals of the test body are gone, so this check comes too late
        // to protect a device. The tests wait for threadCreated to fall to 0 themselves.
        EXPECT_EQ(AudHalWaitDeviceThreads(10000), 0u);
    }
};

TEST(PcmTables, RatesFramesAndFormats)
{
    const uint32_t sizes[] = {2, 4, 1, 4, 3, 2, 4, 3, 4, 4, 4, 0};
    for (uint32_t f = 0; f < 12; ++f) {
        EXPECT_EQ(AudGetFormatSize(f), sizes[f]) << f;
    }
    const uint32_t rates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(AudioGetSampleRateByIdx(i), rates[i]);
        EXPECT_EQ(AudioGetIdxBySampleRate(rates[i]), i);
        EXPECT_EQ(AudGetSampleRateIdx(rates[i]), i);
        // 22050 has an index in the rate table, yet it is the one rate of the eight that a PCM
        // device may not use.
        EXPECT_EQ(AudIsPcmDevRate(rates[i]), rates[i] != 22050);
    }
    // Past the end of the table a rate is answered with 0, and an unknown rate with 8, one more
    // than the last index.
    EXPECT_EQ(AudioGetSampleRateByIdx(8), 0u);
    EXPECT_EQ(AudioGetIdxBySampleRate(11025), 8u);
    // This lookup knows fewer rates than AudioGetIdxBySampleRate: 22050 and 96000 have an index
    // there but give 8 here.
    EXPECT_EQ(AudGetSampleRate(48000), 5u);
    EXPECT_EQ(AudGetSampleRate(32000), 3u);
    EXPECT_EQ(AudGetSampleRate(22050), 8u);
    EXPECT_EQ(AudGetSampleRate(96000), 8u);
    EXPECT_EQ(AudioGetFrameLenMsByIdx(1), 10u);
    EXPECT_EQ(AudioGetFrameLenMsByIdx(3), 0u);
    // Not the same table as AudGetFormatSize: for 3 that one gives 4 and this one 0, and for 9
    // they give 4 and 2.
    EXPECT_EQ(AudGetSampleSize(1), 4u);
    EXPECT_EQ(AudGetSampleSize(3), 0u);
    EXPECT_EQ(AudGetSampleSize(9), 2u);
    // Index 5 is 48000, so two channels make 96000 samples a second, and frame length index 1,
    // which is 10 ms, makes 960 of them. An unknown index gives 0.
    EXPECT_EQ(AudioCalcSampleNumPerSecond(5, 2), 96000u);
    EXPECT_EQ(AudioCalcSampleNumPerSecond(5, 7), 0u);
    EXPECT_EQ(AudioCalcSampleNum(5, 2, 1), 960u);
    EXPECT_EQ(AudioCalcSampleNum(5, 2, 3), 0u);
    // 384 is 8 ms at 48000, the frame length in force before the first update. The line therefore
    // depends on nothing in this program having changed that shared value earlier. 44100 gives 441
    // at 8 ms as well as at 10 ms.
    EXPECT_EQ(AudGetMonoSampleNum(48000), 384u);
    EXPECT_EQ(AudGetMonoSampleNum(44100), 441u);
    AudUpdateSampleNum(10);
    EXPECT_EQ(AudGetFrameLen(), 10u);
    EXPECT_EQ(AudGetMonoSampleNum(48000), 480u);
    EXPECT_EQ(AudGetMonoSampleNum(8000), 80u);
    EXPECT_EQ(AudGetMonoSampleNum(44100), 441u);
    EXPECT_EQ(AudGetMonoSampleNum(12345), 0u);
    // A negative length is ignored and the 10 ms stay in force.
    AudUpdateSampleNum(-1);
    EXPECT_EQ(AudGetFrameLen(), 10u);
    // Puts the shared frame length back to 8 ms for whatever runs later. 22050 * 8 / 1000 is
    // 176.4, which is cut to 176.
    AudUpdateSampleNum(8);
    EXPECT_EQ(AudGetMonoSampleNum(22050), 176u);
    EXPECT_STREQ(AudGetPcmDirectName(3), "pcm_stream_capture");
    EXPECT_STREQ(AudGetPcmDirectName(5), "unknown");
}

// A result of 0 or a positive number such as 1920 is no failure. The two named codes must be
// recognised as failures just like -1.
TEST(PcmTables, BackEndFailureCodesCountAsFailures)
{
    EXPECT_TRUE(AudPcmResultFailed(AUD_BACKEND_WRITE_NOT_DONE));
    EXPECT_TRUE(AudPcmResultFailed(AUD_BACKEND_READ_SHORT));
    EXPECT_TRUE(AudPcmResultFailed(-1));
    EXPECT_FALSE(AudPcmResultFailed(1920));
    EXPECT_FALSE(AudPcmResultFailed(0));
}

// --- reopen race ---
AudPcmDevInfo *g_raceDev = nullptr;
// Number of RaceProc calls running at this moment; g_maxInProc keeps the highest number ever seen.
std::atomic<int> g_inProc{0};
std::atomic<int> g_maxInProc{0};
std::atomic<uint32_t> g_requestSeq{0};
std::atomic<uint32_t> g_lastSeenSeq{0};
std::atomic<uint32_t> g_cycles{0};

void RaceProc(uint32_t)
{
    int now = ++g_inProc;
    int prev = g_maxInProc.load();
    // Raises the maximum without a lock. When the exchange fails, prev is reloaded with the
    // current maximum, so the loop ends once that is at least as high as this call's count.
    while (now > prev && !g_maxInProc.compare_exchange_weak(prev, now)) {
    }
    // Records which request this cycle has seen. When the last cycle has stored the last number,
    // no request was left unserved.
    g_lastSeenSeq.store(g_requestSeq.load());
    g_cycles++;
    --g_inProc;
}

TEST_F(PcmDev, ReopenRequestsAreNeverLostAndNeverStartASecondThread)
{
    auto d = MakeDevice(AUD_BACKEND_VIRTUALDEV, 48000, RaceProc);
    g_raceDev = d.get();
    const uint32_t kRequests = 10000;
    for (uint32_t i = 1; i <= kRequests; ++i) {
        // The number is stored before the open call. The other way round, a cycle started by this
        // request could still read the previous number.
        g_requestSeq.store(i);
        ASSERT_EQ(AudHalOpenPcmDev(d.get()), 0u);
        EXPECT_LE(AudHalLiveDeviceThreads(), 2u);  // an ending thread and its successor at most
    }
    // The last request is served by a cycle that started after it.
    ASSERT_TRUE(WaitFor([&] { return g_lastSeenSeq.load() == kRequests && d->threadCreated.load() == 0; }));
    // Two threads may exist for a moment, but they must never be inside the device routine
    // together.
    EXPECT_EQ(g_maxInProc.load(), 1);
    EXPECT_GE(g_cycles.load(), 1u);
    // Requests that arrive while a cycle runs may share the next one, so there can be far fewer
    // cycles than requests, but not more.
    EXPECT_LE(g_cycles.load(), kRequests);
    EXPECT_EQ(AudHalWaitDeviceThreads(10000), 0u);
}

// --- a close while the device thread opens ---
AudPcmDevInfo *g_closeRaceDev = nullptr;

// Plays silence as a device routine does, for as long as its device stays open and running.
void CloseRaceProc(uint32_t)
{
    // 960 samples are 480 stereo frames, which is one 10 ms period at 48000.
    static int16_t silence[960];
    AudPcmDevInfo *d = g_closeRaceDev;
    while (d->handle != nullptr && d->stopped.load() == 0 && d->needReOpen.load() == 0) {
        // A negative result ends the routine at once, so a failing device doesn't turn this into a
        // busy loop.
        if (AudioWrite(d->handle, silence, sizeof(silence)) < 0) {
            break;
        }
    }
}

TEST_F(PcmDev, ACloseWhileTheThreadOpensIsNotLost)
{
    auto d = MakeDevice(AUD_BACKEND_VIRTUALDEV, 48000, CloseRaceProc);
    g_closeRaceDev = d.get();
    // Each round closes straight after opening, so the close can arrive before, during or after
    // the thread's own open. If it got lost, CloseRaceProc would go on playing, threadCreated
    // would stay set and the wait would run out.
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(AudHalOpenPcmDev(d.get()), 0u);
        ASSERT_EQ(AudHalClosePcmDev(d.get()), 0u);
        ASSERT_TRUE(WaitFor([&] { return d->threadCreated.load() == 0; })) << "round " << round;
        EXPECT_EQ(d->handle, nullptr);
    }
}

// --- open retries through the clock seam ---
AudPcmDevInfo *g_retryDev = nullptr;
// Has no lock: the device thread fills it, and the test touches it only before the open call or
// after threadCreated has been seen at 0.
std::vector<uint32_t> g_retrySleeps;
std::atomic<uint32_t> g_retryProcCalls{0};
size_t g_openAfterSleeps = 2;  // 0: the device never opens

// Called in place of a real sleep, so the test doesn't wait. It notes the microseconds asked for,
// and at the chosen sleep it changes the back end so that the next attempt succeeds. The size is
// at least 1 after the push, so a g_openAfterSleeps of 0 never matches.
void RetrySleep(uint32_t us)
{
    g_retrySleeps.push_back(us);
    if (g_retrySleeps.size() == g_openAfterSleeps) {
        g_retryDev->AudioType = AUD_BACKEND_VIRTUALDEV;  // the third attempt finds a device
    }
}

void RetryProc(uint32_t)
{
    g_retryProcCalls++;
}

// The back end chosen first fails to open here. Attempts one and two each log an error and sleep
// 50000 microseconds, the second sleep switches to the virtual back end, and the third attempt
// opens and runs RetryProc once.
TEST_F(PcmDev, OpenIsTriedThreeTimesFiftyMillisecondsApart)
{
    auto d = MakeDevice(AUD_BACKEND_TINYALSA, 48000, RetryProc);
    g_retryDev = d.get();
    AudHalClockSeam seam{nullptr, RetrySleep};
    AudHalSetClockSeam(&seam);
    ASSERT_EQ(AudHalOpenPcmDev(d.get()), 0u);
    ASSERT_TRUE(WaitFor([&] { return d->threadCreated.load() == 0; }));
    EXPECT_EQ(g_retryProcCalls.load(), 1u);
    EXPECT_EQ(g_retrySleeps, (std::vector<uint32_t>{50000u, 50000u}));
    EXPECT_EQ(CountLines("try pcm_open [SOFT_SPK,pcm_out] device[id:b] error"), 2u);
    EXPECT_EQ(CountLines("SOFT_SPK: open pcm success!"), 1u);

    // A device that never opens: three attempts, then the error once more and a last wait.
    g_retrySleeps.clear();
    auto never = MakeDevice(AUD_BACKEND_ALSA, 48000, RetryProc);
    // The hook's device pointer and limit have to be set before the open call, as the new thread
    // may reach RetrySleep at once.
    g_retryDev = never.get();
    g_openAfterSleeps = 0;
    ASSERT_EQ(AudHalOpenPcmDev(never.get()), 0u);
    ASSERT_TRUE(WaitFor([&] { return never->threadCreated.load() == 0; }));
    EXPECT_EQ(g_retrySleeps, (std::vector<uint32_t>{50000u, 50000u, 50000u}));
    // Still 1 from the first half: the device routine is not run when the open fails.
    EXPECT_EQ(g_retryProcCalls.load(), 1u);
}

TEST_F(PcmDev, RefusedRatesAndStatusCodes)
{
    auto d = MakeDevice(AUD_BACKEND_VIRTUALDEV, 22050, RetryProc);
    EXPECT_EQ(AudHalOpenPcmDev(d.get()), 1u);
    EXPECT_EQ(CountLines("SOFT_SPK, config rate[22050] invalid"), 1u);
    EXPECT_EQ(AudCheckPcmDevStatus(d.get()), AUD_PCM_DEV_CLOSED);
    EXPECT_EQ(CountLines("Pcm Dev Status closed"), 1u);
    // Running status without a handle contradicts itself, and the check answers it with a request
    // to reopen.
    d->pcmStatus.store(AUD_PCM_STATUS_RUNNING);
    EXPECT_EQ(AudCheckPcmDevStatus(d.get()), AUD_PCM_DEV_NEED_REOPEN);
    PcmBackendHandle fake{};
    // Points at itself to be non-null on both levels without any back end behind it. It serves the
    // status check and must not reach a read or write.
    fake.handle = &fake;
    d->handle = &fake;
    EXPECT_EQ(AudCheckPcmDevStatus(d.get()), 0u);
    d->needReOpen.store(1);
    EXPECT_EQ(AudCheckPcmDevStatus(d.get()), AUD_PCM_DEV_NEED_REOPEN);
    EXPECT_EQ(CountLines("Pcm Dev Status running, needReOpen!"), 1u);
    // Taken out again before the local fake goes away, which happens before the device is
    // destroyed.
    d->handle = nullptr;
    EXPECT_EQ(AudHalOpenPcmDev(nullptr), 1u);
    EXPECT_EQ(CountLines("[ERROR] Check pointer Failed ! device is NULL ~!"), 1u);
}

// --- sample-rate change ---
std::atomic<bool> g_holdProc{false};
std::atomic<uint32_t> g_rateProcCalls{0};
AudPcmDevInfo *g_rateDev = nullptr;

// Keeps its cycle alive until the status check asks for a close or reopen. g_rateProcCalls thus
// tells how many times the device has been opened and run.
void HoldingProc(uint32_t)
{
    g_rateProcCalls++;
    while (AudCheckPcmDevStatus(g_rateDev) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Builds an event that differs from MakeDevice's setup in card, direction, channels and periods,
// so the test can see which values were taken over. The period stays at 160 whatever the rate.
AudMonitEventInfo RateEvent(uint32_t rate)
{
    AudMonitEventInfo e{};
    e.eventType = AUD_MONIT_EVENT_SAMPLE_CHANGE;
    e.hasIds = 1;
    e.hasRate = 1;
    e.pcmConfig.card = 3;
    e.pcmConfig.direct = AUD_PCM_DIRECT_STREAM_CAPTURE;
    e.pcmConfig.channels = 1;
    e.pcmConfig.rate = rate;
    e.pcmConfig.period_size = 160;
    e.pcmConfig.period_count = 2;
    snprintf(e.pcmConfig.name, sizeof(e.pcmConfig.name), "spk");
    const char16_t addr[] = u"spk.monitor";
    // The size covers the terminator too: 12 units of two bytes, 24 in all.
    memcpy(e.pcmConfig.addr, addr, sizeof(addr));
    return e;
}

TEST_F(PcmDev, SampleRateChangeRows)
{
    auto d = MakeDevice(AUD_BACKEND_VIRTUALDEV, 48000, HoldingProc);
    g_rateDev = d.get();
    ASSERT_EQ(AudHalOpenPcmDev(d.get()), 0u);
    // The device has to be open before the next event, as the rule for an unchanged rate applies
    // to an open device.
    ASSERT_TRUE(WaitFor([&] { return g_rateProcCalls.load() == 1; }));

    // Same rate on an open device: nothing.
    AudMonitEventInfo same = RateEvent(48000);
    AudHalPorcPcmSmapleChange(d.get(), &same);
    EXPECT_EQ(CountLines("The sampling rate does not change.targ:SOFT_SPK config.rate:48000"), 1u);
    EXPECT_EQ(d->pcmCfg.channels, 2u);
    EXPECT_EQ(d->cardId, 0u);

    // A new rate: parameters taken, the running thread reopens with them.
    AudMonitEventInfo next = RateEvent(16000);
    AudHalPorcPcmSmapleChange(d.get(), &next);
    // A second call of the routine proves that the thread really reopened. The fields are checked
    // after it, when the change has been taken in.
    ASSERT_TRUE(WaitFor([&] { return g_rateProcCalls.load() == 2; }));
    EXPECT_EQ(d->pcmCfg.rate, 16000u);
    EXPECT_EQ(d->pcmCfg.channels, 1u);
    EXPECT_EQ(d->cardId, 3u);
    EXPECT_EQ(d->direction, static_cast<uint32_t>(AUD_PCM_DIRECT_STREAM_CAPTURE));
    EXPECT_EQ(d->pcmCfg.addr[0], u's');
    EXPECT_EQ(d->reOpenCnt, 1u);

    // Rate 5000: closed, parameters kept.
    AudMonitEventInfo low = RateEvent(5000);
    AudHalPorcPcmSmapleChange(d.get(), &low);
    ASSERT_TRUE(WaitFor([&] { return d->threadCreated.load() == 0; }));
    EXPECT_EQ(d->pcmStatus.load(), AUD_PCM_STATUS_CLOSED);
    EXPECT_EQ(d->pcmCfg.rate, 16000u);
    EXPECT_EQ(CountLines("The sampling rate is 5000. port: spk"), 1u);

    // Rate 0: closed and parameters applied.
    AudMonitEventInfo zero = RateEvent(0);
    // A channel count used nowhere else in this test, so finding it in the configuration proves
    // that the event was applied although the device is closed.
    zero.pcmConfig.channels = 6;
    AudHalPorcPcmSmapleChange(d.get(), &zero);
    EXPECT_EQ(d->pcmStatus.load(), AUD_PCM_STATUS_CLOSED);
    EXPECT_EQ(d->pcmCfg.rate, 0u);
    EXPECT_EQ(d->pcmCfg.channels, 6u);
    // Neither low rate led to another run of the device.
    EXPECT_EQ(g_rateProcCalls.load(), 2u);

    // A rate between 1 and 7999 in a device event changes only ids.
    AudMonitEventInfo mid = RateEvent(4000);
    // Card 9 replaces card 3, while the event's single channel must not replace the 6 set before.
    mid.pcmConfig.card = 9;
    AudHalSetPcmDevParam(d.get(), &mid, AUD_PCM_DIRECT_IN);
    EXPECT_EQ(d->cardId, 9u);
    EXPECT_EQ(d->pcmCfg.channels, 6u);
}

TEST_F(PcmDev, BackEndFormatEventReachesTheConfiguration)
{
    auto d = MakeDevice(AUD_BACKEND_VIRTUALDEV, 48000, RetryProc);
    PcmBackendConfig adjusted{};
    adjusted.channels = 2;
    adjusted.rate = 44100;
    adjusted.periodSize = 441;
    adjusted.periodCount = 4;
    AudHalAioEventCb(0, &adjusted, d.get());
    EXPECT_EQ(d->pcmCfg.rate, 44100u);
    EXPECT_EQ(d->pcmCfg.period_size, 441u);
    adjusted.rate = 8000;
    // An event with code 1 is logged like the first, but its rate of 8000 is not taken over.
    AudHalAioEventCb(1, &adjusted, d.get());
    EXPECT_EQ(d->pcmCfg.rate, 44100u);
    EXPECT_EQ(CountLines("Receive ivoxel event data. from pcm:SOFT_SPK change."), 2u);
}

// --- recorder ---
TEST_F(PcmDev, RecorderReportsOnceAMinuteAndDisarms)
{
    auto d = MakeDevice(AUD_BACKEND_VIRTUALDEV, 48000, RetryProc);
    // The limit is in microseconds. Every block below lasts at least 2000, so each one with a
    // measured time is over it.
    d->halBlockMaxTime = 1000;
    d->enaleTimeRecord.store(1);
    // Start time in microseconds, split into seconds and a remainder for each call: the second one
    // begins at 100 s and 8000 us and ends at 100 s and 11000 us.
    int64_t t = 100 * 1000000LL;
    for (uint32_t i = 0; i < AUD_PCM_RECORD_NUM; ++i) {
        int64_t before = t;
        int64_t after = t + 2000 + (i % 3) * 1000;  // 2, 3 or 4 ms blocks
        AudRecordPcmBlockTime(d.get(), before / 1000000, before % 1000000, after / 1000000, after % 1000000);
        t += 8000;
    }
    EXPECT_EQ(d->runTimes, AUD_PCM_RECORD_NUM);
    EXPECT_EQ(d->enaleTimeRecord.load(), 0);
    EXPECT_EQ(d->recordIndex.load(), 0u);
    // The block time runs from before to after the call, here 2000 + 1000. The call time runs from
    // one start to the next, so it is 8000 and not the 6000 between one end and the next start.
    EXPECT_EQ(d->blockTimes[1], 3000u);
    EXPECT_EQ(d->callTimes[1], 8000u);
    EXPECT_EQ(d->pcmMaxBlockTime, 4000u);
    EXPECT_EQ(d->blockTimeoutList.index, 0u);  // reported and reset
    // The library's very first recorded call counts 0/0 (this program records nowhere else), so
    // 7499 blocks and calls overran the 1 ms limit.
    EXPECT_NE(FindLine("2 pcmDirect:pcm_out, pcmDev:SOFT_SPK 1min block timeoutCnt:7499, "
                       "times(ms):[3,4,2,3,4,2,3,4,2,3,4,2,3,4,2,3,4,2,3,4...]"),
              "");
    EXPECT_NE(FindLine("1min call timeoutCnt:7499, times(ms):[8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8...]"), "");
    // Armed again, a second minute fills the record once more; the lists stay bounded.
    d->enaleTimeRecord.store(1);
    // Twice as many calls as the record holds, each 5 ms long and so over the limit. The record
    // disarms itself halfway, and the calls after that must not make the list grow.
    for (uint32_t i = 0; i < 2 * AUD_PCM_RECORD_NUM; ++i) {
        int64_t before = t;
        AudRecordPcmBlockTime(d.get(), before / 1000000, before % 1000000, (before + 5000) / 1000000,
                              (before + 5000) % 1000000);
        t += 8000;
        ASSERT_LE(d->blockTimeoutList.index, AUD_PCM_RECORD_NUM);
    }
    EXPECT_EQ(d->enaleTimeRecord.load(), 0);
}

// --- scheduling and affinity ---
struct SchedSeen {
    // Set last by SchedProc. The other fields are plain, so they may be read only after this has
    // been seen as true.
    std::atomic<bool> done{false};
    int policy = -1;
    int priority = -1;
    cpu_set_t cpus;
};
SchedSeen g_sched;

// Asks from inside the device routine, since scheduling and affinity belong to the thread that
// runs it and not to the test's thread.
void SchedProc(uint32_t)
{
    sched_param p{};
    pthread_getschedparam(pthread_self(), &g_sched.policy, &p);
    g_sched.priority = p.sched_priority;
    CPU_ZERO(&g_sched.cpus);
    pthread_getaffinity_np(pthread_self(), sizeof(g_sched.cpus), &g_sched.cpus);
    g_sched.done = true;
}

TEST_F(PcmDev, DeviceThreadSchedulingAndCoreBinding)
{
    auto d = MakeDevice(AUD_BACKEND_VIRTUALDEV, 48000, SchedProc, 0);
    ASSERT_EQ(AudHalOpenPcmDev(d.get()), 0u);
    ASSERT_TRUE(WaitFor([] { return g_sched.done.load(); }));
    ASSERT_TRUE(WaitFor([&] { return d->threadCreated.load() == 0; }));
    // Real-time scheduling needs a privilege that the test's user may not have. Either the thread
    // got SCHED_RR with priority 10, or the refusal must be in the log.
    if (g_sched.policy == SCHED_RR) {
        EXPECT_EQ(g_sched.priority, 10);
    } else {
        EXPECT_NE(FindLine("pcm device thread keeps normal scheduling, SCHED_RR refused"), "");
    }
    EXPECT_NE(g_sched.priority, 99);
    EXPECT_EQ(CPU_COUNT(&g_sched.cpus), 1);
    EXPECT_TRUE(CPU_ISSET(0, &g_sched.cpus));

    // A core at or above the online count is refused and the thread stays unbound.
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ(AudioSetTaskAffinityCpuCore(pthread_self(), static_cast<uint32_t>(online)), -1);
    EXPECT_EQ(CountLines("AudioSetTaskAffinityCpuCore failed"), 1u);
    // 255, the default in MakeDevice, is accepted with 0 and is not treated as a core that is
    // missing.
    EXPECT_EQ(AudioSetTaskAffinityCpuCore(pthread_self(), 255), 0);
}

}  // namespace

namespace {

std::atomic<int> g_probeInProc{0};
std::atomic<int> g_probeStarted{0};

// The probe library calls this with a positive delta on entering a device routine and a negative
// one on leaving. g_probeInProc follows both, while g_probeStarted counts entries and never falls.
// Raising g_probeInProc first means that three starts seen imply all three entries are counted.
void ProbeOnProc(int delta)
{
    g_probeInProc += delta;
    if (delta > 0) {
        g_probeStarted++;
    }
}

// Loads a separate probe library, starts its three devices and unloads it while their routines
// still run. ProbeOnProc belongs to the test program, so the threads can report their exit right
// up to the end of the unload.
TEST(PcmUnload, NoDeviceThreadOutlivesTheLibrary)
{
    void *lib = dlopen(AUDIO_HAL_UNLOAD_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto start = reinterpret_cast<int (*)(void (*)(int))>(dlsym(lib, "AudHalProbeStart"));
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start(ProbeOnProc), 0);
    ASSERT_TRUE(WaitFor([] { return g_probeStarted.load() == 3; }));
    EXPECT_EQ(g_probeInProc.load(), 3);
    // Unloading stops the devices and waits for their threads before the code goes away.
    EXPECT_EQ(dlclose(lib), 0);
    // Must hold as soon as dlclose returns, so it is checked without waiting.
    EXPECT_EQ(g_probeInProc.load(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a thread left inside would fault here
    EXPECT_EQ(g_probeInProc.load(), 0);
}

}  // namespace
