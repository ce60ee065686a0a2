// A decoder's reports over the real logic state: the format written into its image for the next
// pass, the frame rate, the moving-picture switch passed to the render layer as reported, the
// lookups by stream number and by handle, and the shared-content notice nobody registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "master_test_support.h"
#include "vio_dec_report.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_seam.h"

namespace vio_dec_report_test {

// One call of the anti-jitter switch as it reached the render layer, before any mapping to the
// image's flag.
struct Switch {
    uint32_t port, state;
};
std::vector<Switch> g_switch;
int32_t g_switchResult = 0;

// Records the one entry these tests look at; others get 0, so the initialisation and the logic's
// passes run on as if the layer below had succeeded.
int32_t Named(const char *name, uintptr_t a, uintptr_t b, uintptr_t, uintptr_t)
{
    if (std::string(name) == "OS_SetDecAntiJitterSwitch") {
        g_switch.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
        return g_switchResult;
    }
    return 0;
}

// Tells whether a report has asked for a logic pass; the countdown's own result is of no interest
// here.
uint32_t Pending()
{
    uint32_t logicDo = 0u;
    (void)VioLogicSeamCountdown(&logicDo);
    return logicDo;
}

// The stream number and the slot index differ, so code that mixes them up finds no decoder.
constexpr uint32_t kStm = 7u;
constexpr uint32_t kSlot = 3u;

class VioDecReportTest : public ::testing::Test {
protected:
    // The slot is filled after the initialisation, which sets up the state it lives in. Its
    // ImgType is left as found and leads to the image that a report for stream 7 has to change.
    void SetUp() override
    {
        video_master_test::CaptureLines();
        saved_ = VideoVioSeamLogic();
        VideoVioSeamLogic().named = Named;
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        g_switch.clear();
        g_switchResult = 0;
        tagVIO_S_DEC_SLOT &slot = g_stVioState.dec[kSlot];
        slot.bUsed = 1u;
        slot.DecStmNo = kStm;
        img_ = VIO_LogicCtrlGetImage(slot.ImgType);
        ASSERT_NE(img_, nullptr);
    }
    void TearDown() override
    {
        VideoVioSeamLogic() = saved_;
        video_master_test::StopCapture();
    }
    VideoVioLogicSeam saved_{};
    tagVIO_S_IMAGE_INFO *img_ = nullptr;
};

TEST_F(VioDecReportTest, FormatMarksTheImageForTheNextPass)
{
    // The expected format is looked up, not written as a number, so the test follows the format
    // table.
    uint32_t hd = 0u;
    ASSERT_EQ(VIO_GetFormatByWH(1280u, 720u, &hd), 0);
    // The second row has a size without a format: the report is still accepted and 135 is stored.
    // In the third, a frame rate of 0xFFFFFFFF is stored as 0.
    const struct {
        uint32_t w, h, fr;
        uint32_t format, storedFr;
    } rows[] = {{1280u, 720u, 30u, hd, 30u}, {1000u, 500u, 25u, 135u, 25u}, {1280u, 720u, 0xFFFFFFFFu, hd, 0u}};
    EXPECT_EQ(VIO_LogicCtrlGetDecReportStatusByStmNo(kStm), 0u);
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        VIO_S_DEC_FORMAT_INFO info{kStm, kStm, r.w, r.h, r.fr, 2u, 1u, 1u};
        ASSERT_EQ(VIO_LogicCtrlDecReportFormat(&info), 0);
        EXPECT_EQ(img_->bEnable, 1u);
        EXPECT_EQ(img_->inputValid, 1u);
        EXPECT_EQ(img_->Format, r.format);
        EXPECT_EQ(img_->VideoPixel, r.format);
        EXPECT_EQ(img_->Width, r.w);
        EXPECT_EQ(img_->Height, r.h);
        EXPECT_EQ(img_->FrameRate, r.storedFr);
        // 3 is none of the reported values, so the colour space is converted on its way into the
        // image and not copied.
        EXPECT_EQ(img_->ColorSpace, 3u);
        EXPECT_EQ(img_->ColorDepth, 2u);
        EXPECT_EQ(img_->colorGamut, 1u);
        EXPECT_EQ(img_->dynamicRange, 1u);
        EXPECT_EQ(Pending(), 1u) << "the outputs follow on the logic's tick";
        EXPECT_EQ(VIO_LogicCtrlGetDecReportStatusByStmNo(kStm), 1u);
        VioLogicCtrlSetLogicEnableDo();
        VioLogicCtrlSetLogicEnableDo();
    }
    EXPECT_TRUE(video_master_test::Lines().Contains("Get format failed! width[1000], height[500]"));
    // Refused: no report, no handle, a stream without a decoder; nothing changes.
    img_->Width = 11u;
    VIO_S_DEC_FORMAT_INFO noHandle{0u, kStm, 640u, 480u, 30u, 0u, 0u, 0u};
    VIO_S_DEC_FORMAT_INFO unknown{9u, 9u, 640u, 480u, 30u, 0u, 0u, 0u};
    EXPECT_EQ(VIO_LogicCtrlDecReportFormat(nullptr), 1);
    EXPECT_EQ(VIO_LogicCtrlDecReportFormat(&noHandle), 1);
    EXPECT_EQ(VIO_LogicCtrlDecReportFormat(&unknown), 1);
    EXPECT_EQ(img_->Width, 11u);
    EXPECT_EQ(VIO_LogicCtrlGetDecReportStatusByStmNo(9u), 0u);
    // 234 is the answer for a stream that no slot holds; the handle lookup gives the same value.
    EXPECT_EQ(VioGetDecIdByStmNo(9u), 234u);
}

