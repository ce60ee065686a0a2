// The start of the switch task with an allocation failing at each step: the first failure ends
// the start with its line in the debug ring, nothing after it runs, and the task entry ends
// without entering its loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "master_test_support.h"
#include "swhv_internal.h"
#include "video_service_internal.h"

namespace swhv_task_init_test {
namespace {

using video_master_test::Lines;

bool RingHolds(const char *text)
{
    const SwhvLogRecord *ring = SWHV_GetVidLogPTR();
    if (ring == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < SWHV_LOG_RECORD_NUM; ++i) {
        if (std::strcmp(ring[i].szMsg, text) == 0) {
            return true;
        }
    }
    return false;
}

void ResetSwitch()
{
    SwhvSeamResetPools();
    SwhvSeamResetLogRing();
    SwhvSeamResetChanTable();
    SwhvSeamResetDebug();
}

void NoSleep(uint32_t) {}

TEST(SwhvTaskInit, DecoderPoolFailureEndsTheStartForGood)
{
    video_master_test::CaptureLines();
    const char *kLine = "ERROR: SwhInitSECDecBufPool failed, VidTask init failed!";
    int failAt = -1;
    // The allocations succeed one more time per round until the decoder-object pool is the one
    // that fails; every earlier round ends at an earlier step.
    for (int n = 0; n < 64 && failAt < 0; ++n) {
        ResetSwitch();
        Lines().Clear();
        SwhvSeamFailAllocAfter(n);
        ASSERT_EQ(SwhvInitTask(), 1u) << n;
        if (RingHolds(kLine)) {
            failAt = n;
        }
    }
    ASSERT_GE(failAt, 0);
    const size_t perStart = Lines().Count(kLine);
    EXPECT_GE(perStart, 1u);
    // The pools before it exist, nothing after it ran.
    EXPECT_NE(SwhGetSecBufPoolHandle(), 0u);
    EXPECT_EQ(SwhGetSecDecBufPoolHandle(), 0u);
    EXPECT_EQ(SwhGetH263PlusVsH263BufPoolHandle(), 0u);
    EXPECT_FALSE(Lines().Contains("SWHV_CreateAllVidToSwhvDataChan Successful!!!"));
    EXPECT_FALSE(Lines().Contains("Swhv_InitTimer Successful!!!"));
    EXPECT_FALSE(Lines().Contains("SwhvInitTask is Successful"));

    // The task entry: the same failure, no loop, no retry.
    ResetSwitch();
    Lines().Clear();
    SwhvSeamFailAllocAfter(failAt);
    (void)VideoServiceSeamSetSleep(NoSleep);
    EXPECT_EQ(JBXV_SWITCHTask(nullptr), 0);
    (void)VideoServiceSeamSetSleep(nullptr);
    EXPECT_EQ(Lines().Count(kLine), perStart);
    EXPECT_TRUE(RingHolds(kLine));
    EXPECT_FALSE(Lines().Contains("SWHV Task exit"));

    SwhvSeamFailAllocAfter(-1);
    ResetSwitch();
    video_master_test::StopCapture();
}

}  // namespace
}  // namespace swhv_task_init_test
