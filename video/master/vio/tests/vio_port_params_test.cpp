// Input and output port parameters over the real logic state: the repeat filter (the capture
// graph told every size all the same), interlaced formats, custom sizes, the main output's
// frame rate and the wallpapers, aspect-ratio modes, and the callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vio_port_params.h"
#include "vio_ports.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace vio_params_test {

struct Res {
    unsigned port, w, h;
};
// Sizes told to the capture graph, in order. Its length shows whether a request got as far as that
// call, even when the request was then refused or found to be a repeat.
std::vector<Res> g_res;
int RecordRes(unsigned port, unsigned w, unsigned h)
{
    g_res.push_back({port, w, h});
    return 0;
}

std::vector<std::pair<std::string, uintptr_t>> g_named;
// Keeps the name and the first argument and answers 0, so each named call of the logic counts as a
// success.
int32_t Named(const char *name, uintptr_t a, uintptr_t, uintptr_t, uintptr_t)
{
    g_named.push_back({name, a});
    return 0;
}

// Accepts any input configuration. These tests judge the logic's own records and images, so the OS
// parameters are not kept; the output and enable versions below do the same.
int TakeVi(unsigned, tagOS_S_VI_PARAM *)
{
    return 0;
}
int TakeVo(unsigned, tagOS_S_VO_PARAM *)
{
    return 0;
}
int Enable()
{
    return 0;
}

// 1 while a logic pass is scheduled, 0 when none is. Tests use it to tell a change that was taken
// from one that was filtered out.
uint32_t Pending()
{
    uint32_t logicDo = 0u;
    (void)VioLogicSeamCountdown(&logicDo);
    return logicDo;
}

// Two enable steps use up a scheduled pass. Call it before checking Pending() for a later request,
// or the earlier one would still show.
void Settle()
{
    VioLogicCtrlSetLogicEnableDo();
    VioLogicCtrlSetLogicEnableDo();
}

class VioParamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        JBXV_InitMcSemaphore();
        // The seams are copied before they are overwritten; TearDown puts these copies back.
        savedLogic_ = VideoVioSeamLogic();
        savedOs_ = VideoVioSeamOs();
        VideoVioSeamLogic().named = Named;
        VideoVioSeamOs().setViConfig = TakeVi;
        VideoVioSeamOs().setVoConfig = TakeVo;
        VideoVioSeamOs().enableConfig = Enable;
        VideoVioSeamParams().setCapResolution = RecordRes;
        VideoChipPortInfo *chip = GetChipPortInfo();
        // The chip port table outlives the test, so its input part is saved whole and copied back
        // in TearDown.
        std::memcpy(savedChip_, chip->viPort, sizeof savedChip_);
        // The tests open two inputs, the plain input 5 and the wallpaper input 42; both are marked
        // as supported and owned by chip 0 before the engine control is initialised.
        for (uint32_t e : {5u, 42u}) {
            chip->viPort[e].support = true;
            chip->viPort[e].chipOwnership = 0u;
        }
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        ASSERT_EQ(VIO_InEngCtrlInit(), 0);
        // Input 5 is open in every test. Input 6 stays closed and serves as the refused case; a
        // test that needs input 42 opens it itself.
        ASSERT_EQ(VIO_LogicCtrlOpenViPort(5u), 0);
        Settle();
        // Emptied after the open has settled, so the counts in the tests start at their first
        // request.
        g_res.clear();
        g_named.clear();
    }
    void TearDown() override
    {
        std::memcpy(GetChipPortInfo()->viPort, savedChip_, sizeof savedChip_);
        VideoVioSeamLogic() = savedLogic_;
        VideoVioSeamOs() = savedOs_;
        VideoVioSeamParams() = VideoVioParamSeam{};
        video_master_test::StopCapture();
    }
    // A 1920 x 1080 request with the given format, rate and interlace flag; the other fields are
    // zeroed first, so two requests built alike are equal.
    static VIO_S_VI_PORT_PARAM Vi(uint8_t pixel, uint8_t fr, uint32_t inter)
    {
        VIO_S_VI_PORT_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.ucVideoPixel = pixel;
        p.ucFrameRate = fr;
        p.uwWidth = 1920u;
        p.uwHeight = 1080u;
        p.bInterleave = inter;
        p.enPortStatus = 2u;
        p.udwColorDepth = 2u;
        // The name goes in by byte offset and is read back as uniqueName of the port record. The
        // offset depends on the layout of the structure and has to move with it.
        std::snprintf(reinterpret_cast<char *>(&p) + 1352, 192, "%s", "camera-a");
        return p;
    }
    // Width and height stay 0; a test with a custom size fills them in.
    static VIO_S_VO_PORT_PARAM Vo(uint8_t format, uint8_t fr, uint32_t main)
    {
        VIO_S_VO_PORT_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.isMainOutPort = main;
        p.bEnable = 1u;
        p.ucFormat = format;
        p.ucFramerate = fr;
        return p;
    }
    VideoVioLogicSeam savedLogic_{};
    VideoVioOsSeam savedOs_{};
    VideoViPortInfo savedChip_[VIDEO_VI_PORT_NUM];
};

