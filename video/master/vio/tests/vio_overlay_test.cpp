// Overlay channels over the real logic state: a watermark channel never reaches the render
// layer's overlay calls and changes only the input's image (with a deferred pass); disabling
// clears it and enabling does not bring it back before the next set; other and unknown channels
// go to the render layer. The per-input calls refuse an input without an image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_fixture.h"
#include "vio_overlay.h"
#include "vio_ports.h"

namespace vio_overlay_test {

// One entry per call that reached the overlay seam, in call order. Comparing the whole vector
// catches an extra or missing call as well as a wrong argument.
std::vector<std::string> g_calls;

// Records the image type, channel and kind. The pointer in third place is neither recorded nor
// written.
int32_t Create(uint32_t imgType, uint32_t channelId, uint32_t *, uint32_t kind)
{
    g_calls.push_back("create " + std::to_string(imgType) + " " + std::to_string(channelId) + " " +
                      std::to_string(kind));
    return 0;
}
int32_t Destroy(uint32_t channelId)
{
    g_calls.push_back("destroy " + std::to_string(channelId));
    return 0;
}
int32_t Enable(uint32_t channelId, bool enable)
{
    g_calls.push_back("enable " + std::to_string(channelId) + " " + std::to_string(enable ? 1 : 0));
    return 0;
}
// Keeps only the channel and the length; the header and the data pointer are not read, so a test
// can pass any length it wants to find again in the record.
int32_t Set(uint32_t channelId, const VyraVideoOverlayHeader *, uint32_t length, unsigned char *)
{
    g_calls.push_back("set " + std::to_string(channelId) + " " + std::to_string(length));
    return 0;
}

// Reads whether a logic pass is waiting: 1 after a change that needs one. The seam's own result is
// dropped because only the output word matters here.
uint32_t Pending()
{
    uint32_t logicDo = 0u;
    (void)VioLogicSeamCountdown(&logicDo);
    return logicDo;
}

class VioOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        VideoVioSeamOverlay() = VideoVioOverlaySeam{Create, Destroy, Enable, Set};
        // The seam is in place before the init, and the record is emptied after it, so a test sees
        // only its own calls.
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        g_calls.clear();
        // Looked up after the init and kept for the whole test. It points at the live image of
        // input 28, so the tests see a change without fetching it again.
        img_ = VIO_LogicCtrlGetImage(VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(kEngine)));
        ASSERT_NE(img_, nullptr);
    }
    void TearDown() override
    {
        VideoVioSeamOverlay() = VideoVioOverlaySeam{};
        video_master_test::StopCapture();
    }
    // Runs the enable step twice, so that a pass scheduled by earlier calls does not linger into
    // the next step of the test.
    void Settle()
    {
        VioLogicCtrlSetLogicEnableDo();
        VioLogicCtrlSetLogicEnableDo();
    }
    static constexpr uint32_t kEngine = 28u;
    tagVIO_S_IMAGE_INFO *img_ = nullptr;
};

TEST_F(VioOverlayTest, AWaterMarkLivesOnlyInTheLogic)
{
    uint32_t queId = 0u;
    // The kind given here decides the channel's whole path: later calls name only channel 7, and
    // the logic must remember that it is a watermark of input 28.
    ASSERT_EQ(VIO_LogicCtrlOverlayParamCreate({kEngine, 7u, &queId, VIO_OVERLAY_KIND_WATERMARK}), 0);
    VioWaterMarkParam wm{};
    wm.enable = 1u;
    std::memset(wm.text, 'w', sizeof wm.text); // 256 characters, unterminated: cut at 255
    ASSERT_EQ(VIO_LogicCtrlSetOverlayParam({7u, &wm, sizeof wm, nullptr}), 0);
    EXPECT_EQ(img_->watermarkEnable, 1u);
    // Building a string from the stored text stops at the first zero, so equality with 255
    // characters also proves that the copy is terminated.
    EXPECT_EQ(std::string(img_->watermarkText), std::string(255u, 'w'));
    EXPECT_EQ(Pending(), 1u) << "the next logic pass draws it";
    Settle();
    // Disabled: cleared. Enabled: not back until the next set.
    ASSERT_EQ(VIO_LogicCtrlOverlayParamEnable({7u, 0u}), 0);
    // Checked without a pass in between: disabling clears the image at once.
    EXPECT_EQ(img_->watermarkEnable, 0u);
    ASSERT_EQ(VIO_LogicCtrlOverlayParamEnable({7u, 1u}), 0);
    // The enable succeeds but has no text to restore, so the flag stays 0 until the set below
    // supplies the watermark again.
    EXPECT_EQ(img_->watermarkEnable, 0u);
    ASSERT_EQ(VIO_LogicCtrlSetOverlayParam({7u, &wm, sizeof wm, nullptr}), 0);
    EXPECT_EQ(img_->watermarkEnable, 1u);
    // Destroyed: cleared and forgotten; the id is the render layer's from then on.
    ASSERT_EQ(VIO_LogicCtrlOverlayParamDestroy(7u), 0);
    EXPECT_EQ(img_->watermarkEnable, 0u);
    // Create, two sets, a disable, an enable and a destroy were made on channel 7; just the enable
    // left a trace in the record.
    const std::vector<std::string> onlyEnable = {"enable 7 1"};
    EXPECT_EQ(g_calls, onlyEnable) << "only the enable of a watermark goes on";
    g_calls.clear();
    // The same call as before now takes the other path, because the first destroy removed the
    // channel from the watermark bookkeeping.
    ASSERT_EQ(VIO_LogicCtrlOverlayParamDestroy(7u), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"destroy 7"});
    // The two refusals differ: 1 for a null watermark on an input that has an image, -1 for input
    // 100, which has none.
    EXPECT_EQ(VIO_SetWaterMark(kEngine, nullptr), 1);
    EXPECT_EQ(VIO_SetWaterMark(100u, &wm), -1);
    EXPECT_EQ(VIO_ClearWaterMark(100u), -1);
}

