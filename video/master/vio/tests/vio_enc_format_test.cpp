// The encode format decision over the real logic state and stream tables, the media engine's
// encoder calls recorded: the first format starts the encoder, a new format for a running one
// waits for its deletion, an update waits for the update in flight, only the newest format is
// kept; the encoder picture, format id, link counter, annotation flag and CPU calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conf_internal.h"
#include "master_test_support.h"
#include "vio_enc_format.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vyra_video_conf.h"
#include "vyra_video_main_ctrl.h"

namespace vio_encfmt_test {

// One recorded call to the encoder. What a to e hold depends on the name: a region call stores x,
// y, width, height and link number there, while the others use a alone and leave the rest 0.
struct EncCall {
    std::string name;
    uint32_t stm, a, b, c, d, e;
};
// Kept in order of arrival across all kinds of call, which lets the first test check the sequence
// and not just the presence of the calls.
std::vector<EncCall> g_calls;
// The answer given to the logic when it asks whether an encoder is started. It stays 0 in these
// tests; a running encoder is represented by Running instead.
uint32_t g_started = 0u;

uint32_t SetCpu(uint32_t stm, uint32_t cpu)
{
    g_calls.push_back({"cpu", stm, cpu, 0, 0, 0, 0});
    return 0u;
}
uint32_t Anno(uint32_t stm, uint32_t flag)
{
    g_calls.push_back({"anno", stm, flag, 0, 0, 0, 0});
    return 0u;
}
// Stores the region as a = x, b = y, c = width, d = height and e = link number, the letters that
// the checks below refer to.
uint32_t Region(uint32_t stm, const JBX_V_IMG_ENCORRENDER_INUT_PARAM *r, uint32_t link)
{
    g_calls.push_back({"region", stm, r->uiPosX, r->uiPosY, r->uiWidth, r->uiHeight, link});
    return 0u;
}
uint32_t Start(uint32_t stm, uint32_t mode)
{
    g_calls.push_back({"start", stm, mode, 0, 0, 0, 0});
    return 0u;
}
uint32_t IsStarted(uint32_t)
{
    return g_started;
}
int TakeVo(unsigned, tagOS_S_VO_PARAM *)
{
    return 0;
}
int Enable()
{
    return 0;
}
int32_t Quiet(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

// Returns copies in their original order, so a result stays valid after g_calls has been cleared.
std::vector<EncCall> Calls(const std::string &name)
{
    std::vector<EncCall> out;
    for (const EncCall &c : g_calls) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

constexpr uint32_t kStm = 96u;

// Sets up encoder stream 96 with a 1920x1080 input on engine 28. A test reports formats with
// Report, marks the encoder as running with Running, and then compares the recorded calls with the
// encoder's picture in out_.
class VioEncFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        savedOs_ = VideoVioSeamOs();
        savedLogic_ = VideoVioSeamLogic();
        VideoVioSeamOs().setVoConfig = TakeVo;
        VideoVioSeamOs().enableConfig = Enable;
        VideoVioSeamLogic().named = Quiet;
        // Filled by position, so the order has to follow the fields of the seam: CPU, annotation,
        // region, start, is-started.
        VideoVioSeamEnc() = VideoVioEncSeam{SetCpu, Anno, Region, Start, IsStarted};
        JBXV_InitMcSemaphore();
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        ASSERT_EQ(VIO_InEngCtrlInit(), 0); // every input engine bound to no decoder stream
        JBXV_StmEnc_Initial(kStm);
        // Cleared after the initial calls above, so that a test counts the calls caused by its own
        // reports.
        g_calls.clear();
        g_started = 0u;
        // The format functions take the stream as the address of its handle, not as the number 96.
        // Without a resolved handle they would be given 0, which the last test shows to be
        // refused.
        handle_ = reinterpret_cast<uintptr_t>(JbxvStmEncResolveHandle(kStm));
        ASSERT_NE(handle_, 0u);
        Input(28u, 1920u, 1080u);
        // Looked up through the stream's image type. The pointer is kept for the whole test and
        // shows the state that each report leaves behind.
        out_ = VIO_LogicCtrlGetImage(JBXV_StmEnc_GetImageType(kStm));
        ASSERT_NE(out_, nullptr);
    }
    void TearDown() override
    {
        // Resets the stream, so that the enable flag and connection set by Running do not reach
        // the next test.
        JBXV_StmEnc_Initial(kStm);
        VideoVioSeamEnc() = VideoVioEncSeam{};
        VideoVioSeamOs() = savedOs_;
        VideoVioSeamLogic() = savedLogic_;
        video_master_test::StopCapture();
    }
    // Chooses the input for the following reports and writes its size into the image that this
    // engine is mapped to. The size is what decides between a full and a boxed region.
    void Input(uint32_t engine, uint32_t w, uint32_t h)
    {
        engine_ = engine;
        tagVIO_S_IMAGE_INFO *in = VIO_LogicCtrlGetImage(VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(engine)));
        in->Width = w;
        in->Height = h;
        in->cpuArr.actualIndex = 1u;
    }
    // Reports a format for stream 96 as coming from engine_, whose address is passed, so a later
    // Input changes the source of the next report. update is 0 for a new format and 1 for a change
    // of the running one.
    int32_t Report(uint32_t w, uint32_t h, uint32_t update)
    {
        VIO_S_ENC_FORMAT_INFO f{w, h, 30u, 3u, update, 8u, 1u, 0u, 0u, 0u, 0u, 1u};
        return VIO_LogicCtrlSetEncFormat(handle_, reinterpret_cast<uintptr_t>(&engine_), &f);
    }
    // Makes the logic see the encoder as running: the stream is enabled and connected to the
    // current engine. After this a new format is no longer started at once.
    void Running()
    {
        JBXV_Stm_GetStreamInfoPtr(kStm)->bEnable = 1u;
        ASSERT_EQ(JbxvSetEncoderConnect(engine_, kStm), 0u);
    }
    uintptr_t handle_ = 0u;
    uint32_t engine_ = 0u;
    tagVIO_S_IMAGE_INFO *out_ = nullptr;
    VideoVioOsSeam savedOs_{};
    VideoVioLogicSeam savedLogic_{};
};