TEST_F(VioParamsTest, ARepeatedRequestChangesNothingButTheCaptureGraphHearsIt)
{
    VIO_S_VI_PORT_PARAM p = Vi(57u, 30u, 0u);
    ASSERT_EQ(VIO_LogicCtrlSetViParam(5u, &p), 0);
    EXPECT_EQ(Pending(), 1u);
    EXPECT_EQ(g_stVioState.vi[5].Format, 57u);
    EXPECT_STREQ(g_stVioState.vi[5].uniqueName, "camera-a");
    const tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(5u);
    EXPECT_EQ(img->bEnable, 1u);
    EXPECT_EQ(img->Width, 1920u);
    EXPECT_EQ(img->cpuArr.actualIndex, 1u);
    // Without this the first request's pass would still be pending, and the 0 expected after the
    // repeat would prove nothing.
    Settle();
    ASSERT_EQ(VIO_LogicCtrlSetViParam(5u, &p), 0);
    EXPECT_TRUE(video_master_test::Lines().Contains("repeat config of Vi[5]."));
    EXPECT_EQ(Pending(), 0u);
    // Two entries for two equal requests: the size is passed on before the repeat filter decides.
    ASSERT_EQ(g_res.size(), 2u);
    EXPECT_EQ(g_res[1].port, 5u);
    EXPECT_EQ(g_res[1].w, 1920u);
    EXPECT_EQ(g_res[1].h, 1080u);
    // A port that is not open is refused after the capture graph heard the size.
    EXPECT_EQ(VIO_LogicCtrlSetViParam(6u, &p), 1);
    EXPECT_EQ(g_res.size(), 3u);
    // A port number out of range and a null request give the same result as a closed port, 1.
    EXPECT_EQ(VIO_LogicCtrlSetViParam(100u, &p), 1);
    EXPECT_EQ(VIO_LogicCtrlSetViParam(5u, nullptr), 1);
}

TEST_F(VioParamsTest, InterlacedAndCustomFormats)
{
    // Interlaced rows change format and halve the rate: 25 at 50 is recorded as 23 at 25, and 21
    // at 60 as 18 at 30. Format 57 is refused as interlaced. Format 135 is progressive here and
    // keeps its format, rate and size. A width of 0 in a row means that the size is not compared.
    const struct {
        uint8_t pixel, fr;
        uint32_t inter;
        int32_t result;
        uint32_t format, frameRate;
        uint16_t w, h;
    } rows[] = {{25u, 50u, 1u, 0, 23u, 25u, 0u, 0u},  {21u, 60u, 1u, 0, 18u, 30u, 0u, 0u},
                {58u, 50u, 1u, 0, 57u, 25u, 0u, 0u},  {57u, 50u, 1u, 1, 0u, 0u, 0u, 0u},
                {135u, 30u, 0u, 0, 135u, 30u, 1366u, 768u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.pixel) + "/" + std::to_string(r.fr));
        VIO_S_VI_PORT_PARAM p = Vi(r.pixel, r.fr, r.inter);
        p.uwWidth = 1366u;
        p.uwHeight = 768u;
        EXPECT_EQ(VIO_LogicCtrlSetViParam(5u, &p), r.result);
        // The zeros in a refused row are not expectations, so there is nothing to compare.
        if (r.result != 0) {
            continue;
        }
        const tagVIO_S_VI_INFO &vi = g_stVioState.vi[5];
        EXPECT_EQ(vi.Format, r.format);
        EXPECT_EQ(vi.FrameRate, r.frameRate);
        // The rate as requested is kept beside the halved one: for 50 interlaced, McFrameRate is
        // 50 and FrameRate is 25.
        EXPECT_EQ(vi.McFrameRate, r.fr);
        if (r.w != 0u) {
            EXPECT_EQ(vi.ImgWidth, r.w);
            EXPECT_EQ(vi.ImgHeight, r.h);
        }
    }
}

