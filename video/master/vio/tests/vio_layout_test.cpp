// Output layouts over the real logic state: the request's checks, the repeat drop, 29 pictures
// of which the three without a source record show the black image, decoder sources, and the
// output image and record the accepted request leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "master_test_support.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_seam.h"

namespace vio_layout_test {

// Sends layout requests through VIO_LogicCtrlSetVoSrc over the initialised logic state and
// compares what the call returns, logs and writes. Layout builds a request, a test alters single
// picture records, and the effects are read back through vo_ and image_, which SetUp looked up for
// output 3. Many outcomes return the same value, so the captured log lines tell them apart. The
// state is global: SetUp initialises it again and enables output 3 before each test. A repeated
// request is dropped, so the table tests for decoder and virtual inputs vary a coordinate on each
// round.
constexpr uint32_t kVo = 3u;
// Layout puts this input in each picture record; 28 appears as 0x1c in the log lines expected
// below.
constexpr uint32_t kCapture = 28u;
constexpr uint32_t kDecStm = 7u;
// Index into the decoder slot table. It differs from the stream number 7, so a lookup that mixed
// up the two would miss the slot.
constexpr uint32_t kDecSlot = 3u;

// Stands in for the seam's named call and reports success whatever the arguments, so results in
// these tests come from the logic alone.
int32_t Named(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

// Writes 32 bits at a byte offset into the request. memcpy avoids alignment and aliasing trouble,
// but nothing checks the range: offset + 4 must stay within the structure.
void SetWord(VIO_S_VO_MULTIPIC *p, size_t offset, uint32_t v)
{
    std::memcpy(reinterpret_cast<uint8_t *>(p) + offset, &v, sizeof v);
}

uint32_t Word(const VIO_S_VO_MULTIPIC &p, size_t offset)
{
    uint32_t v = 0u;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(&p) + offset, sizeof v);
    return v;
}

// A layout of `num` pictures all showing the capture, placed by the caller when byMc.
VIO_S_VO_MULTIPIC Layout(uint32_t mode, uint32_t subMode, uint32_t num, uint32_t byMc)
{
    VIO_S_VO_MULTIPIC p{};
    p.bMpSrcSetByMC = byMc;
    SetWord(&p, 12u, mode);
    p.udwSubPicNum = num;
    SetWord(&p, 20u, subMode);
    SetWord(&p, 40u, 2u);
    // Fills every source record whatever `num` is, so a request for fewer pictures still carries
    // complete records behind the used ones. Picture 4, for example, gets DX 40, isSurface 1 and
    // surfaceId 0x200005.
    for (uint32_t i = 0u; i < VIO_MP_SOURCE_MAX; ++i) {
        VIO_S_BASE_PIC_INFO &b = p.astSource[i].stBasePicInfo;
        b.CapHandle = kCapture;
        b.DX = 10u * i;
        b.DY = 20u;
        b.DZ = 3u;
        b.destWidth = 320u;
        b.destHeight = 180u;
        b.isSurface = i % 2u == 0u ? 1u : 0u; // every other picture drawn into a window of its own
        b.surfaceId = 0x200001u + i;
    }
    return p;
}

class VioLayoutTest : public ::testing::Test {
protected:
    // The seam is saved before the first assertion because TearDown runs even when SetUp fails
    // fatally, and would otherwise install an empty seam. The stub goes in ahead of
    // VioLogicCtrlInit, so a named call made during initialisation already reaches it. The record
    // pointers are fetched last, from the state as initialised.
    void SetUp() override
    {
        video_master_test::CaptureLines();
        saved_ = VideoVioSeamLogic();
        VideoVioSeamLogic().named = Named;
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        vo_ = VIO_LogicCtrlGetVoInfoPtr(kVo);
        ASSERT_NE(vo_, nullptr);
        vo_->bEnable = 1u;
        image_ = VIO_LogicCtrlGetImage(VIO_LogicCtrlVoGetImgType(kVo));
        ASSERT_NE(image_, nullptr);
        captureImg_ = VIO_LogicCtrlViGetImgType(kCapture);
        ASSERT_LT(captureImg_, VIO_E_IMAGE_TYPE_BUTT);
    }
    void TearDown() override
    {
        VideoVioSeamLogic() = saved_;
        video_master_test::StopCapture();
    }
    VideoVioLogicSeam saved_{};
    tagVIO_S_VO_INFO *vo_ = nullptr;
    tagVIO_S_IMAGE_INFO *image_ = nullptr;
    uint32_t captureImg_ = VIO_E_IMAGE_TYPE_BUTT;
};

// Each row breaks one limit while the rest of the request stays acceptable, so the expected line
// identifies the check that refused it. Port 4 fails merely because SetUp enabled output 3 alone,
// while port 53 is outside the range altogether. Thirty pictures is one more than the 29 accepted
// in the next test.
TEST_F(VioLayoutTest, RequestsOutsideTheLimitsAreRefusedAndLeaveTheRecord)
{
    const struct {
        uint32_t port, mode, subMode, num, byMc;
        int32_t result;
        const char *line;
    } rows[] = {
        {kVo, 1u, 0u, 2u, 0u, -1, "PIP mode, subpic mode is VIO_E_SUBPIC_CANCEL."},
        {kVo, 1u, 5u, 2u, 0u, -1, "pstMpInfo->udwSubPicMode (5) exceeds the limit (VIO_E_SUBPIC_BUTT)."},
        {kVo, 69u, 0u, 1u, 0u, -1, "pstMpInfo->udwMPicMode (69) exceeds the limit (VIO_E_CB_BUTT)."},
        {kVo, 0u, 0u, 30u, 1u, -1, "invalid subpic Num 30."},
        {kVo + 1u, 0u, 0u, 1u, 0u, -1, "Vo[4] is not enabled."},
        {53u, 0u, 0u, 1u, 0u, -1, "udwPort (53) exceeds the limit (VIO_E_OUTPUT_INDEX_BUTT)."},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.line);
        // Without this, a line left by an earlier row could satisfy the check for this one.
        video_master_test::Lines().Clear();
        VIO_S_VO_MULTIPIC p = Layout(r.mode, r.subMode, r.num, r.byMc);
        EXPECT_EQ(VIO_LogicCtrlSetVoSrc(r.port, &p), r.result);
        EXPECT_TRUE(video_master_test::Lines().Contains(r.line));
        // The count is still 0 from initialisation, so a refusal must come before anything is
        // written to the image. For ports 4 and 53 this also shows that output 3 was not touched.
        EXPECT_EQ(image_->SubPicNum, 0u);
    }
    EXPECT_EQ(VIO_LogicCtrlSetVoSrc(kVo, nullptr), -1);
    // Mode 0 takes any small-picture position.
    VIO_S_VO_MULTIPIC p = Layout(0u, 0u, 1u, 1u);
    // The same small-picture position 0 is refused in mode 1 by the first row, so that check
    // depends on the mode.
    EXPECT_EQ(VIO_LogicCtrlSetVoSrc(kVo, &p), 0);
    // The call writes into the caller's request: Layout leaves this word 0 and it comes back as 1.
    EXPECT_EQ(Word(p, 24u), 1u); // real time on every accepted request
}

