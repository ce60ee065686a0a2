// The hardware encoder channel over the real Intel encoder core and the oneVPL simulator: the
// engine's pictures in, every access unit out to the engine with its key-frame kind, every input
// given back exactly once.
#include <gtest/gtest.h>

#include "fake_core.h"
#include "h264he_harness.h"
#include "vplsim_harness.h"

namespace intel_core_channel_test {

class IntelCoreChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vplsim::kSimulatorChosen);
        sim = vplsim::Controls();
        ASSERT_NE(sim.clear, nullptr);
        sim.clear();
        H264HeSeamSetCoreFactory(nullptr); // the channel makes the Intel core
        TestClock::Install();
    }
    void TearDown() override
    {
        encoder.reset();
        TestClock::Remove();
        sim.clear();
    }
    int Feed()
    {
        TestClock::Advance(33333334);
        tagVyraVideoCodecImgInfo *img = engine.NewImage(TestClock::Ns());
        const int rc = encoder->ProcessInputBuffer(img);
        if (rc != 0) {
            engine.EngineRelease(img);
        }
        return rc;
    }

    vplsim::Sim sim;
    EngineStandIn engine{640, 360};
    std::unique_ptr<HardwareEncoder> encoder;
};

TEST_F(IntelCoreChannelTest, EngineFramesBecomeAccessUnitsWithTheirKinds)
{
    VyraVideoEncAdaptInfo a = MakeHwRecord(3, 640, 360, 30);
    engine.SetParam(a.encParam);
    encoder = std::make_unique<HardwareEncoder>(7, 3);
    ASSERT_EQ(encoder->Init(a.encParam), 0);
    ASSERT_TRUE(encoder->HasCore());
    VyraVideoCodecEncParam run = a.encParam;
    run.runFlag = 1;
    ASSERT_EQ(encoder->UpdateParams(run), 0);
    std::vector<uint32_t> want;
    for (int i = 0; i < 30; ++i) {
        if (i == 15) {
            VyraVideoCodecEncParam idr = run;
            idr.iFrmRequest = 1;
            ASSERT_EQ(encoder->UpdateParams(idr), 0);
        }
        ASSERT_EQ(Feed(), 0) << i;
        want.push_back(i == 0 || i == 15 ? 2u : 0u);
        ASSERT_TRUE(engine.WaitOutputs(want.size())) << i;
    }
    EXPECT_EQ(engine.Outputs(), want);
    EXPECT_GE(sim.calls("EncodeFrameAsync"), 30);
    ASSERT_TRUE(engine.WaitReleases(30));
    run.runFlag = 0;
    ASSERT_EQ(encoder->UpdateParams(run), 0);
    encoder.reset();
    EXPECT_TRUE(engine.AllReleasedOnce());
}

} // namespace intel_core_channel_test