TEST_F(VioParamsTest, OutputSizesAspectModesAndTheWallpaperRateOfTheMainOutput)
{
    VIO_S_VO_PORT_PARAM p = Vo(135u, 60u, 0u);
    p.udwWidth = 1366u;
    p.udwHeight = 768u;
    uint32_t aspect = 9u;
    // The aspect mode is written at byte 64 of the request, so this too depends on the layout.
    // Mode 9 is out of range: it is logged and recorded as 0, and the request still succeeds.
    std::memcpy(reinterpret_cast<uint8_t *>(&p) + 64, &aspect, sizeof aspect);
    ASSERT_EQ(VIO_LogicCtrlSetVoParam(2u, &p), 0);
    EXPECT_EQ(g_stVioState.vo[2].W, 1366u);
    EXPECT_EQ(g_stVioState.vo[2].H, 768u);
    EXPECT_EQ(g_stVioState.vo[2].aspectMode, 0u);
    EXPECT_TRUE(video_master_test::Lines().Contains("Invaild JBX_V_ASPECT_RATIO_MODE[9] "));
    // Output 2 has image 103, and the custom size must arrive there as well as in the output
    // record.
    const tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(103u);
    EXPECT_EQ(img->Width, 1366u);
    EXPECT_EQ(img->bEnable, 1u);
    EXPECT_EQ(VIO_LogicCtrlSetVoParam(53u, &p), -1);
    // The main output's rate decides the wallpapers'.
    const struct {
        // The main output's rate, whether it is reported as an error, and the rate a wallpaper
        // input gets when it asks for 60. The row with 24 follows the one with 50, so its 60 also
        // shows that the earlier 25 is not carried over.
        uint8_t fr;
        bool err;
        uint8_t wallpaperInput;
    } rows[] = {{50u, false, 25u}, {24u, true, 60u}, {30u, false, 30u}}; // 24: the request stands
    // Static, so that the lambda can use it without a capture and the address it hands out stays
    // valid after the test.
    static const uint32_t stream = 29u;
    VideoVioSeamPorts().wallpaperCreate = [](const uint32_t **h, uint32_t, const JBX_V_DEC_START_PARAMS *, uint32_t) {
        *h = &stream;
        return 0u;
    };
    ASSERT_EQ(VIO_LogicCtrlOpenViPort(42u), 0);
    // The substitute create serves only the opening of input 42; the seam returns to its default
    // at once.
    VideoVioSeamPorts() = VideoVioPortSeam{};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.fr);
        g_named.clear();
        video_master_test::Lines().Clear();
        VIO_S_VO_PORT_PARAM mainOut = Vo(57u, r.fr, 1u);
        ASSERT_EQ(VIO_LogicCtrlSetVoParam(0u, &mainOut), 0);
        // The rate is stored even when it is reported as an error, as 24 is.
        EXPECT_EQ(VioSeamMainOutFrameRate(), r.fr);
        EXPECT_EQ(video_master_test::Lines().Contains("pstParam->ucFramerate[" + std::to_string(r.fr) + "] err! "),
                  r.err);
        VIO_S_VI_PORT_PARAM wp = Vi(57u, 60u, 0u);
        ASSERT_EQ(VIO_LogicCtrlSetViParam(42u, &wp), 0);
        EXPECT_EQ(g_stVioState.vi[42].McFrameRate, r.wallpaperInput);
    }
    // A null output request gives -1, whereas a null input request gives 1.
    EXPECT_EQ(VIO_LogicCtrlSetVoParam(0u, nullptr), -1);
}

