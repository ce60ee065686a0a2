// The two-step apply: recompute at every change, enable on the second tick after the last one
// (or at once), the pointer rule after an enable, and setters racing the tick.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"

namespace vio_enable_test {

// A recompute counts its output setting's dot (30) under the engine lock.
uint32_t g_dot30Base = 0u;
uint32_t Recomputes()
{
    return VioDotCount(30u) - g_dot30Base;
}
std::atomic<uint32_t> g_enables{0u};
std::atomic<uint32_t> g_hides{0u};
// The recomputes done when the latest enable ran.
std::atomic<uint32_t> g_recomputesAtEnable{0u};

int32_t Named(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

// A hidden pointer reaches the render layer as one surface rectangle per display entry.
int RecordRect(uint32_t, const OsvMouseSfRect *)
{
    ++g_hides;
    return 0;
}

int Enable()
{
    g_recomputesAtEnable = Recomputes();
    ++g_enables;
    return 0;
}

class VioLogicEnableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        savedLogic_ = VideoVioSeamLogic();
        savedOs_ = VideoVioSeamOs();
        VideoVioSeamLogic().named = Named;
        VideoVioSeamOs().enableConfig = Enable;
        VideoVioSeamOs().setMouseSfRect = RecordRect;
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        VioGetMouseInfo()->Enable = 1u; // a pointer has been seen
        g_dot30Base = VioDotCount(30u);
        g_enables = 0u;
        g_hides = 0u;
        g_setVoSrcType = 0u;
        g_setViParamType = 0u;
    }
    void TearDown() override
    {
        VideoVioSeamLogic() = savedLogic_;
        VideoVioSeamOs() = savedOs_;
        g_setVoSrcType = 0u;
        g_setViParamType = 0u;
        video_master_test::StopCapture();
    }
    VideoVioLogicSeam savedLogic_{};
    VideoVioOsSeam savedOs_{};
};

uint32_t Pending()
{
    uint32_t logicDo = 0u;
    (void)VioLogicSeamCountdown(&logicDo);
    return logicDo;
}

TEST_F(VioLogicEnableTest, DeferredChangesOneTickApartGiveOneEnableTwoTicksAfterTheLast)
{
    VioLogicCtrlApplyDeferred();
    EXPECT_EQ(Recomputes(), 1u);
    VioLogicCtrlSetLogicEnableDo();
    EXPECT_EQ(g_enables.load(), 0u);
    VioLogicCtrlApplyDeferred();
    EXPECT_EQ(Recomputes(), 2u);
    VioLogicCtrlSetLogicEnableDo();
    EXPECT_EQ(g_enables.load(), 0u);
    EXPECT_TRUE(video_master_test::Lines().Contains("LogicTMR is not 0, return."));
    VioLogicCtrlSetLogicEnableDo();
    EXPECT_EQ(g_enables.load(), 1u);
    EXPECT_EQ(Pending(), 0u);
    // An idle tick does nothing and says nothing.
    video_master_test::Lines().Clear();
    VioLogicCtrlSetLogicEnableDo();
    VioLogicCtrlSetLogicEnableDo();
    EXPECT_EQ(g_enables.load(), 1u);
    EXPECT_FALSE(video_master_test::Lines().Contains("LogicTMR"));
    EXPECT_EQ(Recomputes(), 2u);
}

TEST_F(VioLogicEnableTest, AnImmediateChangeEnablesAtOnceAndTakesThePendingOneAlong)
{
    VioLogicCtrlApplyDeferred();
    VioLogicCtrlApplyNow();
    EXPECT_EQ(Recomputes(), 2u);
    EXPECT_EQ(g_enables.load(), 1u);
    EXPECT_EQ(Pending(), 0u);
    VioLogicCtrlSetLogicEnableDo();
    VioLogicCtrlSetLogicEnableDo();
    EXPECT_EQ(g_enables.load(), 1u);
    // The execute and link-refresh requests are the immediate form.
    VIO_LogicCtrlExecute();
    VioLogicCtrlFreshVideoLinke();
    EXPECT_EQ(Recomputes(), 4u);
    EXPECT_EQ(g_enables.load(), 3u);
}

TEST_F(VioLogicEnableTest, ADisabledLogicDropsTheDueEnable)
{
    g_stVioState.LogicEnable = 0u;
    VioLogicCtrlApplyNow();
    EXPECT_EQ(g_enables.load(), 0u);
    EXPECT_EQ(Pending(), 0u);
    EXPECT_TRUE(video_master_test::Lines().Contains("not enable set logic, return."));
    g_stVioState.LogicEnable = 1u;
}

TEST_F(VioLogicEnableTest, PointerRuleAfterAnEnable)
{
    const struct {
        uint32_t voSrc, viParam;
        bool hidden;
        uint32_t viParamAfter;
    } rows[] = {{1u, 1u, false, 0u}, {1u, 0u, false, 0u}, {0u, 1u, false, 0u}, {0u, 0u, true, 0u}, {0u, 5u, true, 0u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.voSrc) + " " + std::to_string(r.viParam));
        for (int form = 0; form < 3; ++form) {
            // The recompute rebuilds the pointer entries (and clears g_setVoSrcType): the flags
            // are set between it and the enable of the second tick.
            uint32_t hides = 0u;
            if (form == 0) {
                VioLogicCtrlApplyDeferred();
                VioLogicCtrlSetLogicEnableDo();
                g_setVoSrcType = r.voSrc;
                g_setViParamType = r.viParam;
                std::memset(g_stVioMouseRectSaved, 0, sizeof g_stVioMouseRectSaved);
                hides = g_hides.load();
                VioLogicCtrlSetLogicEnableDo();
            } else {
                g_setVoSrcType = r.voSrc;
                g_setViParamType = r.viParam;
                std::memset(g_stVioMouseRectSaved, 0, sizeof g_stVioMouseRectSaved);
                hides = g_hides.load();
            }
            if (form == 0) {
            } else if (form == 1) {
                VIO_LogicCtrlEnableLogicCfg();
            } else {
                VIO_LogicCtrlCurrMouseInfoCfg();
            }
            EXPECT_EQ(g_hides.load() - hides, r.hidden ? VIO_MOUSE_DISPLAY_NUM : 0u) << form;
            EXPECT_EQ(g_setViParamType, r.viParamAfter) << form;
            EXPECT_EQ(g_setVoSrcType, r.voSrc) << form;
        }
    }
}

TEST_F(VioLogicEnableTest, SettersRacingTheTickLoseNoChange)
{
    constexpr int kThreads = 4;
    constexpr int kChanges = 300;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> setters;
    for (int t = 0; t < kThreads; ++t) {
        setters.emplace_back([&running] {
            for (int i = 0; i < kChanges; ++i) {
                VioLogicCtrlApplyDeferred();
            }
            --running;
        });
    }
    while (running.load() > 0) {
        VioLogicCtrlSetLogicEnableDo();
        std::this_thread::yield();
    }
    for (std::thread &t : setters) {
        t.join();
    }
    // Within two ticks of the last change the configuration of every change is enabled.
    VioLogicCtrlSetLogicEnableDo();
    VioLogicCtrlSetLogicEnableDo();
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(Recomputes(), static_cast<uint32_t>(kThreads * kChanges));
    EXPECT_EQ(g_recomputesAtEnable.load(), Recomputes());
    EXPECT_GE(g_enables.load(), 1u);
}

}  // namespace vio_enable_test