TEST_F(VioDecReportTest, TheSharedContentNoticeFailsAndTheImageIsUpdatedAllTheSame)
{
    VIO_S_DEC_FORMAT_INFO info{kStm, kStm, 1920u, 1080u, 60u, 2u, 1u, 0u};
    ASSERT_EQ(VIO_LogicCtrlDecReportFormat(&info), 0);
    // The handle is known here, so the -1 comes from the notice itself, whereas 0 and 9 below fail
    // at the lookup.
    EXPECT_EQ(VIO_LogicCtrlDecReportFormatToCp(kStm, 1920u, 1080u, 60u), -1);
    EXPECT_TRUE(video_master_test::Lines().Contains("Notify fail, InitState["));
    EXPECT_EQ(img_->Width, 1920u);
    EXPECT_EQ(VIO_LogicCtrlDecReportFormatToCp(0u, 1920u, 1080u, 60u), -1);
    EXPECT_EQ(VIO_LogicCtrlDecReportFormatToCp(9u, 1920u, 1080u, 60u), -1);
    EXPECT_TRUE(video_master_test::Lines().Contains("VIO_LogicCtrlDecReportFormat hDecHandle is not exist, failed!"));
}

TEST_F(VioDecReportTest, FrameRateByHandle)
{
    ASSERT_EQ(VIO_LogicCtrlDecReportFrame(kStm, 24u), 0);
    EXPECT_EQ(img_->FrameRate, 24u);
    EXPECT_EQ(Pending(), 1u);
    ASSERT_EQ(VIO_LogicCtrlDecReportFrame(kStm, 0xFFFFFFFFu), 0);
    EXPECT_EQ(img_->FrameRate, 0u);
    // An unusable handle gives -1 here, while the format report answers 1 for the same case;
    // callers cannot compare both with one value.
    EXPECT_EQ(VIO_LogicCtrlDecReportFrame(0u, 24u), -1);
    EXPECT_EQ(VIO_LogicCtrlDecReportFrame(9u, 24u), -1);
    // A slot that keeps its decoder's handle address is found by the full address only.
    uint32_t word = kStm;
    // From here on the slot's handle is the address of word. The number 7 no longer matches,
    // although word holds it, and neither does an address 4 bytes further on.
    g_stVioState.dec[kSlot].handleRef = &word;
    const uintptr_t handle = reinterpret_cast<uintptr_t>(&word);
    EXPECT_EQ(VIO_LogicCtrlCheckDecHandleExist(handle), g_stVioState.dec[kSlot].ImgType);
    EXPECT_EQ(VIO_LogicCtrlCheckDecHandleExist(kStm), 234u);
    EXPECT_EQ(VIO_LogicCtrlCheckDecHandleExist(handle + 4u), 234u);
    ASSERT_EQ(VIO_LogicCtrlDecReportFrame(handle, 50u), 0);
    EXPECT_EQ(img_->FrameRate, 50u);
    // The state outlives this test and word does not, so the reference must be dropped before the
    // function returns.
    g_stVioState.dec[kSlot].handleRef = nullptr;
}

TEST_F(VioDecReportTest, MoveStateReachesTheRenderLayerAsReported)
{
    // The move state is passed on only for an enabled image; the end of the test shows the refusal
    // with it disabled.
    img_->bEnable = 1u;
    // The reported state goes down unchanged, while the image's flag becomes 1 for state 1 alone:
    // state 5 is sent as 5 and leaves the flag 0. Streams 28 and 9 have no decoder, so nothing is
    // sent.
    const struct {
        uint32_t stm, state;
        int32_t osResult, result;
        bool sent;
        uint32_t flag;
    } rows[] = {
        {kStm, 1u, 0, 0, true, 1u}, {kStm, 0u, 0, 0, true, 0u}, {kStm, 5u, 0, 0, true, 0u},
        // The adaptation answers success even when the render layer refuses; the flag is set.
        {kStm, 1u, 1, 0, true, 1u},
        {28u, 1u, 0, 1, false, 0u}, {9u, 1u, 0, 1, false, 0u},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.stm) + " " + std::to_string(r.state));
        g_switch.clear();
        // Cleared for each row, so a flag of 1 must come from this report and not from the one
        // before.
        img_->antiJitter = 0u;
        g_switchResult = r.osResult;
        EXPECT_EQ(VIO_LogicCtrlDecReportMoveState(r.stm, 41u, r.state), r.result);
        ASSERT_EQ(g_switch.size(), r.sent ? 1u : 0u);
        if (r.sent) {
            EXPECT_EQ(g_switch[0].port, 41u);
            EXPECT_EQ(g_switch[0].state, r.state);
        }
        EXPECT_EQ(img_->antiJitter, r.flag);
    }
    g_switchResult = 0;
    img_->bEnable = 0u;
    g_switch.clear();
    EXPECT_EQ(VIO_LogicCtrlDecReportMoveState(kStm, 41u, 1u), 1);
    EXPECT_TRUE(g_switch.empty());
    EXPECT_EQ(VIO_LogicMapMoveStateToAntiJitterSwitch(0u), 0u);
    EXPECT_EQ(VIO_LogicMapMoveStateToAntiJitterSwitch(1u), 1u);
    EXPECT_EQ(VIO_LogicMapMoveStateToAntiJitterSwitch(2u), 0u);
}

}  // namespace vio_dec_report_test