TEST_F(VioEncFormatTest, TheFirstFormatStartsTheEncoder)
{
    // The expected format id comes from the same lookup by size that the logic offers, so the test
    // does not depend on the number itself.
    uint32_t hd = 0u;
    ASSERT_EQ(VIO_GetFormatByWH(1280u, 720u, &hd), 0);
    VioSeamSetEncLinkCounter(41u);
    ASSERT_EQ(Report(1280u, 720u, 0u), 0);
    EXPECT_EQ(out_->bEnable, 1u);
    EXPECT_EQ(out_->Width, 1280u);
    EXPECT_EQ(out_->Height, 720u);
    EXPECT_EQ(out_->Format, hd);
    EXPECT_EQ(out_->ColorSpace, 3u);
    // The counter is raised before it is used: set to 41, it gives this encoder link number 42.
    // The region call below must carry the same number.
    EXPECT_EQ(out_->encLinkNum, 42u);
    EXPECT_EQ(out_->SubPicNum, 1u);
    EXPECT_EQ(out_->outImgType, JBXV_StmEnc_GetImageType(kStm));
    EXPECT_EQ(out_->ImgNo, out_->outImgType);  // the number the encoder node and its pictures carry
    EXPECT_EQ(out_->subImg[0].imgType, VIO_LogicCtrlInEngGetImgType(28));
    EXPECT_EQ(out_->subImg[0].oriImgType, 234u);
    EXPECT_EQ(out_->subImg[0].layer, 2u);
    // The calls in their order: CPU, annotation flag (the screen input), region, start in mode 0.
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[0].name, "cpu");
    EXPECT_EQ(g_calls[1].name, "anno");
    EXPECT_EQ(g_calls[1].a, 1u);
    EXPECT_EQ(g_calls[2].name, "region");
    EXPECT_EQ(g_calls[2].c, 1280u); // a landscape screen fills the encoder picture
    EXPECT_EQ(g_calls[2].d, 720u);
    EXPECT_EQ(g_calls[2].e, 42u);
    EXPECT_EQ(g_calls[3].name, "start");
    EXPECT_EQ(g_calls[3].stm, kStm);
    EXPECT_EQ(g_calls[3].a, 0u);
}