// Covers a full layout placed by the caller, then the same request again, then one with a single
// coordinate changed. Pictures beyond the source records get no image type and keep default
// placement, but they still count in SubPicNum.
TEST_F(VioLayoutTest, TwentyNinePicturesTheLastThreeBlackAndARepeatDropped)
{
    VIO_S_VO_MULTIPIC p = Layout(0u, 0u, 29u, 1u);
    ASSERT_EQ(VIO_LogicCtrlSetVoSrc(kVo, &p), 0);
    EXPECT_EQ(vo_->bVoSrcSet, 1u);
    EXPECT_EQ(image_->bEnable, 1u);
    EXPECT_EQ(image_->SubPicNum, 29u);
    EXPECT_EQ(image_->bMpSrcSetByMC, 1u);
    EXPECT_EQ(image_->AdpMode, 2u);
    for (uint32_t i = 0u; i < VIO_SUB_PIC_MAX; ++i) {
        SCOPED_TRACE(i);
        const tagVIO_S_SUB_IMG_INFO &sub = image_->subImg[i];
        EXPECT_EQ(sub.imgType, i < VIO_MP_SOURCE_MAX ? captureImg_ : VIO_E_IMAGE_TYPE_BUTT);
        EXPECT_EQ(sub.oriImgType, VIO_E_IMAGE_TYPE_BUTT);
        if (i < VIO_MP_SOURCE_MAX) {
            EXPECT_EQ(sub.X, 10u * i);
            EXPECT_EQ(sub.W, 320u);
            EXPECT_EQ(sub.layer, 3u);
            // The window each picture is drawn into goes on to the output's configuration.
            EXPECT_EQ(sub.isSurface, i % 2u == 0u ? 1u : 0u);
            EXPECT_EQ(sub.surfaceId, 0x200001u + i);
        } else {
            EXPECT_EQ(sub.W, 0u); // no record to place it: the layout maths does
            EXPECT_EQ(sub.layer, 2u);
            EXPECT_EQ(sub.isSurface, 0u);
        }
    }
    video_master_test::Lines().Clear();
    VIO_S_VO_MULTIPIC again = Layout(0u, 0u, 29u, 1u);
    // The first call wrote to its own request, so a fresh Layout is not yet equal to it. This flag
    // and the real-time word at offset 24 are brought into line before a repeat is expected.
    again.astSource[0].mouseIndepFlag = p.astSource[0].mouseIndepFlag;
    SetWord(&again, 24u, 1u);
    // A dropped repeat counts as success; only the log line shows that nothing was applied.
    EXPECT_EQ(VIO_LogicCtrlSetVoSrc(kVo, &again), 0);
    EXPECT_TRUE(video_master_test::Lines().Contains("Re-config Vo[3] src."));
    // A changed source is applied.
    video_master_test::Lines().Clear();
    // Picture 4 moves from DX 40 to 999. One differing field in one record is enough to stop the
    // request from being taken as a repeat.
    again.astSource[4].stBasePicInfo.DX = 999u;
    EXPECT_EQ(VIO_LogicCtrlSetVoSrc(kVo, &again), 0);
    EXPECT_FALSE(video_master_test::Lines().Contains("Re-config Vo[3] src."));
    EXPECT_EQ(image_->subImg[4].X, 999u);
}

