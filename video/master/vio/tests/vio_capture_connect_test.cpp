// Binding inputs to encoder streams over the real logic state and the real stream tables: the
// entry stays when the media engine refuses, a second binding of a stream is refused and the
// first kept, a disconnect clears its entry whatever the engine says, a picture left over on the
// stream's image is taken off its output first, and the encoder start refuses "no stream".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conf_internal.h"
#include "master_test_support.h"
#include "vio_debug.h"
#include "vio_input_engine.h"
#include "vio_input_setting.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vyra_video_conf.h"

namespace vio_capcon_test {

int TakeVo(unsigned, tagOS_S_VO_PARAM *)
{
    return 0;
}
int TakeVi(unsigned, tagOS_S_VI_PARAM *)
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

struct Entry {
    uint32_t stm, engine, imgType;
};
std::vector<Entry> Table()
{
    std::vector<Entry> out;
    VioForEachCapConInfo(
        [](const tagVIO_S_CAPTURE_CONNECT_INFO &c, void *ctx) {
            static_cast<std::vector<Entry> *>(ctx)->push_back({c.encHandle, c.capHandle, c.imgType});
        },
        &out);
    return out;
}

constexpr uint32_t kScreen = 28u;

class VioCapConTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        savedOs_ = VideoVioSeamOs();
        savedLogic_ = VideoVioSeamLogic();
        VideoVioSeamOs().setVoConfig = TakeVo;
        VideoVioSeamOs().setViConfig = TakeVi;
        VideoVioSeamOs().enableConfig = Enable;
        VideoVioSeamLogic().named = Quiet;
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        ASSERT_EQ(VIO_InEngCtrlInit(), 0);
        for (uint32_t s = VIDEO_LOC_STREAM_FIRST; s < VIDEO_LOC_STREAM_BUTT; ++s) {
            JBXV_StmEnc_Initial(s);
            (void)ClearCapConInfo(s);
        }
    }
    void TearDown() override
    {
        for (uint32_t s = VIDEO_LOC_STREAM_FIRST; s < VIDEO_LOC_STREAM_BUTT; ++s) {
            (void)ClearCapConInfo(s);
            JBXV_StmEnc_Initial(s);
        }
        VideoVioSeamOs() = savedOs_;
        VideoVioSeamLogic() = savedLogic_;
        video_master_test::StopCapture();
    }
    VideoVioOsSeam savedOs_{};
    VideoVioLogicSeam savedLogic_{};
};

TEST_F(VioCapConTest, ConnectKeepsItsEntryAndRefusesASecondBindingOfTheStream)
{
    VIO_S_CAPTURE_CONNECT req{kScreen, 96u, 1u, {}};
    // The stream has no encoder parameters yet: the media engine refuses, the entry stays.
    EXPECT_EQ(VIO_LogicCtrlSetCaptureConnect(&req, 0u), 1);
    EXPECT_TRUE(video_master_test::Lines().Contains("Captrue connect failed. ViPort[28], udwStreamNo[96]. "));
    std::vector<Entry> t = Table();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].stm, 96u);
    EXPECT_EQ(t[0].engine, kScreen);
    EXPECT_EQ(t[0].imgType, VIO_LogicCtrlViGetImgType(kScreen));
    EXPECT_EQ(JBXV_StmEnc_IsConnectd(96u), 1u) << "the stream is bound to its input";
    // Stream 96 again, from another input: refused, the first binding kept.
    VIO_S_CAPTURE_CONNECT other{5u, 96u, 1u, {}};
    EXPECT_EQ(VIO_LogicCtrlSetCaptureConnect(&other, 0u), -1);
    EXPECT_TRUE(video_master_test::Lines().Contains("Find already set. encStrmNo[96] inEngNo[28]"));
    t = Table();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].engine, kScreen);
    // A stream that is not an encoder's, an input without an image, no request.
    VIO_S_CAPTURE_CONNECT notEnc{kScreen, 5u, 1u, {}};
    VIO_S_CAPTURE_CONNECT noInput{100u, 97u, 1u, {}};
    EXPECT_EQ(VIO_LogicCtrlSetCaptureConnect(&notEnc, 0u), -1);
    EXPECT_EQ(VIO_LogicCtrlSetCaptureConnect(&noInput, 0u), 1);
    EXPECT_EQ(VIO_LogicCtrlSetCaptureConnect(nullptr, 0u), -1);
    EXPECT_EQ(Table().size(), 1u);
}

