// The back-end switch over its thirteen rows, the virtual device's pacing and the log hook.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "aud_backends.h"
#include "aud_hal_clock.h"
#include "hal_log_recorder.h"
#include "ivoxel.h"

namespace {

void OtherLog(int32_t, const char *, int32_t, const char *, ...) {}

bool Logged(const std::string &line)
{
    return hal_test::CountLine(line) != 0;
}

std::vector<uint32_t> g_sleeps;
void RecordSleep(uint32_t us)
{
    g_sleeps.push_back(us);
}
int64_t FixedNow()
{
    return 1000000000LL;
}

class BackendSwitch : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hal_test::InstallLog();
        AudioSetLog(OtherLog);  // the first hook stays
    }
    void SetUp() override
    {
        hal_test::ClearLog();
        g_sleeps.clear();
        AudHalClockSeam seam{FixedNow, RecordSleep};
        AudHalSetClockSeam(&seam);
        memset(&cfg_, 0, sizeof(cfg_));
        cfg_.direction = AUD_PCM_DIRECT_OUT;
        cfg_.channels = 2;
        cfg_.rate = 48000;
        cfg_.periodSize = 480;
        cfg_.periodCount = 4;
    }
    void TearDown() override { AudHalSetClockSeam(nullptr); }
    PcmBackendConfig cfg_;
};

TEST_F(BackendSwitch, ThirteenRows)
{
    struct Row {
        bool opens;      // with a pacing configuration (mode 2 for type 8)
        bool hasSetParam, hasStop, hasEventCb;
        int32_t fixed;   // Write, Read and SetParam of a stub
    } rows[AUD_BACKEND_TYPE_NUM] = {
        {false, true, true, false, -1},  {false, true, true, false, -1},  {false, true, false, false, -1},
        {false, true, true, false, -1},  {false, true, false, false, -1}, {false, true, false, false, -1},
        {true, false, false, false, 0},  {false, true, false, false, -1}, {true, true, true, true, 0},
        {false, true, false, false, 0},  {false, true, true, false, 0},   {false, true, true, false, 0},
        {false, true, true, false, 0},
    };
    ASSERT_EQ(AudioGetLog(), &hal_test::RecordLog);
    cfg_.mode = 2;
    for (uint32_t type = 0; type < AUD_BACKEND_TYPE_NUM; ++type) {
        SCOPED_TRACE(type);
        const PcmBackendHandle &ops = g_audioBackendTable[type];
        EXPECT_EQ(ops.handle, nullptr);
        EXPECT_NE(ops.open, nullptr);
        EXPECT_NE(ops.close, nullptr);
        EXPECT_NE(ops.write, nullptr);
        EXPECT_NE(ops.read, nullptr);
        EXPECT_EQ(ops.setParam != nullptr, rows[type].hasSetParam);
        EXPECT_EQ(ops.stop != nullptr, rows[type].hasStop);
        EXPECT_EQ(ops.setEventCb != nullptr, rows[type].hasEventCb);
        hal_test::ClearLog();
        PcmBackendHandle *instance = AudioOpen(&cfg_, type);
        EXPECT_EQ(instance != nullptr, rows[type].opens);
        char line[256];
        snprintf(line, sizeof(line),
                 "1 ivoxel: ivoxel card: 0, device: 0, subDvc: 0, direct: 2, chnl: 2, rate: 48000, period: 480, "
                 "count: 4, format: 0, frame:0, type: %u", type);
        EXPECT_TRUE(Logged(line));
        if (instance == nullptr) {
            EXPECT_TRUE(Logged("1 ivoxel: AudioOpen failed"));
            EXPECT_EQ(ops.write(nullptr, nullptr, 4), rows[type].fixed);
            EXPECT_EQ(ops.read(nullptr, nullptr, 4), rows[type].fixed);
            EXPECT_EQ(ops.setParam(nullptr, 1, 1), rows[type].fixed);
            continue;
        }
        EXPECT_NE(AudioGetImp(instance), nullptr);
        EXPECT_EQ(memcmp(&instance->open, &ops.open, sizeof(PcmBackendHandle) - sizeof(void *)), 0);
        g_sleeps.clear();
        EXPECT_EQ(AudioWrite(instance, "x", 1920), 960);  // one period: channels x periodSize
        ASSERT_EQ(g_sleeps.size(), 1u);
        EXPECT_EQ(g_sleeps[0], 10000u);
        EXPECT_EQ(AudioSetParam(instance, 1, 2), rows[type].hasSetParam ? 0 : -1);
        AudioClose(instance);
    }
}

