// Platform hooks answer this platform's constants; the fault-report functions do nothing.
#include <gtest/gtest.h>

#include "media_platform.h"

namespace {

TEST(PlatformHooks, AnswerTheSameConstantsEveryTime)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(MediaPlatformCheckProcName(nullptr, "any"));
        EXPECT_TRUE(MediaPlatformCheckSenderPid(1, 2));
        EXPECT_EQ(MediaPlatformGetQueueSize(), 10000u);
        EXPECT_FALSE(MediaPlatformDeferMpInit());
        EXPECT_FALSE(MediaPlatformIsMultiProcess());
        EXPECT_FALSE(MediaPlatformUseDisplayDevice());
        EXPECT_FALSE(MediaPlatformHasDevm());
        int state = 7;
        EXPECT_EQ(MediaGetOmApkInitState(&state), 1);
        EXPECT_EQ(state, 7);
    }
}

TEST(FaultReports, PeripheralItemsAreRefused)
{
    MediaLoomerInit(300);
    MediaLoomerAudioDetection("mic", true);
    MediaAudioReportToLoomer("spk", false);
    MediaLoomerReportAllPeripherals();
    EXPECT_EQ(MediaAudioSetPeripheralBatchItem("a", 1, 2, "b", true), -1);
    EXPECT_EQ(MediaVideoSetPeripheralBatchItem("", 0, 0, "", false), -1);
}

} // namespace
