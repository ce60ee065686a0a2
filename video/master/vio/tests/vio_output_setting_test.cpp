// The output engine setting of a recompute, at the OS layer's recording seam: encoder outputs on
// their backups, full screen, HDR with an SDR picture, backgrounds and the composition limit, and
// the pointer entries of the physical outputs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "master_test_support.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_output_setting.h"
#include "vio_seam.h"

namespace vio_outset_test {

std::map<unsigned, tagOS_S_VO_PARAM> g_vo; // the last record per OS output
uint32_t g_voCalls = 0u;
uint32_t g_hides = 0u;

int RecordVo(unsigned port, tagOS_S_VO_PARAM *p)
{
    g_vo[port] = *p;
    ++g_voCalls;
    return 0;
}

int32_t Named(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

// Every surface rectangle of this recompute hides the pointer of one display entry.
int RecordRect(uint32_t, const OsvMouseSfRect *)
{
    ++g_hides;
    return 0;
}

class VioOutSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        savedOs_ = VideoVioSeamOs();
        savedLogic_ = VideoVioSeamLogic();
        VideoVioSeamOs().setVoConfig = RecordVo;
        VideoVioSeamLogic().named = Named;
        VideoVioSeamOs().setMouseSfRect = RecordRect;
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        VioGetMouseInfo()->Enable = 1u; // a pointer has been seen
        g_vo.clear();
        g_voCalls = 0u;
        g_hides = 0u;
        g_setViParamType = 0u;
    }
    void TearDown() override
    {
        VideoVioSeamOs() = savedOs_;
        VideoVioSeamLogic() = savedLogic_;
        g_setVoSrcType = 0u;
        video_master_test::StopCapture();
    }
    // An enabled output image on CPU 0 with the given size and n sub-pictures of image 5.
    static tagVIO_S_IMAGE_INFO &Output(uint32_t imgType, uint32_t w, uint32_t h, uint32_t n)
    {
        tagVIO_S_IMAGE_INFO &img = *VIO_LogicCtrlGetImage(imgType);
        img.bEnable = 1u;
        img.ImgNo = 1000u + imgType;
        img.Format = 57u;
        img.Width = w;
        img.Height = h;
        img.FrameRate = 60u;
        img.outCpuId = 0;
        img.colorGamut = 2u;
        img.SubPicNum = n;
        for (uint32_t k = 0; k < n; ++k) {
            tagVIO_S_SUB_IMG_INFO &s = img.subImg[k];
            s.imgType = 5u;
            s.oriImgType = VIO_E_IMAGE_TYPE_BUTT;
            s.X = 16u * k;
            s.Y = 0u;
            s.W = 320u;
            s.H = 180u;
            s.layer = 3u;
        }
        return img;
    }
    VideoVioOsSeam savedOs_{};
    VideoVioLogicSeam savedLogic_{};
};

TEST_F(VioOutSetTest, EncoderOutputsKeepTheirBackupUnlessNamed)
{
    const uint32_t enc57 = VIO_LogicCtrlOutEngGetImgType(57u);
    ASSERT_EQ(enc57, 219u);
    Output(enc57, 1280u, 720u, 1u);
    *VIO_LogicCtrlGetBackupImage(enc57) = *VIO_LogicCtrlGetImage(enc57);
    VIO_LogicCtrlGetBackupImage(enc57)->Width = 640u;
    Output(101u, 1920u, 1080u, 1u); // vo 0
    VIO_LogicCtrlGetBackupImage(101u)->bEnable = 0u;
    ASSERT_EQ(VIO_LogicCtrlSetOutEngine(0u, 65u), 0);
    const unsigned os57 = VIO_GetOutputIndexByVideo(57u);
    ASSERT_EQ(g_vo.count(os57), 1u);
    EXPECT_EQ(g_vo[os57].ulWidth, 640u);
    EXPECT_EQ(g_vo[0].ulWidth, 1920u); // vo 0 from its image, its backup follows
    EXPECT_EQ(VIO_LogicCtrlGetBackupImage(101u)->bEnable, 1u);
    EXPECT_EQ(VIO_LogicCtrlGetRealOutImage(0u)->Width, 1920u);
    // Only encoder output 57 takes its new image; vo 0 stays on its backup.
    VIO_LogicCtrlGetImage(101u)->Width = 1280u;
    g_vo.clear();
    ASSERT_EQ(VIO_LogicCtrlSetOutEngine(1u, 57u), 0);
    EXPECT_EQ(g_vo[os57].ulWidth, 1280u);
    EXPECT_EQ(VIO_LogicCtrlGetBackupImage(enc57)->Width, 1280u);
    EXPECT_EQ(g_vo[0].ulWidth, 1920u);
}

