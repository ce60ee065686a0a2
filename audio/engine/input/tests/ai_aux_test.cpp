// The shared-content stream's start in the input step: with the voice library on the search path
// (its auxiliary echo canceller) and, in the same file built without it, as it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aud_clock.h"
#include "aud_msg_ids.h"
#include "engine_virtual_clock.h"
#include "audm_xml_cfg.h"
#include "auds_aitask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_log_capture.h"

namespace {

// SHARE reaches the step through its input-side jitter buffer, which times arrivals on the engine
// clock: the steps run on a virtual time line, one frame length apart.
uint64_t &g_nowMs = audtest::VirtualNowMs();
const AudClockOps &kClock = audtest::kVirtualClock;

class AiAux : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudClockSetSeam(&kClock);
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        AudsGetCtrlTaskInfo()->is3ACpu = 1u;
        AudmXmlLoaderCfg()->apaEnable = 1;
        AudAiResetForTest();
        ASSERT_EQ(AIAdaptAIMapConctrl(58u, 0u, 1u), 0);
        ASSERT_EQ(AIAdaptAIMapConctrl(58u, 1u, 1u), 0);
        AudNotifyUsbMicInsert(58u, 1u, 1u);  // SHARE in use: the aux stream starts
    }
    void TearDown() override
    {
        AudmXmlLoaderCfg()->apaEnable = 0;
        (void)AcmQueClear(AudGetSysQueMgr(), 40u, __FILE__, __LINE__);
        (void)AcmQueClear(AudGetSysQueMgr(), 335u, __FILE__, __LINE__);
        AudAiResetForTest();
        AudClockSetSeam(nullptr);
    }
    // One step with a SHARE frame of n samples per channel; the largest magnitude that reached
    // the automixer queue, -1 when nothing did.
    static int32_t Step(uint32_t frameIdx, uint32_t n)
    {
        std::vector<int16_t> d(2u * 1536u, 0);
        for (uint32_t c = 0; c < 2u; ++c) {
            for (uint32_t i = 0; i < n; ++i) {
                d[c * 1536u + i] = static_cast<int16_t>((i % 48u) < 24u ? 4000 : -4000);
            }
        }
        AiPutFrameInfo f = {58u, frameIdx, 5u, 2u, 2u, d.data(), 0u};
        g_nowMs += frameIdx == 0u ? 8u : 10u;
        EXPECT_EQ(AIAdaptPutFrame(&f), 0xF100);
        AudAiRunStep();
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), 40u, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return -1;
        }
        const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(node));
        int32_t peak = 0;
        for (uint32_t i = 0; i < 2u * node->samples; ++i) {
            peak = std::max(peak, std::abs(static_cast<int32_t>(s[i])));
        }
        (void)AcmQueReturn(AudGetSysQueMgr(), node, __FILE__, __LINE__);
        return peak;
    }
};

#ifdef AI_AUX_WITH_LIBRARY

// The stream's switch turns on while the share's sound already flows: the processed sound comes
// as soon as the input-side jitter buffer's start and the processor's settling give it (well
// before the 56th step, where a silent start of its own used to end) and goes on at every step.
TEST_F(AiAux, ProcessedAsSoonAsTheProcessorGivesItWithNoSilentStartOfItsOwn)
{
    uint32_t first = 0;
    for (uint32_t k = 1; k <= 70u; ++k) {
        const int32_t peak = Step(0u, 384u);
        uint32_t runs = 0, fifo = 0;
        AudAiDbgGetAuxCounters(&runs, &fifo);
        EXPECT_EQ(runs, k);
        EXPECT_LE(fifo, 3072u);
        if (first == 0u && peak > 0) {
            first = k;
        }
        if (first != 0u) {
            EXPECT_GT(peak, 0) << "step " << k << ", sound since step " << first;
        }
    }
    EXPECT_GE(first, 20u) << "the processor's output before it settled";
    EXPECT_LE(first, 40u) << "a silent start of the stream's own";
}

TEST_F(AiAux, TenMsFramesRunOnWholeBlocksFiveRunsInFourSteps)
{
    audtest::ClearLog();
    // The working frame becomes 10 ms through the task's own handler.
    AudSerMsg m = {};
    m.udwTaskID = 3u;
    m.uwMsgID = AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN;
    m.sdwParam1 = 5;
    m.sdwParam2 = 1;
    AudAIProCtrlTaskMsg(&m);
    ASSERT_EQ(AudAiGetFrameLen(), 480u);
    const uint32_t expect[8] = {1u, 2u, 3u, 5u, 6u, 7u, 8u, 10u};
    for (uint32_t k = 0; k < 8u; ++k) {
        (void)Step(1u, 480u);
        uint32_t runs = 0;
        AudAiDbgGetAuxCounters(&runs, nullptr);
        EXPECT_EQ(runs, expect[k]) << "step " << k + 1u;
    }
}

#else

// The switch turns on while the share's sound already flows: the stream passes as it is once the
// input-side jitter buffer gives it (well before the 56th step, where a silent start of its own
// used to end), with no silent start cut into it.
TEST_F(AiAux, WithoutTheVoiceLibraryTheStreamPassesAsItIsWithNoSilentStartOfItsOwn)
{
    uint32_t first = 0;
    for (uint32_t k = 1; k <= 60u; ++k) {
        const int32_t peak = Step(0u, 384u);
        if (first == 0u && peak != 0) {
            first = k;
        }
        if (first != 0u) {
            EXPECT_EQ(peak, 4000) << "step " << k << ", sound since step " << first;
        }
    }
    EXPECT_NE(first, 0u);
    EXPECT_LE(first, 40u) << "a silent start of the stream's own";
    uint32_t runs = 9;
    AudAiDbgGetAuxCounters(&runs, nullptr);
    EXPECT_EQ(runs, 0u);
    EXPECT_TRUE(audtest::LogHas("Auds", "AudAuxApaHandleCreate failed"));
}

#endif

}  // namespace