// Traces one picture: 1280x720 runs, 1920x1080 is kept, 640x360 replaces it, and the deletion
// brings 640x360 into use. The 1920x1080 format is never started.
TEST_F(VioEncFormatTest, ANewFormatForARunningEncoderWaitsForItsDeletion)
{
    ASSERT_EQ(Report(1280u, 720u, 0u), 0);
    Running();
    g_calls.clear();
    ASSERT_EQ(Report(1920u, 1080u, 0u), 0);
    EXPECT_TRUE(Calls("start").empty()) << "kept, not applied";
    EXPECT_EQ(out_->bNeedReCreateEnc, 1u);
    // The picture still describes the encoder that is running. It must not change before the old
    // encoder is gone.
    EXPECT_EQ(out_->Width, 1280u);
    // An update while the re-creation is pending replaces the kept format only.
    ASSERT_EQ(Report(640u, 360u, 1u), 0);
    EXPECT_TRUE(Calls("start").empty());
    EXPECT_EQ(out_->savedFormat.udwWidth, 640u);
    // The encoder is deleted: the newest format goes on as a new encoder.
    ASSERT_EQ(VIO_LogicCtrlDisconnectEncEngine(handle_), 0);
    const std::vector<EncCall> start = Calls("start");
    ASSERT_EQ(start.size(), 1u);
    // Mode 0 although the last report was an update: the encoder it was meant for no longer
    // exists, so a new one is started.
    EXPECT_EQ(start[0].a, 0u);
    EXPECT_EQ(out_->Width, 640u);
    EXPECT_EQ(out_->bNeedReCreateEnc, 0u);
    // Nothing kept: a second delete only takes the picture off.
    g_calls.clear();
    ASSERT_EQ(VIO_LogicCtrlDisconnectEncEngine(handle_), 0);
    EXPECT_TRUE(Calls("start").empty());
    EXPECT_EQ(out_->bEnable, 0u);
}

// Traces two updates: 960x540 goes out at once, 640x360 has to wait because the first has not been
// reported done, and VIO_LogicCtrlDealEncIsUpdate then sends it.
TEST_F(VioEncFormatTest, ASecondUpdateWaitsForTheFirstToBeDone)
{
    ASSERT_EQ(Report(1280u, 720u, 0u), 0);
    Running();
    g_calls.clear();
    ASSERT_EQ(Report(960u, 540u, 1u), 0);
    ASSERT_EQ(Calls("start").size(), 1u);
    EXPECT_EQ(Calls("start")[0].a, 1u) << "an update of the running encoder";
    g_calls.clear();
    ASSERT_EQ(Report(640u, 360u, 1u), 0);
    EXPECT_TRUE(Calls("start").empty());
    EXPECT_EQ(out_->bNeedUpdateEnc, 1u);
    // Still the size of the update in flight. The waiting size shows up after the completion
    // below.
    EXPECT_EQ(out_->Width, 960u);
    ASSERT_EQ(VIO_LogicCtrlDealEncIsUpdate(handle_), 0);
    ASSERT_EQ(Calls("start").size(), 1u);
    // Mode 1 again, since the encoder has been running all along and is not created anew.
    EXPECT_EQ(Calls("start")[0].a, 1u);
    EXPECT_EQ(out_->Width, 640u);
    EXPECT_EQ(out_->bNeedUpdateEnc, 0u);
    // Done with nothing kept: no start.
    g_calls.clear();
    ASSERT_EQ(VIO_LogicCtrlDealEncIsUpdate(handle_), 0);
    EXPECT_TRUE(Calls("start").empty());
    EXPECT_EQ(out_->IsUpdated, 1u);
}