TEST_F(VioOverlayTest, OtherChannelsGoToTheRenderLayer)
{
    uint32_t queId = 0u;
    // The render layer is handed the image type and not the engine number, so the expected create
    // entry is built from this lookup.
    const uint32_t imgType = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(kEngine));
    ASSERT_EQ(VIO_LogicCtrlOverlayParamCreate({kEngine, 9u, &queId, 3u}), 0);
    ASSERT_EQ(VIO_LogicCtrlOverlayParamEnable({9u, 1u}), 0);
    ASSERT_EQ(VIO_LogicCtrlOverlayParamEnable({9u, 0u}), 0);
    uint8_t header[64] = {};
    ASSERT_EQ(VIO_LogicCtrlSetOverlayParam({9u, header, 640u, nullptr}), 0);
    ASSERT_EQ(VIO_LogicCtrlOverlayParamDestroy(9u), 0);
    ASSERT_EQ(VIO_LogicCtrlOverlayParamDestroy(55u), 0); // never created
    // The order is that of the calls above. Channel 55 shows that an id the logic does not know is
    // passed on, not refused.
    const std::vector<std::string> want = {"create " + std::to_string(imgType) + " 9 3", "enable 9 1", "enable 9 0",
                                           "set 9 640", "destroy 9", "destroy 55"};
    EXPECT_EQ(g_calls, want);
    // Channel 9 belongs to the same input, yet its enable and set leave the input's watermark
    // alone.
    EXPECT_EQ(img_->watermarkEnable, 0u);
    // An input without an image: refused before the render layer.
    g_calls.clear();
    EXPECT_EQ(VIO_LogicCtrlOverlayParamCreate({100u, 10u, &queId, 3u}), -1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(video_master_test::Lines().Contains("VIO_LogicCtrlInEngGetImgType failed !"));
}

TEST_F(VioOverlayTest, PerInputCallsNeedTheInputsImage)
{
    uint32_t handle = 0u;
    uint32_t windows[2] = {1u, 2u};
    const uint32_t pos[4] = {1u, 2u, 3u, 4u};
    EXPECT_EQ(VyraVideoLogicCtrlGetQueHandle(100u, &handle), -1);
    EXPECT_EQ(VyraVideoLogicCtrlAddFilterWindow(100u, 2u, windows), -1);
    EXPECT_EQ(VyraVideoLogicCtrlDeleteFilterWindow(100u, 2u, windows), -1);
    EXPECT_EQ(VyraVideoLogicCtrlSetAnnotationStatus(100u, 1, true), -1);
    EXPECT_EQ(VyraVideoLogicCtrlSetAppParam(100u, pos), -1);
    // The default image call is refused through the same lookup, here with number 65, and so adds
    // to the count below.
    EXPECT_EQ(VyraVideoLogicCtrlVoSetDefaultImage(65u, 0u, "/x.png"), -1);
    const VyraVideoDefreezeStrategy release[2] = {{2u, 1u, {}}, {3u, 0u, {}}};
    EXPECT_EQ(VyraVideoLogicCtrlViFreeze(100u, true, release, 2u), -1);
    // Takes no input number, so there is no lookup to fail and it adds no line to the count.
    EXPECT_EQ(VyraVideoLogicCtrlSetSrEnable(true), 0);
    // Six calls with input 100 and the default image call with 65 make seven failed lookups.
    EXPECT_EQ(video_master_test::Lines().Count("VIO_LogicCtrlInEngGetImgType failed !"), 7u);
    // An input with its image reaches the capture graph, which has no decoder input for it here.
    video_master_test::Lines().Clear();
    const uint32_t imgType = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(kEngine));
    // The result is 1 here and was -1 above: the lookup now succeeds and the refusal comes from
    // further down. An empty strategy list gives the same result.
    EXPECT_EQ(VyraVideoLogicCtrlViFreeze(kEngine, false, release, 2u), 1);
    EXPECT_EQ(VyraVideoLogicCtrlViFreeze(kEngine, true, nullptr, 0u), 1);
    EXPECT_EQ(video_master_test::Lines().Count("INFO: VIO_LogicCtrlInEngGetImgType inEngNo[28]"), 2u);
    EXPECT_TRUE(video_master_test::Lines().Contains("INFO: VIO_LogicCtrlInEngGetImgType imgNo[" +
                                                    std::to_string(imgType) + "]"));
    EXPECT_EQ(video_master_test::Lines().Count("VIO_LogicCtrlInEngGetImgType failed !"), 0u);
}

