// Input and decoder ports over the real input engine control: open twice, the clear's values,
// close with the engine closed, the AI outputs of port 0, virtual and decoder inputs, the two
// wallpaper decoder slots, and a decoder port's open, its residues and its close.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "conf_internal.h"
#include "master_test_support.h"
#include "vio_debug.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vio_ports.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace vio_ports_test {

// One named call with its first two arguments; the other two are dropped by the recorder.
struct Call {
    std::string name;
    uintptr_t a, b;
};
std::vector<Call> g_calls;
// Results to give by call name. A name that is not listed succeeds with 0, so a test enters only
// the call it wants to fail.
std::map<std::string, int32_t> g_results;

// The call is recorded before its result is looked up, so a call made to fail is counted too.
int32_t Named(const char *name, uintptr_t a, uintptr_t b, uintptr_t, uintptr_t)
{
    g_calls.push_back({name, a, b});
    auto it = g_results.find(name);
    return it != g_results.end() ? it->second : 0;
}

// Copies the calls of one name in the order they were made; the result is empty if there were
// none.
std::vector<Call> CallsOf(const std::string &name)
{
    std::vector<Call> out;
    for (const Call &c : g_calls) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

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

// The handles given out are addresses into this array, so it has to live as long as the program.
const uint32_t g_wpStreams[3] = {29u, 30u, 31u};
uint32_t g_wpCreated = 0u;
// Hands out the three streams in turn: the first three creates get 29, 30 and 31, and a fourth
// would get 29 again.
uint32_t WpCreate(const uint32_t **h, uint32_t, const JBX_V_DEC_START_PARAMS *, uint32_t)
{
    *h = &g_wpStreams[g_wpCreated % 3u];
    ++g_wpCreated;
    return 0u;
}
uint32_t WpDelete(const uint32_t *)
{
    return 0u;
}

class VioPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        JBXV_InitMcSemaphore();
        savedLogic_ = VideoVioSeamLogic();
        savedOs_ = VideoVioSeamOs();
        VideoVioSeamLogic().named = Named;
        VideoVioSeamOs().setViConfig = TakeVi;
        VideoVioSeamOs().setVoConfig = TakeVo;
        VideoVioSeamOs().enableConfig = Enable;
        VideoVioSeamPorts().wallpaperCreate = WpCreate;
        VideoVioSeamPorts().wallpaperDelete = WpDelete;
        // The three decoder calls are routed through Named, so they appear in g_calls and a test
        // can make one fail through g_results.
        VideoVioSeamPorts().decSetStartParams = [](uint32_t stm, const JBX_V_DEC_START_PARAMS *p) {
            return static_cast<uint32_t>(Named("JBX_V_Decoder_SetStartParams", stm, reinterpret_cast<uintptr_t>(p), 0u, 0u));
        };
        VideoVioSeamPorts().decStart = [](uint32_t stm) {
            return static_cast<uint32_t>(Named("JBX_V_Decoder_Start", stm, 0u, 0u, 0u));
        };
        VideoVioSeamPorts().decPause = [](uint32_t stm) {
            return static_cast<uint32_t>(Named("JBX_V_Decoder_Pause", stm, 0u, 0u, 0u));
        };
        VideoChipPortInfo *chip = GetChipPortInfo();
        std::memcpy(savedChip_, chip->viPort, sizeof savedChip_);
        // Supported inputs: 0 and 5 plain, 20 virtual, 42 and 43 wallpapers, 70 and 72 decoders.
        // Each is assigned to chip 0 before the engine control is initialised.
        for (uint32_t e : {0u, 5u, 20u, 42u, 43u, 70u, 72u}) {
            chip->viPort[e].support = true;
            chip->viPort[e].chipOwnership = 0u;
        }
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        ASSERT_EQ(VIO_InEngCtrlInit(), 0);
        // Emptied after the init, so a count taken in a test covers only the calls of that test.
        g_calls.clear();
        g_results.clear();
        g_wpCreated = 0u;
    }
    void TearDown() override
    {
        // The chip table, like the saved seams, is shared with the tests that follow and must go
        // back as it was.
        std::memcpy(GetChipPortInfo()->viPort, savedChip_, sizeof savedChip_);
        VideoVioSeamLogic() = savedLogic_;
        VideoVioSeamOs() = savedOs_;
        VideoVioSeamPorts() = VideoVioPortSeam{};
        video_master_test::StopCapture();
    }
    // Returns a copy of the engine's record at this moment, so it has to be called again after
    // each step. It uses EXPECT because the fatal checks work only in functions that return void.
    static tagVIO_S_IN_ENG_INFO InEng(uint32_t e)
    {
        tagVIO_S_IN_ENG_INFO r{};
        EXPECT_EQ(VioLogicCtrlGetInEngInfo(e, reinterpret_cast<uint8_t *>(&r)), 0u);
        return r;
    }
    VideoVioLogicSeam savedLogic_{};
    VideoVioOsSeam savedOs_{};
    VideoViPortInfo savedChip_[VIDEO_VI_PORT_NUM];
};