TEST_F(VioEncFormatTest, FormatIdsLinkCounterAndInputs)
{
    VioSeamSetEncLinkCounter(9999u);
    // 9999 + 1 reaches 10000 and becomes 0. The size 1000x500 is used here for a format id that
    // the test states as a number.
    ASSERT_EQ(Report(1000u, 500u, 0u), 0);
    EXPECT_EQ(out_->Format, 135u);
    EXPECT_EQ(out_->encLinkNum, 0u) << "the link counter wraps at 10000";
    // An air-aux input sets the encoder CPU twice and no annotation flag.
    out_->bEnable = 0u;
    Input(55u, 1920u, 1080u);
    g_calls.clear();
    ASSERT_EQ(Report(1280u, 720u, 0u), 0);
    // The second report comes from engine 55, as Input has replaced engine_.
    EXPECT_EQ(Calls("cpu").size(), 2u);
    ASSERT_EQ(Calls("anno").size(), 1u);
    // The annotation call is still made for this input, but with flag 0. The absence of the flag
    // is therefore checked by its value and not by a missing call.
    EXPECT_EQ(Calls("anno")[0].a, 0u);
    // A portrait input is pillar-boxed inside the encoder picture.
    out_->bEnable = 0u;
    Input(28u, 1080u, 1920u);
    g_calls.clear();
    ASSERT_EQ(Report(1280u, 720u, 0u), 0);
    ASSERT_EQ(Calls("region").size(), 1u);
    // In proportion, 1080x1920 at a height of 720 is 405 wide, well below 1280, and the rest is
    // left at the sides. Just the bounds are checked, so rounding of the region does not matter.
    EXPECT_LT(Calls("region")[0].c, 1280u);
    EXPECT_GT(Calls("region")[0].a, 0u);
}

TEST_F(VioEncFormatTest, ADecoderFedInputShowsItsStream)
{
    tagVIO_S_IN_ENG_INFO eng{};
    ASSERT_EQ(VioLogicCtrlGetInEngInfo(28u, reinterpret_cast<uint8_t *>(&eng)), 0u);
    // The record is read, changed in one field and written back, so that the engine's other
    // settings stay as the initialisation left them.
    eng.decStmNo = 5u;
    ASSERT_EQ(VioLogicCtrlSetInEngInfo(28u, reinterpret_cast<const uint8_t *>(&eng)), 0u);
    const uint32_t decImg = JBXV_StmDec_GetImageType(5u);
    ASSERT_LT(decImg, 234u);
    tagVIO_S_IMAGE_INFO *dec = VIO_LogicCtrlGetImage(decImg);
    dec->Width = 1280u;
    dec->Height = 720u;
    ASSERT_EQ(Report(1280u, 720u, 0u), 0);
    // The picture source is the image of decoder stream 5 and no longer the engine's own image,
    // which the first test expects for an unbound engine.
    EXPECT_EQ(out_->subImg[0].imgType, decImg);
}

// Gives one bad argument at a time: no format, no stream, no input, engine 100, and a stream that
// is not an encoder's. The format itself is one the first test accepts, so each refusal comes from
// that argument.
TEST_F(VioEncFormatTest, Refusals)
{
    VIO_S_ENC_FORMAT_INFO f{1280u, 720u, 30u, 3u, 0u, 8u, 1u, 0u, 0u, 0u, 0u, 1u};
    const uint32_t badInput = 100u;
    const uint32_t notEnc = 5u;
    EXPECT_EQ(VIO_LogicCtrlSetEncFormat(handle_, reinterpret_cast<uintptr_t>(&engine_), nullptr), -1);
    EXPECT_EQ(VIO_LogicCtrlSetEncFormat(0u, reinterpret_cast<uintptr_t>(&engine_), &f), -1);
    EXPECT_EQ(VIO_LogicCtrlSetEncFormat(handle_, 0u, &f), -1);
    EXPECT_EQ(VIO_LogicCtrlSetEncFormat(handle_, reinterpret_cast<uintptr_t>(&badInput), &f), -1);
    EXPECT_EQ(VIO_LogicCtrlSetEncFormat(reinterpret_cast<uintptr_t>(&notEnc), reinterpret_cast<uintptr_t>(&engine_), &f),
              -1);
    // A refusal has to come before the first effect: no encoder call was made and the picture is
    // still off.
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(out_->bEnable, 0u);
    EXPECT_EQ(VIO_LogicCtrlDisconnectEncEngine(0u), -1);
    EXPECT_EQ(VIO_LogicCtrlDealEncIsUpdate(0u), -1);
    EXPECT_EQ(VIO_LogicCtrlDisconnectEncEngine(reinterpret_cast<uintptr_t>(&notEnc)), -1);
}

}  // namespace vio_encfmt_test