TEST_F(VioParamsTest, AMainOutputRateChangeReSetsTheOpenWallpaperInputWithItsOwnRecord)
{
    static const uint32_t stream = 29u;
    VideoVioSeamPorts().wallpaperCreate = [](const uint32_t **h, uint32_t, const JBX_V_DEC_START_PARAMS *, uint32_t) {
        *h = &stream;
        return 0u;
    };
    ASSERT_EQ(VIO_LogicCtrlOpenViPort(42u), 0);
    VideoVioSeamPorts() = VideoVioPortSeam{};
    // Sets the starting point: with 30 on the main output, the wallpaper request for 60 below is
    // recorded at 30.
    VIO_S_VO_PORT_PARAM mainOut = Vo(57u, 30u, 1u);
    ASSERT_EQ(VIO_LogicCtrlSetVoParam(0u, &mainOut), 0);
    // Format, size, colour space and path differ from the helper's values or from zero, so a field
    // lost in the re-set would show.
    VIO_S_VI_PORT_PARAM wp = Vi(135u, 60u, 0u);
    wp.uwWidth = 1280u;
    wp.uwHeight = 720u;
    wp.udwColorSpace = 3u;
    std::snprintf(reinterpret_cast<char *>(&wp) + 328, 1024, "%s", "/wallpaper/left.hevc");
    ASSERT_EQ(VIO_LogicCtrlSetViParam(42u, &wp), 0);
    ASSERT_EQ(g_stVioState.vi[42].McFrameRate, 30u);
    Settle();
    g_res.clear();
    video_master_test::Lines().Clear();
    // 50 Hz on the main output; the media engine's wallpaper rate is not set here (no VRMS in this
    // program), so the wallpaper inputs are re-set by hand, as a successful setting would.
    mainOut = Vo(57u, 50u, 1u);
    ASSERT_EQ(VIO_LogicCtrlSetVoParam(0u, &mainOut), 0);
    // The output setting itself succeeds; only the wallpaper step fails and is logged. 50 on the
    // main output gives 25 for the wallpapers.
    EXPECT_TRUE(video_master_test::Lines().Contains("Set Wallpaper Output FrameRate err! newFrameRate(25)"));
    // After the failed step the input keeps its old rate.
    EXPECT_EQ(g_stVioState.vi[42].McFrameRate, 30u);
    // The open wallpaper input follows at 25, its other fields kept.
    EXPECT_EQ(VIO_SetWallPaperInputPortFrameRate(42u, 25u), 0);
    // Three results: 0 for the open input 42, 1 for the closed input 43, and -1 further down for
    // number 100, which has no record.
    EXPECT_EQ(VIO_SetWallPaperInputPortFrameRate(43u, 25u), 1);
    const tagVIO_S_VI_INFO &vi = g_stVioState.vi[42];
    EXPECT_EQ(vi.McFrameRate, 25u);
    EXPECT_EQ(vi.VideoPixel, 135u);
    EXPECT_EQ(vi.ImgWidth, 1280u);
    EXPECT_EQ(vi.ImgHeight, 720u);
    EXPECT_EQ(vi.ColorSpace, 3u);
    EXPECT_STREQ(vi.uniqueName, "camera-a");
    EXPECT_STREQ(vi.testImagefilePath, "/wallpaper/left.hevc");
    EXPECT_TRUE(video_master_test::Lines().Contains("reconfig vi(42)'s framerate(25), old framerate(30)."));
    EXPECT_TRUE(video_master_test::Lines().Contains("modify info of Vi[42]."));
    ASSERT_EQ(g_res.size(), 1u); // the capture graph hears the wallpaper's size again
    EXPECT_EQ(g_res[0].port, 42u);
    EXPECT_EQ(g_res[0].w, 1280u);
    // The right wallpaper is not open: nothing is set there.
    EXPECT_TRUE(video_master_test::Lines().Contains("vi port 43 is unable."));
    EXPECT_EQ(g_stVioState.vi[43].McFrameRate, 0u);
    EXPECT_EQ(VIO_SetWallPaperInputPortFrameRate(100u, 25u), -1);
    EXPECT_TRUE(video_master_test::Lines().Contains("pstViInfo is NULL."));
}

// Never called here; the tests compare only its address.
void Cb() {}

TEST_F(VioParamsTest, CallbacksAndAnUnknownTypeStillScheduleAnApply)
{
    // The first member selects the side: 0 stores the callback in the input's image, 1 in the
    // output record, and 2 in neither.
    VioPortCallbackRequest in{0u, 0u, Cb};
    ASSERT_EQ(VIO_LogicCtrlSetCallback(5u, &in), 0);
    EXPECT_EQ(VIO_LogicCtrlGetImage(5u)->inputCallback, &Cb);
    Settle();
    VioPortCallbackRequest out{1u, 0u, Cb};
    ASSERT_EQ(VIO_LogicCtrlSetCallback(3u, &out), 0);
    EXPECT_EQ(g_stVioState.vo[3].Callback, &Cb);
    EXPECT_EQ(VIO_LogicCtrlSetCallback(53u, &out), -1);
    // Uses up the passes of the first two requests, so the pending pass at the end can come only
    // from the unknown type.
    Settle();
    VioPortCallbackRequest other{2u, 0u, Cb};
    ASSERT_EQ(VIO_LogicCtrlSetCallback(4u, &other), 0);
    EXPECT_EQ(VIO_LogicCtrlGetImage(4u)->inputCallback, nullptr);
    EXPECT_EQ(Pending(), 1u);
    EXPECT_EQ(VIO_LogicCtrlSetCallback(4u, nullptr), 1);
}

}  // namespace vio_params_test