TEST(VioModeWords, WrittenOnlyWhenTheyDiffer)
{
    // The setter returns the mode in force after the call, not a status: 1 after setting 1, and 0
    // after setting 0 below.
    EXPECT_EQ(VIO_LogicCtrlSetSetVoSrcType(1u), 1u);
    EXPECT_EQ(VIO_LogicCtrlGetSetVoSrcType(), 1u);
    EXPECT_EQ(VIO_LogicCtrlSetSetViParamType(1u), 1u);
    EXPECT_EQ(VIO_LogicCtrlGetSetViParamType(), 1u);
    // Both modes are globals and this test has no fixture, so it puts them back to 0 itself.
    EXPECT_EQ(VIO_LogicCtrlSetSetVoSrcType(0u), 0u);
    EXPECT_EQ(VIO_LogicCtrlSetSetViParamType(0u), 0u);
    EXPECT_EQ(g_setVoSrcType, 0u);
    EXPECT_EQ(g_setViParamType, 0u);
}

TEST_F(VioOverlayTest, TimeoutCountWrapsAndIFramesAreRequestedOnlyWithAnInterval)
{
    // The largest 32-bit count: the next increment gives 0 and still reports success.
    VioSeamSetTimeoutCount(0xFFFFFFFFu);
    ASSERT_EQ(VIO_LogicCtrlSetTimeoutCount(), 0);
    EXPECT_EQ(VIO_LogicCtrlGetTimeoutCount(), 0u);
    EXPECT_EQ(VIO_LogicCtrlGetReqLocEncIFrameTimeInterval(), 0u);
    EXPECT_EQ(VIO_LogicCtrlGetReqRemoteIFrameTimeInterval(), 0u);
    // Both intervals 0: no request whatever the count.
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(VIO_LogicCtrlSetTimeoutCount(), 0);
        ASSERT_EQ(VIO_LogicCtrlDealIFrameReqMsg(), 0);
    }
    EXPECT_EQ(video_master_test::Lines().Count("IFrame failed. reqIFrameType"), 0u);
    // The loop left the count at 12; it goes back to 0 so that later tests do not start from
    // there.
    VioSeamSetTimeoutCount(0u);
}

TEST_F(VioOverlayTest, AiConnectNamesAnAiOutputADisconnectAnyOutput)
{
    // Taken before the first call, so that the comparison at the end covers the refused calls as
    // well as the failed sends.
    const uint32_t free = vio_test::Pool1Free();
    EXPECT_EQ(VioLogicctrlSetAiPortConnectState(1u, 28u, 11u, 0u), 1);
    EXPECT_EQ(VioLogicctrlSetAiPortConnectState(1u, 28u, 17u, 0u), 1);
    // Has to be checked before the valid connect to output 12, which writes a line with this same
    // beginning. Outputs 11 and 17 are refused before anything is logged.
    EXPECT_FALSE(video_master_test::Lines().Contains("set ai port connect state[1]"));
    // No image task in this program: the send fails and its buffer goes back to the pool.
    (void)VioLogicctrlSetAiPortConnectState(0u, 28u, 40u, 0u);
    (void)VioLogicctrlSetAiPortConnectState(1u, 28u, 12u, 7u);
    // A disconnect accepts output 40, while a connect was refused for 17: the output is restricted
    // for connects only.
    EXPECT_TRUE(video_master_test::Lines().Contains("set ai port connect state[0], inEngNo=28 outEngNo=40"));
    EXPECT_TRUE(video_master_test::Lines().Contains("set ai port connect state[1], inEngNo=28 outEngNo=12"));
    EXPECT_EQ(vio_test::Pool1Free(), free);
    // The input is still checked on a disconnect: input 100 is refused with 1.
    EXPECT_EQ(VioLogicctrlSetAiPortConnectState(0u, 100u, 12u, 0u), 1);
}

}  // namespace vio_overlay_test