// Picture 1 names a decoder stream, which is resolved by searching the slots for its DecStmNo. The
// rows cover a known stream with its image enabled, the same stream with the image disabled, and
// stream 99, which no slot carries. All three requests return 0; bVoSrcSet and the log line
// separate them.
TEST_F(VioLayoutTest, DecoderSourcesResolveByStreamAndWithoutAPortAreLogged)
{
    tagVIO_S_DEC_SLOT &slot = g_stVioState.dec[kDecSlot];
    // The slot has to be in use and carry the stream number before the first request, or stream 7
    // would not be found.
    slot.bUsed = 1u;
    slot.DecStmNo = kDecStm;
    tagVIO_S_IMAGE_INFO *decImg = VIO_LogicCtrlGetImage(slot.ImgType);
    ASSERT_NE(decImg, nullptr);
    const struct {
        uint32_t enabled, stream;
        uint32_t voSrcSet;
        const char *line;
    } rows[] = {
        {1u, kDecStm, 1u, "Dec port is not open voPort=3, InEngNo=100, decStrmNo=7"},
        {0u, kDecStm, 0u, "decStmNo=7, imgType="},
        {1u, 99u, 0u, "Invalid img type 234, input Engine is 99."},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.line);
        video_master_test::Lines().Clear();
        decImg->bEnable = r.enabled;
        VIO_S_VO_MULTIPIC p = Layout(0u, 0u, 2u, 1u);
        p.astSource[1].stBasePicInfo.ucDecFlag = 1u;
        p.astSource[1].stBasePicInfo.CapHandle = r.stream;
        // DX becomes 8, 7 and 100. The first two rows would otherwise send identical requests, and
        // the second would be dropped before the disabled image could matter.
        p.astSource[1].stBasePicInfo.DX = r.stream + r.enabled; // never a repeat
        EXPECT_EQ(VIO_LogicCtrlSetVoSrc(kVo, &p), 0);
        EXPECT_TRUE(video_master_test::Lines().Contains(r.line));
        // The first row sets the flag and the second expects 0, so a later request must also be
        // able to clear it.
        EXPECT_EQ(vo_->bVoSrcSet, r.voSrcSet);
        EXPECT_EQ(image_->subImg[1].DecFlag, 1u);
        // The image type is recorded even when the decoder image is disabled; only an unknown
        // stream leaves the end value.
        EXPECT_EQ(image_->subImg[1].imgType, r.stream == kDecStm ? slot.ImgType : VIO_E_IMAGE_TYPE_BUTT);
        EXPECT_EQ(image_->subImg[0].imgType, captureImg_);
    }
}