TEST_F(VioPortsTest, OpenTwiceAndTheClearsValues)
{
    ASSERT_EQ(VIO_LogicCtrlOpenViPort(5u), 0);
    EXPECT_EQ(InEng(5u).State, 1u);
    EXPECT_EQ(g_stVioState.vi[5].bEnable, 1u);
    // A reference to the live record: the values planted below are what the second open must leave
    // and the clear must replace.
    tagVIO_S_VI_INFO &vi = g_stVioState.vi[5];
    vi.FrameRate = 60u;
    vi.ImgWidth = 640u;
    vi.PortStatus = 1u;
    vi.colorGamut = 1u;
    vi.dynamicRange = 1u;
    // The second open reports success although it does nothing.
    ASSERT_EQ(VIO_LogicCtrlOpenViPort(5u), 0);
    EXPECT_EQ(vi.ImgWidth, 640u); // nothing changed
    ASSERT_EQ(VIO_LogicCtrlClearViParam(5u), 0);
    // The clear does not zero the record but writes fixed values: format 137, 1920 x 1080, status
    // 2. Only the rate becomes 0.
    EXPECT_EQ(vi.Format, 137u);
    EXPECT_EQ(vi.ImgWidth, 1920u);
    EXPECT_EQ(vi.ImgHeight, 1080u);
    EXPECT_EQ(vi.PortStatus, 2u);
    EXPECT_EQ(vi.ColorDepth, 6u);
    EXPECT_EQ(vi.ColorSpace, 4u);
    EXPECT_EQ(vi.FrameRate, 0u);
    // The clear also carries its values over to the input's image, not just to the port record.
    const tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(5u);
    EXPECT_EQ(img->Format, 137u);
    EXPECT_EQ(img->Width, 1920u);
    EXPECT_EQ(img->ColorDepth, 6u);
    EXPECT_EQ(img->colorGamut, 1u); // taken as the vi record has it
    EXPECT_EQ(img->dynamicRange, 1u);
    // Input 6 was never opened and 100 is out of range. The clear refuses both with -1, while the
    // open refuses 100 with 1.
    EXPECT_EQ(VIO_LogicCtrlClearViParam(6u), -1);
    EXPECT_EQ(VIO_LogicCtrlClearViParam(100u), -1);
    EXPECT_EQ(VIO_LogicCtrlOpenViPort(100u), 1);
}

TEST_F(VioPortsTest, ClosingAClosedEngineChangesNothing)
{
    // Sets the enable flags by hand without opening the port, so the engine's State is still 0.
    VIO_InEngCtrlSetEnable(5u, 1u);
    g_stVioState.vi[5].bEnable = 1u;
    VIO_LogicCtrlGetImage(5u)->bEnable = 1u;
    // The result is 0 although nothing was closed; only the log line tells the two cases apart.
    EXPECT_EQ(VIO_LogicCtrlCloseViPort(5u), 0);
    EXPECT_EQ(g_stVioState.vi[5].bEnable, 1u);
    EXPECT_EQ(VIO_LogicCtrlGetImage(5u)->bEnable, 1u);
    EXPECT_TRUE(video_master_test::Lines().Contains("ViPort state is 0, close failed!"));
}