// The encoder output's OS record carries its image number and its encode link number (as the
// magic number the graph's encoder node reports its creation with, so the encoder created for
// the link is the one started).
TEST_F(VioOutSetTest, AnEncoderOutputNamesItsImageAndItsLink)
{
    const uint32_t enc57 = VIO_LogicCtrlOutEngGetImgType(57u);
    tagVIO_S_IMAGE_INFO &img = Output(enc57, 1920u, 1080u, 1u);
    img.encLinkNum = 42u;
    *VIO_LogicCtrlGetBackupImage(enc57) = img;
    ASSERT_EQ(VIO_LogicCtrlSetOutEngine(1u, 57u), 0);
    const unsigned os57 = VIO_GetOutputIndexByVideo(57u);
    ASSERT_EQ(g_vo.count(os57), 1u);
    EXPECT_EQ(g_vo[os57].ulImgNo, 1000u + enc57);
    EXPECT_EQ(g_vo[os57].ulMagicNum, 42u);
}

TEST_F(VioOutSetTest, FullScreenAndTheSdrPictureOfAnHdrOutput)
{
    const struct {
        const char *name;
        uint32_t x, subDr, outDr;
        uint32_t full, wantDr;
    } rows[] = {{"full at (0,0)", 0u, 1u, 1u, 1u, 1u},
                {"not full at (2,0)", 2u, 1u, 1u, 0u, 1u},
                {"HDR output, SDR picture", 0u, 0u, 1u, 1u, 0u},
                {"SDR output", 0u, 0u, 0u, 1u, 0u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        tagVIO_S_IMAGE_INFO &img = Output(101u, 1920u, 1080u, 1u);
        img.subImg[0].X = r.x;
        img.subImg[0].W = 1920u;
        img.subImg[0].H = 1080u;
        img.dynamicRange = r.outDr;
        VIO_LogicCtrlGetImage(5u)->dynamicRange = r.subDr;
        g_vo.clear();
        ASSERT_EQ(VIO_LogicCtrlSetOutEngine(0u, 65u), 0);
        ASSERT_EQ(g_vo.count(0u), 1u);
        EXPECT_EQ(g_vo[0].bFullScreen, r.full);
        EXPECT_EQ(g_vo[0].enDynamicRange, VIO_GetBspDynamicRangeByVideo(r.wantDr));
        EXPECT_EQ(g_vo[0].ulSubPicNum, 1u);
        EXPECT_EQ(g_vo[0].astSubImg[0].stDstRect.lLeft, static_cast<int32_t>(r.x));
    }
}

TEST_F(VioOutSetTest, BackgroundsFollowTheirPicturesAndTheCompositionHasFortyEntriesAtMost)
{
    const struct {
        uint32_t subs;
        bool configured;
    } rows[] = {{19u, true}, {29u, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.subs);
        tagVIO_S_IMAGE_INFO &img = Output(102u, 1920u, 1080u, r.subs); // vo 1
        img.colorGamut = 1u;
        for (uint32_t k = 0; k < r.subs; ++k) {
            tagVIO_S_SUB_IMG_INFO &s = img.subImg[k];
            s.bgSwitch = 1u;
            s.BX = 3u;
            s.BY = 5u;
            s.BW = 401u;
            s.BH = 225u;
        }
        g_vo.clear();
        video_master_test::Lines().Clear();
        ASSERT_EQ(VIO_LogicCtrlSetOutEngine(0u, 65u), 0);
        EXPECT_EQ(g_vo.count(1u), r.configured ? 1u : 0u);
        if (r.configured) {
            const tagOS_S_VO_PARAM &o = g_vo[1u];
            ASSERT_EQ(o.ulSubPicNum, 2u * r.subs);
            // The background right after its picture: one layer below, even rectangle.
            EXPECT_EQ(o.astSubImg[1].ulLayer, 2u);
            EXPECT_EQ(o.astSubImg[1].stDstRect.lLeft, 2);
            EXPECT_EQ(o.astSubImg[1].stDstRect.lTop, 4);
            EXPECT_EQ(o.astSubImg[1].stDstRect.lRight, 2 + 400);
            EXPECT_EQ(o.astSubImg[1].stDstRect.lBottom, 4 + 224);
            EXPECT_EQ(o.astSubImg[1].ulViPort, VIO_GetInputIndexByVideo(23u));
            EXPECT_EQ(img.subImg[0].bgUsed, 1u);
        } else {
            EXPECT_TRUE(video_master_test::Lines().Contains("Set Comb Pic failed ! OutEngNo :1 "));
        }
    }
    // No background where the picture already has the background's size, or on a non-physical output.
    tagVIO_S_IMAGE_INFO &same = Output(102u, 1920u, 1080u, 1u);
    same.colorGamut = 1u;
    same.subImg[0].bgSwitch = 1u;
    same.subImg[0].BW = 321u;
    same.subImg[0].BH = 181u;
    g_vo.clear();
    ASSERT_EQ(VIO_LogicCtrlSetOutEngine(0u, 65u), 0);
    EXPECT_EQ(g_vo[1u].ulSubPicNum, 1u);
}

TEST_F(VioOutSetTest, FourPointerEntriesServeTheFlaggedPicturesAndNoMore)
{
    tagVIO_S_IMAGE_INFO &a = Output(101u, 1920u, 1080u, 3u);
    tagVIO_S_IMAGE_INFO &b = Output(103u, 1920u, 1080u, 2u);
    for (tagVIO_S_IMAGE_INFO *img : {&a, &b}) {
        for (uint32_t k = 0; k < img->SubPicNum; ++k) {
            img->subImg[k].udwMainOrAux = 4u;
            img->subImg[k].decStmNo = 52u + k;
        }
    }
    ASSERT_EQ(VIO_LogicCtrlSetOutEngine(0u, 65u), 0);
    const tagVIO_S_MOUSE_STATE *m = VioGetMouseInfo();
    EXPECT_EQ(m->ImgNum, 4u);
    const uint32_t outputs[] = {0u, 0u, 0u, 2u};
    for (uint32_t k = 0; k < 4u; ++k) {
        EXPECT_EQ(m->display[k].Enable, 1u) << k;
        EXPECT_EQ(m->display[k].OutportNo, outputs[k]) << k;
    }
    EXPECT_EQ(m->display[3].DecID, 52u);
    EXPECT_EQ(m->display[1].ImgRect[2], 16);
    EXPECT_EQ(m->display[1].ImgRect[0], 16 + 320);
    EXPECT_EQ(VIO_LogicCtrlGetRealOutImage(2u)->subImg[1].mouseIndepFlag, 1u);
    EXPECT_EQ(VIO_LogicCtrlGetRealOutImage(0u)->subImg[0].mouseDelayTime, 60u);
    // Nobody placed the pointer remotely: hidden on the three entries of output 0, the display
    // the pointer is drawn on; the entry of output 2 is left alone.
    EXPECT_EQ(g_hides, 3u);
}

TEST_F(VioOutSetTest, APointerPlacedByTheRemoteControlStaysShown)
{
    tagVIO_S_IMAGE_INFO &ui = Output(101u, 1920u, 1080u, 1u);
    ui.bUIPort = 1u;
    ui.subImg[0].mouseIndepFlag = 1u;
    ui.subImg[0].udwMainOrAux = 1u;
    ui.subImg[0].decStmNo = 60u;
    ASSERT_EQ(VIO_LogicCtrlSetOutEngine(0u, 65u), 0);
    EXPECT_EQ(g_setVoSrcType, 1u);
    EXPECT_EQ(g_hides, 0u);
    EXPECT_EQ(VIO_LogicCtrlGetRealOutImage(0u)->subImg[0].mouseDelayTime, 0u);
    EXPECT_TRUE(video_master_test::Lines().Contains("setByRemCtrl is true, setMouse isShowMouse true"));
}

TEST_F(VioOutSetTest, AnOutputWithoutACpuIsNotConfigured)
{
    Output(101u, 1920u, 1080u, 1u).outCpuId = -1;
    ASSERT_EQ(VIO_LogicCtrlSetOutEngine(0u, 65u), 0);
    EXPECT_EQ(g_vo.count(0u), 0u);
    EXPECT_EQ(g_voCalls, 0u);
}

}  // namespace vio_outset_test