TEST_F(VioCapConTest, DisconnectClearsItsEntryWhateverTheEngineSays)
{
    VIO_S_CAPTURE_CONNECT req{kScreen, 98u, 0u, {}};
    (void)VIO_LogicCtrlSetCaptureConnect(&req, 0u);
    ASSERT_EQ(Table().size(), 1u);
    EXPECT_EQ(VIO_LogicCtrlSetCaptureDisconnect(&req), 0);
    EXPECT_TRUE(Table().empty());
    EXPECT_EQ(VIO_LogicCtrlSetCaptureDisconnect(&req), -1);
    EXPECT_TRUE(video_master_test::Lines().Contains("Can't find. encStrmNo[98]"));
    // The engine refuses an input out of range; the entry is cleared all the same.
    ASSERT_EQ(SetCapConInfo(kScreen, 99u, 0u, VIO_LogicCtrlViGetImgType(kScreen)), 0);
    VIO_S_CAPTURE_CONNECT bad{100u, 99u, 0u, {}};
    EXPECT_EQ(VIO_LogicCtrlSetCaptureDisconnect(&bad), 0);
    EXPECT_TRUE(video_master_test::Lines().Contains("Captrue disconnect failed. ViPort[100], strmNo[99]. "));
    EXPECT_TRUE(Table().empty());
    EXPECT_EQ(VIO_LogicCtrlSetCaptureDisconnect(nullptr), -1);
}

TEST_F(VioCapConTest, APictureLeftOnTheStreamsImageIsTakenOffFirst)
{
    const uint32_t imgType = JBXV_StmEnc_GetImageType(97u);
    tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(imgType);
    ASSERT_NE(img, nullptr);
    img->bEnable = 1u;
    const uint32_t dots[3] = {VioDotCount(65u), VioDotCount(66u), VioDotCount(67u)};
    VIO_S_CAPTURE_CONNECT req{kScreen, 97u, 0u, {}};
    (void)VIO_LogicCtrlSetCaptureConnect(&req, 0u);
    EXPECT_EQ(img->bEnable, 0u);
    EXPECT_EQ(VioDotCount(65u), dots[0] + 1u);
    EXPECT_EQ(VioDotCount(66u), dots[1] + 1u);
    EXPECT_EQ(VioDotCount(67u), dots[2] + 1u);
    // A re-create, or a stream already bound, keeps the picture.
    img->bEnable = 1u;
    (void)ClearCapConInfo(97u);
    (void)VIO_LogicCtrlSetCaptureConnect(&req, 1u);
    EXPECT_EQ(img->bEnable, 1u);
    (void)ClearCapConInfo(97u);
    (void)VIO_LogicCtrlSetCaptureConnect(&req, 0u);
    EXPECT_EQ(img->bEnable, 1u);
    EXPECT_EQ(VioDotCount(65u), dots[0] + 1u);
}

TEST_F(VioCapConTest, StreamInputChangeNeedsAnOpenInput)
{
    VIO_S_CAPTURE_CONNECT req{kScreen, 96u, 0u, {}};
    EXPECT_EQ(VIO_LogicCtrlSetStmIn(&req), -1);
    EXPECT_TRUE(video_master_test::Lines().Contains("ViPort is not opened, VIO_LogicCtrlSetStmIn failed!, udwInEngNo:28") ||
                video_master_test::Lines().Contains("Get vi port state failed ! udwInEngNo:28 "));
    EXPECT_TRUE(Table().empty());
    EXPECT_EQ(VIO_LogicCtrlSetStmIn(nullptr), -1);
}

TEST_F(VioCapConTest, EncoderStartAndPortTypes)
{
    // The word is the stream number itself, as main control posts it (it was once read as the
    // address of one: stream 96 then read memory at 0x60).
    EXPECT_EQ(VIO_LogicCtrlSetEncStart(255u), -1);
    EXPECT_TRUE(video_master_test::Lines().Contains("vio set enc start fail, enchandle:255"));
    (void)VIO_LogicCtrlSetEncStart(96u);
    EXPECT_TRUE(video_master_test::Lines().Contains("encStrmNo[96] Start at "));
    const struct {
        uint32_t streamType, portType;
    } rows[] = {{0u, 1u}, {1u, 2u}, {2u, 0u}, {3u, 2u}, {4u, 0u}};
    for (const auto &r : rows) {
        JBXV_StmEnc_GetStmInfoPtr(100u)->udwStreamType = r.streamType;
        EXPECT_EQ(VIO_LogicCtrlGetPortTypeByStmNo(100u), r.portType) << r.streamType;
    }
}

}  // namespace vio_capcon_test