TEST_F(VioPortsTest, ClosingPortZeroDisconnectsTheEnabledAiOutputs)
{
    // Outputs 12 and 14 are AI outputs and 17 is not, but all three are enabled. The missing line
    // for 17 therefore shows that the choice depends on the output number and not on the flag
    // alone.
    g_stVioState.vo[12].bEnable = 1u;
    g_stVioState.vo[14].bEnable = 1u;
    g_stVioState.vo[17].bEnable = 1u;
    ASSERT_EQ(VIO_LogicCtrlOpenViPort(0u), 0);
    // Set by hand so that the 0 expected after the close is a real change.
    VIO_LogicCtrlGetImage(0u)->bEnable = 1u;
    ASSERT_EQ(VIO_LogicCtrlCloseViPort(0u), 0);
    // A disconnect of each enabled AI output from input 0, and of no other output.
    EXPECT_TRUE(video_master_test::Lines().Contains("set ai port connect state[0], inEngNo=0 outEngNo=12"));
    EXPECT_TRUE(video_master_test::Lines().Contains("set ai port connect state[0], inEngNo=0 outEngNo=14"));
    EXPECT_FALSE(video_master_test::Lines().Contains("set ai port connect state[0], inEngNo=0 outEngNo=17"));
    // The close has to reach four places: the engine's State and Enable, the input's image and the
    // port record.
    EXPECT_EQ(InEng(0u).State, 0u);
    EXPECT_EQ(InEng(0u).Enable, 0u);
    EXPECT_EQ(VIO_LogicCtrlGetImage(0u)->bEnable, 0u);
    EXPECT_EQ(g_stVioState.vi[0].bEnable, 0u);
}

TEST_F(VioPortsTest, VirtualAndDecoderInputs)
{
    ASSERT_EQ(VIO_LogicCtrlOpenViPort(20u), 0);
    EXPECT_EQ(VIO_LogicCtrlGetImage(20u)->picType, 14u);
    // A decoder input keeps its picture when its port closes.
    ASSERT_EQ(VIO_LogicCtrlOpenViPort(70u), 0);
    // A decoder input's image type is not its port number, so it is looked up.
    tagVIO_S_IMAGE_INFO *dec = VIO_LogicCtrlGetImage(VIO_LogicCtrlViGetImgType(70u));
    dec->bEnable = 1u;
    ASSERT_EQ(VIO_LogicCtrlCloseViPort(70u), 0);
    // Unlike port 0 above, whose image is disabled by the close; here only the port record is.
    EXPECT_EQ(dec->bEnable, 1u);
    EXPECT_EQ(g_stVioState.vi[70].bEnable, 0u);
}

TEST_F(VioPortsTest, TwoWallpaperDecoderSlots)
{
    ASSERT_EQ(VIO_LogicCtrlWallpaperDecoderCreate(42u), 0);
    ASSERT_EQ(VIO_LogicCtrlWallpaperDecoderCreate(43u), 0);
    // Both slots are taken, so the create is refused. The index 2 in the log line is one past the
    // last slot, where the search ended.
    EXPECT_EQ(VIO_LogicCtrlWallpaperDecoderCreate(42u), 1);
    EXPECT_TRUE(video_master_test::Lines().Contains("no idle left ! i:2"));
    EXPECT_EQ(g_stVioState.wallpaperDec[0].ImgType, 42u);
    EXPECT_EQ(g_stVioState.wallpaperDec[1].ImgType, 43u);
    ASSERT_EQ(VIO_LogicCtrlWallpaperDecoderDelete(43u), 0);
    // 234 marks an idle slot. The second delete finds no slot with 43 and is refused.
    EXPECT_EQ(g_stVioState.wallpaperDec[1].ImgType, 234u);
    EXPECT_EQ(VIO_LogicCtrlWallpaperDecoderDelete(43u), 1);
    // The freed slot is used again: 43 returns to index 1 while 42 keeps index 0.
    ASSERT_EQ(VIO_LogicCtrlWallpaperDecoderCreate(43u), 0);
    EXPECT_EQ(g_stVioState.wallpaperDec[1].ImgType, 43u);
    // The idle mark is not accepted as a picture to delete. Both slots are occupied here, so
    // neither holds it.
    EXPECT_EQ(VIO_LogicCtrlWallpaperDecoderDelete(234u), 1);
}