TEST_F(BackendSwitch, InvalidTypeAndNullInstances)
{
    EXPECT_EQ(AudioOpen(&cfg_, AUD_BACKEND_TYPE_NUM), nullptr);
    EXPECT_TRUE(Logged("3 ivoxel: AudioOpen invalid parameter, type: 13"));
    EXPECT_EQ(AudioOpen(nullptr, 6), nullptr);
    EXPECT_EQ(AudioWrite(nullptr, "x", 1), -1);
    EXPECT_TRUE(Logged("3 ivoxel: AudioWrite null handle"));
    EXPECT_EQ(AudioRead(nullptr, nullptr, 1), -1);
    EXPECT_TRUE(Logged("3 ivoxel: AudioRead null handle"));
    EXPECT_EQ(AudioSetParam(nullptr, 1, 2), -1);
    EXPECT_TRUE(Logged("1 ivoxel: AudioSetParam key: 1, value: 2"));
    AudioStop(nullptr);
    EXPECT_TRUE(Logged("1 ivoxel: AudioStop"));
    AudioClose(nullptr);
    AudioSetEventCb(nullptr, nullptr, nullptr);
    EXPECT_EQ(AudioGetImp(nullptr), nullptr);
}

TEST_F(BackendSwitch, VirtualDevicePacesWithoutData)
{
    PcmBackendHandle *instance = AudioOpen(&cfg_, AUD_BACKEND_VIRTUALDEV);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(Logged("1 audio_virtual_dev: Virtual Dev openn success."));
    uint8_t buffer[1920];
    memset(buffer, 0xA5, sizeof(buffer));
    EXPECT_EQ(AudioRead(instance, buffer, sizeof(buffer)), 960);
    EXPECT_EQ(buffer[0], 0xA5);  // nothing is moved
    EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{10000u}));
    EXPECT_EQ(AudioWrite(instance, buffer, 0), -1);
    EXPECT_EQ(g_sleeps.size(), 1u);
    EXPECT_EQ(VirtualDevWrite(nullptr, buffer, 4), -1);
    EXPECT_EQ(VirtualDevOpen(nullptr), nullptr);
    EXPECT_TRUE(Logged("3 audio_virtual_dev: Virtual Dev open config is NULL."));
    AudioStop(instance);  // no Stop slot: nothing happens
    AudioClose(instance);
}

// A clock that moves only when slept on, each sleep waking late, and the caller's own work
// between two periods added by hand: what a busy machine does to a pacing loop.
int64_t g_paceNs = 0;
int64_t PaceNow()
{
    return g_paceNs;
}
void PaceLateSleep(uint32_t us)
{
    g_paceNs += static_cast<int64_t>(us) * 1000 + 150000;  // 150 us late
}

// The pacing devices (the virtual device, the endpoint back end without an endpoint) drive the
// engine one period per call: over many periods their calls keep to the period on the clock,
// the sleeper's lateness and the caller's work between calls are not added to each period.
TEST_F(BackendSwitch, PacingDevicesKeepThePeriodOverManyCalls)
{
    struct Row {
        uint32_t type, mode, direction;
    } rows[] = {{AUD_BACKEND_VIRTUALDEV, 0, AUD_PCM_DIRECT_IN}, {AUD_BACKEND_WINAUDIO, 2, AUD_PCM_DIRECT_IN}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        g_paceNs = 5000000000LL;
        AudHalClockSeam seam{PaceNow, PaceLateSleep};
        AudHalSetClockSeam(&seam);
        cfg_.mode = row.mode;
        cfg_.direction = row.direction;
        cfg_.periodSize = 384;  // 8 ms
        PcmBackendHandle *instance = AudioOpen(&cfg_, row.type);
        ASSERT_NE(instance, nullptr);
        uint8_t buffer[1536];
        const int64_t start = g_paceNs;
        constexpr int kPeriods = 625;  // five seconds
        for (int i = 0; i < kPeriods; ++i) {
            ASSERT_EQ(AudioRead(instance, buffer, sizeof(buffer)), 768);
            g_paceNs += 500000;  // the engine's work on the frame
        }
        const int64_t elapsed = g_paceNs - start;
        // Within one period of five seconds (the last wake-up's lateness and work), not 1.08 %
        // more per period.
        EXPECT_GE(elapsed, kPeriods * 8000000LL);
        EXPECT_LE(elapsed, kPeriods * 8000000LL + 8000000LL);
        AudioClose(instance);
    }
}

// A stall of many periods is not made up by a burst of calls that do not wait.
TEST_F(BackendSwitch, PacingDeviceDoesNotCatchUpALongStall)
{
    g_paceNs = 5000000000LL;
    AudHalClockSeam seam{PaceNow, PaceLateSleep};
    AudHalSetClockSeam(&seam);
    cfg_.direction = AUD_PCM_DIRECT_IN;
    cfg_.periodSize = 384;
    PcmBackendHandle *instance = AudioOpen(&cfg_, AUD_BACKEND_VIRTUALDEV);
    ASSERT_NE(instance, nullptr);
    uint8_t buffer[1536];
    ASSERT_EQ(AudioRead(instance, buffer, sizeof(buffer)), 768);
    g_paceNs += 1000000000LL;  // a second without a call
    ASSERT_EQ(AudioRead(instance, buffer, sizeof(buffer)), 768);
    const int64_t before = g_paceNs;
    ASSERT_EQ(AudioRead(instance, buffer, sizeof(buffer)), 768);
    EXPECT_GE(g_paceNs - before, 7000000LL);  // waits about a period again
    AudioClose(instance);
}

}  // namespace