TEST_F(VioLayoutTest, CoordinatesOfTheLayoutMathsUnlessTheCallerPlacedThem)
{
    // The count passed is 0 and byMc is 0, so both the number of pictures and their placement must
    // come from the mode. Layout still filled width 320, layer 3 and a window for picture 0; the
    // 0, 2 and 0 expected below show that those fields are ignored.
    VIO_S_VO_MULTIPIC p = Layout(3u, 0u, 0u, 0u); // mode 3: two pictures
    ASSERT_EQ(VIO_LogicCtrlSetVoSrc(kVo, &p), 0);
    EXPECT_EQ(vo_->VoSrcInfo.SubPicNum, 2u);
    EXPECT_EQ(image_->SubPicNum, 2u);
    EXPECT_EQ(image_->subImg[0].W, 0u);
    EXPECT_EQ(image_->subImg[0].layer, 2u);
    EXPECT_EQ(image_->subImg[0].isSurface, 0u); // the caller named no window
    EXPECT_EQ(image_->subImg[1].BLayer, 2u);
    EXPECT_EQ(image_->subImg[1].imgType, captureImg_);
}

// When a virtual input stands in for another source, oriImgType keeps the image of the source
// named by oriHandle, looked up among the decoder streams if isDec is 1 and among the inputs
// otherwise. Handles 18, 20 and 25 get as far as that lookup, whereas 17 and 30 are rejected
// although their oriHandle is valid. An isReplace of 2 counts as no replacement. An unresolved
// original does not fail the request.
TEST_F(VioLayoutTest, AVirtualInputKeepsTheImageOfTheSourceItReplaces)
{
    tagVIO_S_DEC_SLOT &slot = g_stVioState.dec[kDecSlot];
    slot.bUsed = 1u;
    slot.DecStmNo = kDecStm;
    const struct {
        uint32_t capHandle, isReplace, isDec, oriHandle;
        uint32_t oriImgType;
        const char *line; // nullptr: no line
    } rows[] = {
        {20u, 1u, 0u, kCapture, captureImg_, "isReplace[1] isDec[0] oriHandle[0x1c] oriImgType["},
        {18u, 1u, 1u, kDecStm, slot.ImgType, "isReplace[1] isDec[1] oriHandle[0x7] oriImgType["},
        {25u, 1u, 0u, 200u, VIO_E_IMAGE_TYPE_BUTT, "Invalid img type 234, input Engine is 200."},
        {30u, 1u, 0u, kCapture, VIO_E_IMAGE_TYPE_BUTT, "isReplace[1] isDec[0] oriHandle[0x1c] is invalid."},
        {17u, 1u, 0u, kCapture, VIO_E_IMAGE_TYPE_BUTT, "oriHandle[0x1c] is invalid."},
        {20u, 0u, 0u, kCapture, VIO_E_IMAGE_TYPE_BUTT, nullptr},
        {20u, 2u, 0u, kCapture, VIO_E_IMAGE_TYPE_BUTT, nullptr},
    };
    uint32_t round = 0u;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.capHandle * 100u + r.isReplace);
        video_master_test::Lines().Clear();
        VIO_S_VO_MULTIPIC p = Layout(0u, 0u, 2u, 1u);
        VIO_S_BASE_PIC_INFO &b = p.astSource[1].stBasePicInfo;
        b.CapHandle = r.capHandle;
        b.isReplace = r.isReplace;
        b.isDec = r.isDec;
        b.oriHandle = r.oriHandle;
        // Runs from 1 to 7, so rows that would otherwise match still differ from the request
        // before them.
        b.DX = ++round; // never a repeat
        EXPECT_EQ(VIO_LogicCtrlSetVoSrc(kVo, &p), 0);
        EXPECT_EQ(vo_->VoSrcInfo.oriImgType[1], r.oriImgType);
        EXPECT_EQ(image_->subImg[1].oriImgType, r.oriImgType);
        EXPECT_EQ(image_->subImg[0].oriImgType, VIO_E_IMAGE_TYPE_BUTT);
        if (r.line != nullptr) {
            EXPECT_TRUE(video_master_test::Lines().Contains(r.line));
        } else {
            EXPECT_FALSE(video_master_test::Lines().Contains("isReplace["));
        }
    }
    // A decoder source is never replaced.
    VIO_S_VO_MULTIPIC p = Layout(0u, 0u, 2u, 1u);
    // Clears the record that Layout filled, then sets both the decoder flag and a replacement with
    // a resolvable oriHandle. The decoder flag wins, so no original image is recorded.
    p.astSource[1].stBasePicInfo = {};
    p.astSource[1].stBasePicInfo.ucDecFlag = 1u;
    p.astSource[1].stBasePicInfo.CapHandle = kDecStm;
    p.astSource[1].stBasePicInfo.isReplace = 1u;
    p.astSource[1].stBasePicInfo.oriHandle = kCapture;
    EXPECT_EQ(VIO_LogicCtrlSetVoSrc(kVo, &p), 0);
    EXPECT_EQ(image_->subImg[1].oriImgType, VIO_E_IMAGE_TYPE_BUTT);
}

