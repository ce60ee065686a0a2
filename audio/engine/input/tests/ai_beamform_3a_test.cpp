// Input beamforming on the voice library's beamformer (mode 100), with a test-only library that
// holds only that beamformer: the microphones it is given (the configured ones, or the 18 from
// MIC4 when the echo canceller runs on the slave), one creation for the life of the stage, and
// its beams carried through to the 16-bit beams; the microphones it took seen three steps late by
// every later user of the staging (here the six-microphone record stream), the others not.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstring>

#include "acm_queue.h"
#include "ai_beam_rig.h"
#include "audm_xml_apa.h"
#include "auds_ai_platform.h"
#include "auds_beamform.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_log_capture.h"
#include "xml_env.h"

namespace {

using CountsFn = void (*)(uint32_t *);

// The library the engine opens by its name on the search path; the same handle is shared.
CountsFn Counts()
{
    static void *lib = dlopen("libvyra_audiocore_APA_D.so", RTLD_NOW | RTLD_LOCAL);
    return lib == nullptr ? nullptr : reinterpret_cast<CountsFn>(dlsym(lib, "TestBfCounts"));
}

class AiBeam3A : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Counts(), nullptr) << dlerror();
        vyra::test::TempDir dir;
        ASSERT_EQ(audtest::ReadXmlText(dir, "<audiocfg></audiocfg>"), 0);
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        AudsGetCtrlTaskInfo()->is3ACpu = 1u;
        (void)AcmQueClear(AudGetSysQueMgr(), Q_ANDROID_RECORD_MIC_RAW_F, __FILE__, __LINE__);
    }
    void TearDown() override
    {
        AudmGetApaCfg()->mcseOnSlaveSwh = 0u;
        AudAiSetExtAecSwitch(0u);
        (void)AcmQueClear(AudGetSysQueMgr(), Q_ANDROID_RECORD_MIC_RAW_F, __FILE__, __LINE__);
        std::memset(&AudmXmlLoaderCfg()->beamForm, 0, sizeof(AudmXmlLoaderCfg()->beamForm));
        AudAiResetForTest();
    }
};

TEST_F(AiBeam3A, TheLibrarysBeamformerTakesTheConfiguredOrTheSlaveMicrophones)
{
    struct Case {
        const char *what;
        uint8_t mcseOnSlave;
        uint32_t fed;         // microphones fed, from MIC1
        uint32_t blockMics;   // microphones in the library's block
        uint32_t firstMic;    // the block's first slot: MIC(firstMic + 1)
    };
    const Case cases[] = {
        {"configured microphones", 0u, 6u, 4u, 0u},
        {"echo canceller on the slave", 1u, 21u, 18u, 3u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AudmGetApaCfg()->mcseOnSlaveSwh = c.mcseOnSlave;
        aibeam::Configure(100u, 4u, 2u);
        AudAiSetExtAecSwitch(1u);
        ASSERT_EQ(AudAiBeamformEngine(), 1u);
        uint32_t before[5] = {};
        Counts()(before);
        constexpr int32_t kSteps = 5;
        for (int32_t step = 0; step < kSteps; ++step) {
            aibeam::FeedMics(c.fed, 3000 * step);
            AudAiRunStep();
            const int16_t *b0 = AudAiGetBeam16(0u);
            const int16_t *b1 = AudAiGetBeam16(1u);
            ASSERT_NE(b0, nullptr);
            ASSERT_NE(b1, nullptr);
            const int32_t first = 3000 * step + 100 * static_cast<int32_t>(c.firstMic + 1u) + 1;
            const int32_t last = 3000 * step + 100 * static_cast<int32_t>(c.firstMic + c.blockMics) + 1;
            for (int32_t i = 0; i < 384; ++i) {
                ASSERT_EQ(b0[i], first + i) << step << " " << i;
                ASSERT_EQ(b1[i], last + i) << step << " " << i;
            }
            // MIC1..MIC6 as the step left their staging: the beamformer's microphones are the
            // frame of three steps before (silence at first), the others the frame just fed.
            uint32_t err = ACM_QUE_ERR_UNSET;
            AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_ANDROID_RECORD_MIC_RAW_F, &err, __FILE__, __LINE__);
            ASSERT_NE(node, nullptr) << step;
            const auto *planes = static_cast<const int16_t *>(AcmQueNodePayload(node));
            for (uint32_t m = 0; m < 6u; ++m) {
                const bool delayed = m >= c.firstMic && m < c.firstMic + c.blockMics;
                const int32_t from = delayed ? step - 3 : step;
                for (uint32_t i = 0; i < 384u; i += 97u) {
                    const int32_t expect =
                        from < 0 ? 0 : 3000 * from + 100 * static_cast<int32_t>(m + 1u) + static_cast<int32_t>(i);
                    EXPECT_EQ(planes[m * 384u + i], expect) << step << " MIC" << m + 1u << " " << i;
                }
            }
            (void)AcmQueReturn(AudGetSysQueMgr(), node, __FILE__, __LINE__);
        }
        uint32_t after[5] = {};
        Counts()(after);
        EXPECT_EQ(after[0] - before[0], 1u);  // made once, on first use
        EXPECT_EQ(after[1], c.blockMics);
        EXPECT_EQ(after[2], 2u);
        EXPECT_EQ(after[3] - before[3], static_cast<uint32_t>(kSteps));
        EXPECT_EQ(after[4], c.blockMics);
    }
}

}  // namespace