TEST_F(VioPortsTest, DecoderPortOpenCloseAndTheResidueOfAFailedOpen)
{
    JbxvStmDecCfgInfo *cfg3 = JBXV_StmDec_GetStmCfgInfoPtr(3u);
    JbxvStmDecCfgInfo *cfg4 = JBXV_StmDec_GetStmCfgInfoPtr(4u);
    ASSERT_NE(cfg3, nullptr);
    ASSERT_NE(cfg4, nullptr);
    // The stream configuration is shared beyond this test, so both image types are saved and put
    // back at the end.
    const auto saved3 = cfg3->ImgType;
    const auto saved4 = cfg4->ImgType;
    cfg3->ImgType = 161; // DEC 4: input engine 72, decoder slot 3
    ASSERT_EQ(VIO_LogicCtrlOpenDecPort(3u), 0);
    ASSERT_EQ(CallsOf("JBX_V_Decoder_SetStartParams").size(), 1u);
    EXPECT_EQ(CallsOf("JBX_V_Decoder_Start").size(), 1u);
    const tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(161u);
    EXPECT_EQ(img->bEnable, 1u);
    EXPECT_EQ(img->inputValid, 1u);
    // The open fills in the image itself: format 135, 2 x 2 at rate 20, marked as valid input.
    EXPECT_EQ(img->Format, 135u);
    EXPECT_EQ(img->Width, 2u);
    EXPECT_EQ(img->Height, 2u);
    EXPECT_EQ(img->FrameRate, 20u);
    EXPECT_EQ(img->ColorSpace, 3u);
    EXPECT_EQ(img->ImgNo, 161u);
    // The slot follows from image type 161 and the stream number from the port argument; both are
    // 3 here.
    EXPECT_EQ(g_stVioState.dec[3].bUsed, 1u);
    EXPECT_EQ(g_stVioState.dec[3].DecStmNo, 3u);
    EXPECT_EQ(VIO_InEngCtrlGetEngNoByStmNo(3u), 72u);
    EXPECT_EQ(g_stVioState.vi[72].bEnable, 1u);
    ASSERT_EQ(VIO_LogicCtrlCloseDecPort(3u), 0);
    EXPECT_EQ(g_stVioState.dec[3].bUsed, 0u);
    // 255 stands for no stream in a free slot.
    EXPECT_EQ(g_stVioState.dec[3].DecStmNo, 255u);
    EXPECT_EQ(img->bEnable, 0u);
    EXPECT_EQ(InEng(72u).State, 0u);
    // With the stream released, the search by stream number answers 100, a number the port calls
    // refuse.
    EXPECT_EQ(VIO_InEngCtrlGetEngNoByStmNo(3u), 100u);
    // A failed start of the decoder leaves its slot marked until the next close.
    g_results["JBX_V_Decoder_SetStartParams"] = 1;
    // The start parameters are refused, so the open returns -1, but the slot was already marked by
    // then. The entry in g_results stays for the rest of the test.
    EXPECT_EQ(VIO_LogicCtrlOpenDecPort(3u), -1);
    EXPECT_EQ(g_stVioState.dec[3].bUsed, 1u);
    // A close works after a failed open too, and it is what frees the slot.
    ASSERT_EQ(VIO_LogicCtrlCloseDecPort(3u), 0);
    EXPECT_EQ(g_stVioState.dec[3].bUsed, 0u);
    // An image without a decoder slot fails after its engine was enabled.
    cfg4->ImgType = 5;
    // Image 5 belongs to a plain input: it has an engine to enable but no decoder slot to record,
    // so the failure comes after the enable, which stays in force.
    EXPECT_EQ(VIO_LogicCtrlOpenDecPort(4u), -1);
    EXPECT_TRUE(video_master_test::Lines().Contains("Record dec handle failed."));
    EXPECT_EQ(InEng(5u).Enable, 1u);
    cfg4->ImgType = 234;
    EXPECT_EQ(VIO_LogicCtrlOpenDecPort(4u), -1);
    // Pausing does not depend on the image type: it succeeds and reaches the decoder even with 234
    // in the configuration.
    EXPECT_EQ(VIO_LogicCtrlPauseDecPort(4u), 0);
    EXPECT_EQ(CallsOf("JBX_V_Decoder_Pause").size(), 1u);
    cfg3->ImgType = saved3;
    cfg4->ImgType = saved4;
}

}  // namespace vio_ports_test