// Output 0 shows input 28 in pictures 0 and 2 and input 29 in picture 1, so setting the flag for
// 28 must give 1, 0, 1. Both the stored source records and the image must carry it. A disabled
// output 1 only produces a warning and the call still returns 0.
TEST_F(VioLayoutTest, MouseIndependenceMarksEveryPictureOfTheInputOnOutputsZeroAndOne)
{
    tagVIO_S_VO_INFO *vo0 = VIO_LogicCtrlGetVoInfoPtr(0u);
    tagVIO_S_VO_INFO *vo1 = VIO_LogicCtrlGetVoInfoPtr(1u);
    ASSERT_NE(vo0, nullptr);
    ASSERT_NE(vo1, nullptr);
    vo0->bEnable = 1u;
    VIO_S_VO_MULTIPIC p = Layout(0u, 0u, 3u, 1u);
    p.astSource[1].stBasePicInfo.CapHandle = 29u;
    ASSERT_EQ(VIO_LogicCtrlSetVoSrc(0u, &p), 0);
    vo1->bEnable = 0u;
    tagVIO_S_IMAGE_INFO *img0 = VIO_LogicCtrlGetImage(VIO_LogicCtrlVoGetImgType(0u));
    ASSERT_NE(img0, nullptr);
    video_master_test::Lines().Clear();
    EXPECT_EQ(VIO_LogicCtrlSetMouseIndependent(kCapture, 1u), 0);
    const uint32_t want[3] = {1u, 0u, 1u};
    for (uint32_t i = 0u; i < 3u; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vo0->VoSrcInfo.source[i].mouseIndepFlag, want[i]);
        EXPECT_EQ(img0->subImg[i].mouseIndepFlag, want[i]);
    }
    EXPECT_TRUE(video_master_test::Lines().Contains("Vo[0] PicNum[2] set mouse independent 1."));
    EXPECT_TRUE(video_master_test::Lines().Contains("WARNING: Vo[1] is not enabled."));
    // Output 3 shows the input too, but only outputs 0 and 1 follow the pointer.
    VIO_S_VO_MULTIPIC q = Layout(0u, 0u, 1u, 1u);
    ASSERT_EQ(VIO_LogicCtrlSetVoSrc(kVo, &q), 0);
    EXPECT_EQ(VIO_LogicCtrlSetMouseIndependent(kCapture, 0u), 0);
    EXPECT_EQ(img0->subImg[0].mouseIndepFlag, 0u);
    EXPECT_EQ(vo0->VoSrcInfo.source[2].mouseIndepFlag, 0u);
    // An enabled output without its picture record fails.
    const uint32_t img = vo0->ImgType;
    vo0->ImgType = VIO_E_IMAGE_TYPE_BUTT;
    EXPECT_EQ(VIO_LogicCtrlSetMouseIndependent(kCapture, 1u), -1);
    vo0->ImgType = img;
    EXPECT_TRUE(video_master_test::Lines().Contains("imgInfo is NULL."));
}

}  // namespace vio_layout_test
