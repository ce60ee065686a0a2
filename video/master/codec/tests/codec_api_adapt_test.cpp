// The codec calls against the recording plug-in copies of the booted service: the index
// spaces, the slot choices and fall-backs, the codes of an unbound member, the deferred
// software re-create, the window update, the release of decoded images and the web-capture
// JPEG output.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "codec_task_fixture.h"
#include "jbxv_codec_api_adapt.h"
#include "video_master_internal.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_img_msg.h"
#include "master_test_support.h"
#include "video_codec_open_dynamic.h"
#include "vyra_video_buffer.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_os_callbacks.h"

using video_master_test::Lines;

namespace codec_task_test {
namespace {

VyraVideoEncAdaptInfo LastEnc(uint32_t slot)
{
    VyraVideoEncAdaptInfo out{};
    auto fn = PluginFn<void (*)(VyraVideoEncAdaptInfo *)>(true, slot, "VcodecTestLastEnc");
    if (fn != nullptr) {
        fn(&out);
    }
    return out;
}

VyraVideoDecAdaptInfo LastDec(uint32_t slot)
{
    VyraVideoDecAdaptInfo out{};
    auto fn = PluginFn<void (*)(VyraVideoDecAdaptInfo *)>(false, slot, "VcodecTestLastDec");
    if (fn != nullptr) {
        fn(&out);
    }
    return out;
}

JbxvEncMgnt *Encoder(uint32_t idx, uint32_t codecType, uint32_t encNo)
{
    JbxvEncMgnt *e = JBXV_CodecGetEncMgntByIdx(idx);
    // The codec timers read the records under their semaphores.
    OsSem *sem = JBXV_CodecGetEncSemByIdx(idx);
    if (sem != nullptr) {
        JBXV_sm_p(sem);
    }
    std::memset(e, 0, sizeof *e);
    e->encIdx = idx;
    e->encNo = encNo;
    e->codecType = codecType;
    if (sem != nullptr) {
        JBXV_sm_v(sem);
    }
    return e;
}

JbxvDecMgnt *Decoder(uint32_t idx, uint32_t codecType)
{
    JBXV_CodecDeInitDecInfo(idx);
    JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(idx);
    d->bIsActive = 1u;
    d->decParams.decParam.codecType = codecType;
    d->decParams.decParam.channel = idx;
    return d;
}

TEST_F(CodecTaskTest, EncoderIndexTwelveHasNoRecordForAnyCall)
{
    tagVyraVideoCodecImgInfo img{};
    const int codes[] = {JBXV_CodeciMediaCreEnc(12u), JBXV_CodeciMediaDelEnc(12u), JBXV_CodeciMediaReqIFrame(12u),
                         JBXV_CodeciMediaEncParamUpdate(12u), JBXV_CodeciMediaEncOneImg(12u, &img)};
    for (int c : codes) {
        EXPECT_EQ(static_cast<uint32_t>(c), JBXV_CODEC_NO_ENC_RECORD);
    }
    EXPECT_GE(Lines().Count("encInfo is NULL!"), 5u);
    VyraVideoEncAdaptInfo *rec = nullptr;
    uint32_t type = 0;
    EXPECT_EQ(static_cast<uint32_t>(JbxvCodecGetEncParams(nullptr, 0u, &type)), JBXV_CODEC_NO_ENC_RECORD);
    EXPECT_EQ(static_cast<uint32_t>(JbxvCodecGetEncParams(&rec, 23u, &type)), JBXV_CODEC_NO_ENC_RECORD);
    EXPECT_TRUE(Lines().Contains("uvcInfo is NULL!"));
}

TEST_F(CodecTaskTest, IndicesThirteenToFifteenAreTheFirstCameraStream)
{
    JbxvCodecInitUvcInfo();
    JbxvCodecUvcMgnt *uvc = JbxvCodecGetUvcMgnt(0u);
    uvc->codecType = VYRA_VIDEO_CODEC_TYPE_MJPEG;
    for (uint32_t idx : {13u, 14u, 15u}) {
        SCOPED_TRACE(idx);
        uvc->imgNo = 100u + idx;
        int cre = PluginCalls(true, 6u, kCreEnc);
        int upd = PluginCalls(true, 6u, kUpdateEnc);
        EXPECT_EQ(JBXV_CodeciMediaCreEnc(idx), 0);
        EXPECT_EQ(PluginCalls(true, 6u, kCreEnc), cre + 1);
        // A camera stream's parameters follow right after its create.
        EXPECT_EQ(PluginCalls(true, 6u, kUpdateEnc), upd + 1);
        VyraVideoEncAdaptInfo last = LastEnc(6u);
        EXPECT_EQ(last.deviceId, 100u + idx);
        EXPECT_EQ(last.encParam.encLocation, 1u);
    }
    // Stream 1 is index 16; a YUV stream is created through the MJPEG slot.
    JbxvCodecGetUvcMgnt(1u)->codecType = VYRA_VIDEO_CODEC_TYPE_YUV;
    JbxvCodecGetUvcMgnt(1u)->imgNo = 7u;
    EXPECT_EQ(JBXV_CodeciMediaCreEnc(16u), 0);
    EXPECT_EQ(LastEnc(6u).deviceId, 7u);
    JbxvCodecInitUvcInfo();
}

std::mutex g_reLock;
std::condition_variable g_reCond;
std::vector<int> g_reCreated;
int ReCreateAsSoftware(int encStrNo)
{
    {
        std::lock_guard<std::mutex> l(g_reLock);
        g_reCreated.push_back(encStrNo);
    }
    g_reCond.notify_all();
    return 0;
}

TEST_F(CodecTaskTest, FailedHardwareCreateIsReCreatedAsSoftwareOnVcodec)
{
    {
        std::lock_guard<std::mutex> l(g_reLock);
        g_reCreated.clear();
    }
    PluginSetResult(true, 2u, kCreEnc, 0x7000);
    JbxvEncMgnt *e = Encoder(3u, VYRA_VIDEO_CODEC_TYPE_H264_HW, 3u);
    e->encParams.encParam.encCallback.recreateSwEnc = ReCreateAsSoftware;
    EXPECT_EQ(JBXV_CodeciMediaCreEnc(3u), 0);
    EXPECT_TRUE(Lines().Contains("Enc[3] hardware create failed ret[0x00007000]"));
    EXPECT_EQ(JbxvCodecSeamReCreatePending(3u), 1u);
    // The record changes meanwhile: the call made is the one captured at the create.
    e->encParams.encParam.encCallback.recreateSwEnc = nullptr;
    e->encNo = 9u;
    {
        std::unique_lock<std::mutex> l(g_reLock);
        ASSERT_TRUE(g_reCond.wait_for(l, std::chrono::seconds(30), [] { return !g_reCreated.empty(); }));
        EXPECT_EQ(g_reCreated, std::vector<int>{99});
    }
    EXPECT_EQ(JbxvCodecSeamReCreatePending(3u), 0u);

    // Deleted before the delay ran out: the timer goes and no call is made, even when its
    // message is already on its way.
    JbxvCodecSeamSetReCreateTicks(3000u);
    e = Encoder(4u, VYRA_VIDEO_CODEC_TYPE_H264_HW, 4u);
    e->encParams.encParam.encCallback.recreateSwEnc = ReCreateAsSoftware;
    EXPECT_EQ(JBXV_CodeciMediaCreEnc(4u), 0);
    EXPECT_EQ(JbxvCodecSeamReCreatePending(4u), 1u);
    EXPECT_EQ(JBXV_CodeciMediaDelEnc(4u), 0);
    EXPECT_EQ(JbxvCodecSeamReCreatePending(4u), 0u);
    SendAndWait(TASKIDX_VCODEC, VIDEO_CODEC_SW_RECREATE_TIMER, 4u);
    JbxvCodecSeamSetReCreateTicks(0u);
    PluginSetResult(true, 2u, kCreEnc, 0);
    std::lock_guard<std::mutex> l(g_reLock);
    EXPECT_EQ(g_reCreated.size(), 1u);
}

TEST_F(CodecTaskTest, SoftwareH264CreateCapsTheBitRate)
{
    // The auxiliary stream's page detection follows the debug shell's switch (on at start).
    const uint32_t start = __atomic_load_n(&g_ulJbxvAuxPageDetect, __ATOMIC_RELAXED);
    for (uint32_t on : {1u, 0u}) {
        __atomic_store_n(&g_ulJbxvAuxPageDetect, on, __ATOMIC_RELAXED);
        JbxvEncMgnt *e = Encoder(5u, VYRA_VIDEO_CODEC_TYPE_H264_SW, 5u);
        e->encParams.encParam.bitRate = 20000u;
        e->config[JBXV_ENC_CFG_STM_TYPE] = 1u;
        e->config[JBXV_ENC_CFG_IMG_TYPE] = 33u;
        e->encParams.encParam.streamKind = 1u;
        EXPECT_EQ(JBXV_CodeciMediaCreEnc(5u), 0);
        VyraVideoEncAdaptInfo last = LastEnc(1u);
        EXPECT_EQ(last.encParam.bitRate, 10000u);
        EXPECT_EQ(last.encNo, 5u);
        EXPECT_EQ(last.deviceId, 33u);
        EXPECT_EQ(last.encParam.streamKindCopy, 1u);
        EXPECT_EQ(last.encParam.updateAfterCreate, 0u);
        EXPECT_EQ(last.encParam.pageDetectOn, on);
        EXPECT_TRUE(Lines().Contains(std::string("Aux stream[5] enablePageDetect=") + std::to_string(on)));
    }
    __atomic_store_n(&g_ulJbxvAuxPageDetect, start, __ATOMIC_RELAXED);
}

TEST_F(CodecTaskTest, IFrameRequestsReachOnlyHardwareEncoders)
{
    Encoder(6u, VYRA_VIDEO_CODEC_TYPE_H264_SW, 6u);
    int sw = PluginCalls(true, 1u, kUpdateEnc);
    EXPECT_EQ(JBXV_CodeciMediaReqIFrame(6u), 1);
    EXPECT_TRUE(Lines().Contains("Enc[6] codecType[1], not surport requst I frame yet"));
    EXPECT_EQ(PluginCalls(true, 1u, kUpdateEnc), sw);

    Encoder(7u, VYRA_VIDEO_CODEC_TYPE_H264_HW, 7u);
    int hw = PluginCalls(true, 2u, kUpdateEnc);
    EXPECT_EQ(JBXV_CodeciMediaReqIFrame(7u), 0);
    EXPECT_EQ(PluginCalls(true, 2u, kUpdateEnc), hw + 1);
    EXPECT_EQ(LastEnc(2u).encParam.iFrmRequest, 1u);
    // A slot without a library.
    Encoder(8u, VYRA_VIDEO_CODEC_TYPE_H265_HW, 8u);
    EXPECT_EQ(static_cast<uint32_t>(JBXV_CodeciMediaReqIFrame(8u)), JBXV_CODEC_NO_LIB);
}

TEST_F(CodecTaskTest, UnboundMembersAnswerTheirCodes)
{
    std::string enc = CopyPlugin("enc_noimage", "unbound_enc_1.so");
    InstallLoader("<codecLibs><cpu cpuId=\"0\"><enc><lib codecType=\"1\">" + enc + "</lib></enc></cpu></codecLibs>");
    Encoder(9u, VYRA_VIDEO_CODEC_TYPE_H264_SW, 9u);
    tagVyraVideoCodecImgInfo img{};
    EXPECT_EQ(static_cast<uint32_t>(JBXV_CodeciMediaEncOneImg(9u, &img)), JBXV_CODEC_NO_ENC_IMAGE);
    EXPECT_TRUE(Lines().Contains("dyFun.encImage is NULL!"));
    // The library without encoding keeps the members bound before it.
    EXPECT_EQ(JBXV_CodeciMediaCreEnc(9u), 0);
}

TEST_F(CodecTaskTest, YuvPassThroughTakesTheFirstCopyableSlotForTheProcess)
{
    std::string only4 = CopyPlugin("full", "yuv_enc_4.so");
    InstallLoader("<codecLibs><cpu cpuId=\"0\"><enc><lib codecType=\"4\">" + only4 + "</lib></enc></cpu></codecLibs>");
    JbxvCodecSeamResetYuvSlot();
    Encoder(10u, VYRA_VIDEO_CODEC_TYPE_BUTT, 10u);
    tagVyraVideoCodecImgInfo img{};
    int before = PluginCallsAt(only4, kEncImage);
    EXPECT_EQ(JBXV_CodeciMediaEncOneImg(10u, &img), 0);
    EXPECT_EQ(PluginCallsAt(only4, kEncImage), before + 1);
    // The choice stays with slot 4 once the other slots are there again.
    RestoreBootLoader();
    EXPECT_EQ(static_cast<uint32_t>(JBXV_CodeciMediaEncOneImg(10u, &img)), JBXV_CODEC_NO_LIB);
    JbxvCodecSeamResetYuvSlot();
    int mjpeg = PluginCalls(true, 6u, kEncImage);
    EXPECT_EQ(JBXV_CodeciMediaEncOneImg(10u, &img), 0);
    EXPECT_EQ(PluginCalls(true, 6u, kEncImage), mjpeg + 1);
    // USB-camera YUV images go to slot 7.
    Encoder(11u, VYRA_VIDEO_CODEC_TYPE_YUV, 11u);
    int yuv = PluginCalls(true, 7u, kEncImage);
    EXPECT_EQ(JBXV_CodeciMediaEncOneImg(11u, &img), 0);
    EXPECT_EQ(PluginCalls(true, 7u, kEncImage), yuv + 1);
    JbxvCodecSeamResetYuvSlot();
}

TEST_F(CodecTaskTest, HardwareDecoderTypesFallBackForGood)
{
    int h265 = PluginCalls(false, 3u, kCreDec);
    JbxvDecMgnt *d = Decoder(13u, VYRA_VIDEO_CODEC_TYPE_H265_HW);
    EXPECT_EQ(JBXV_CodeciMediaCreDec(13u, false), 0);
    EXPECT_EQ(d->decParams.decParam.codecType, static_cast<uint32_t>(VYRA_VIDEO_CODEC_TYPE_H265_SW));
    EXPECT_EQ(PluginCalls(false, 3u, kCreDec), h265 + 1);
    int del = PluginCalls(false, 3u, kDelDec);
    EXPECT_EQ(JBXV_CodeciMediaDelDec(13u), 0);
    EXPECT_EQ(PluginCalls(false, 3u, kDelDec), del + 1);
    EXPECT_EQ(LastDec(3u).decParam.codecType, static_cast<uint32_t>(VYRA_VIDEO_CODEC_TYPE_H265_SW));

    // A wallpaper decoder does not fall back.
    JbxvWallpaperDecMnt *wp = JBXV_GetWallpaperDecMnt(0);
    wp->decParams.decParam.codecType = VYRA_VIDEO_CODEC_TYPE_H264_HW;
    EXPECT_EQ(JBXV_CodeciMediaCreDec(28u, false), 1);
    EXPECT_EQ(wp->decParams.decParam.codecType, static_cast<uint32_t>(VYRA_VIDEO_CODEC_TYPE_H264_HW));
    EXPECT_EQ(JBXV_CodeciMediaCreDec(30u, false), 1);
    EXPECT_TRUE(Lines().Contains("wpDecMnt is NULL!"));

    // A failing plug-in create answers 1.
    PluginSetResult(false, 1u, kCreDec, 3);
    Decoder(14u, VYRA_VIDEO_CODEC_TYPE_H264_SW);
    EXPECT_EQ(JBXV_CodeciMediaCreDec(14u, false), 1);
    EXPECT_TRUE(Lines().Contains("Create Dec[14] failed! ret[0x00000003]"));
    PluginSetResult(false, 1u, kCreDec, 0);
}

std::atomic<int> g_reCreateDone{-1};
int ReCreateDone(int channel)
{
    g_reCreateDone.store(channel);
    return 0;
}

TEST_F(CodecTaskTest, ReCreatedDecoderMarksItsFrameWordAndReports)
{
    JbxvDecMgnt *d = Decoder(15u, VYRA_VIDEO_CODEC_TYPE_H264_SW);
    d->decParams.decParam.decCallback.reportReCreateDone = ReCreateDone;
    EXPECT_EQ(JBXV_CodeciMediaCreDec(15u, true), 0);
    EXPECT_EQ(d->decParams.decParam.frameWord, 0xC0FFu);
    EXPECT_EQ(g_reCreateDone.load(), 15);
    // Pause and stream.
    EXPECT_EQ(JBXV_CodeciMediaPauseDec(15u), 0);
    EXPECT_TRUE(Lines().Contains("Pause DecIdx[15] succeed!"));
    EXPECT_EQ(JBXV_CodeciMediaPauseDec(28u), 1);
    EXPECT_EQ(JBXV_CodeciMediaDecOneStream(15u, nullptr, 0, 0u), 1);
    EXPECT_TRUE(Lines().Contains("pRawStream is NULL!"));
}

TEST_F(CodecTaskTest, WindowUpdateLeavesTheStoredRecord)
{
    JbxvDecMgnt *d = Decoder(16u, VYRA_VIDEO_CODEC_TYPE_H264_SW);
    VyraVideoCodecDecParam &p = d->decParams.decParam;
    p.winHandle = 0x1111u;
    p.displayValue = 5u;
    p.winFlag = 0u;
    EXPECT_EQ(CodecApiAdaptNotifyWindowUpdate(16u, 0x2222u, 9u, 1u), 0);
    VyraVideoDecAdaptInfo seen = LastDec(1u);
    EXPECT_EQ(seen.decParam.winHandle, 0x2222u);
    EXPECT_EQ(seen.decParam.displayValue, 9u);
    EXPECT_EQ(seen.decParam.winFlag, 1u);
    EXPECT_EQ(p.winHandle, 0x1111u);
    EXPECT_EQ(p.displayValue, 5u);
    EXPECT_EQ(p.winFlag, 0u);
    EXPECT_EQ(JBXV_UpdateDec(16u), 0);
    EXPECT_EQ(LastDec(1u).decParam.winHandle, 0x1111u);
    EXPECT_TRUE(Lines().Contains("JBXV_UpdateDec dec[16] codecType[1] winHandle=4369"));
    PluginSetResult(false, 1u, kUpdateDec, 6);
    EXPECT_EQ(JBXV_UpdateDec(16u), 6);
    EXPECT_TRUE(Lines().Contains("Update decoder failed"));
    PluginSetResult(false, 1u, kUpdateDec, 0);
}

// The render graph gives decoded pictures back through the OS layer's return, which the service
// registers: a picture given back reaches the plug-in that made it.
TEST_F(CodecTaskTest, TheRenderGraphsReturnOfADecodedPictureReachesItsPlugin)
{
    const OsDecReleaseBufferFunc saved = OsGetDecReleaseBuffer();
    ASSERT_EQ(JBXV_RegisterOSDecReleaseBuffer(), 0);
    const OsDecReleaseBufferFunc giveBack = OsGetDecReleaseBuffer();
    ASSERT_NE(giveBack, nullptr);
    tagOS_S_VIDEO_CODEC_IMG_INFO img{};
    img.codecType = VYRA_VIDEO_CODEC_TYPE_H264_SW;
    EXPECT_NE(giveBack(117u, &img), 0); // taken back
    PluginSetResult(false, 1u, kRelease, 1);
    EXPECT_EQ(giveBack(117u, &img), 0); // refused: the render graph frees the buffer itself
    PluginSetResult(false, 1u, kRelease, 0);
    EXPECT_EQ(giveBack(117u, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("pBuf is NULL!"));
    (void)OS_SetDecReleaseBuffer(saved);
}

TEST_F(CodecTaskTest, ReleaseOfDecodedImagesIsAnsweredTruthfully)
{
    tagOS_S_VIDEO_CODEC_IMG_INFO img{};
    img.codecType = VYRA_VIDEO_CODEC_TYPE_H264_SW;
    EXPECT_EQ(JBXV_CodeciMediaDecRelaseDecBuff(&img), 1);
    PluginSetResult(false, 1u, kRelease, 1);
    EXPECT_EQ(JBXV_CodeciMediaDecRelaseDecBuff(&img), 0);
    EXPECT_TRUE(Lines().Contains("Release buffer failed"));
    PluginSetResult(false, 1u, kRelease, 0);
    EXPECT_EQ(JBXV_CodeciMediaDecRelaseDecBuff(nullptr), 0);
    img.codecType = VYRA_VIDEO_CODEC_TYPE_H265;
    EXPECT_EQ(JBXV_CodeciMediaDecRelaseDecBuff(&img), 0);
    EXPECT_TRUE(Lines().Contains("UseDecDynamicFunction err"));

    std::string dec = CopyPlugin("dec_norelease", "release_dec_1.so");
    InstallLoader("<codecLibs><cpu cpuId=\"0\"><dec><lib codecType=\"1\">" + dec + "</lib></dec></cpu></codecLibs>");
    img.codecType = VYRA_VIDEO_CODEC_TYPE_H264_SW;
    EXPECT_EQ(JBXV_CodeciMediaDecRelaseDecBuff(&img), 0);
    EXPECT_TRUE(Lines().Contains("dyFun.relaseDec is NULL!"));
    // Without a library decoding and creation still work.
    Decoder(17u, VYRA_VIDEO_CODEC_TYPE_H264_SW);
    EXPECT_EQ(JBXV_CodeciMediaCreDec(17u, false), 0);
    const uint8_t data[4] = {0, 0, 1, 0x65};
    EXPECT_EQ(JBXV_CodeciMediaDecOneStream(17u, data, 4, 1u), 0);
    EXPECT_EQ(JBXV_CodeciMediaDelDec(17u), 0);

    JbxvCodecDeInitDlopen();
    Lines().Clear();
    EXPECT_EQ(JBXV_CodeciMediaDecRelaseDecBuff(&img), 0);
    EXPECT_TRUE(Lines().Contains("dlhandle is NULL!"));
    Decoder(18u, VYRA_VIDEO_CODEC_TYPE_H264_SW);
    EXPECT_EQ(static_cast<uint32_t>(JBXV_CodeciMediaCreDec(18u, false)), JBXV_CODEC_NO_LIB);
}

TEST_F(CodecTaskTest, WebCaptureEncoderRecordAndJpegOutput)
{
    int cre = PluginCalls(true, 6u, kCreEnc);
    EXPECT_EQ(JbxvCodeciMediaCreateWebCapEnc(1280u, 720u), 0);
    EXPECT_EQ(PluginCalls(true, 6u, kCreEnc), cre + 1);
    VyraVideoEncAdaptInfo r = LastEnc(6u);
    EXPECT_EQ(r.readyFlag, 1u);
    EXPECT_EQ(r.encNo, 24u);
    EXPECT_EQ(r.deviceId, 67u);
    EXPECT_EQ(r.encParam.codecType, 6u);
    EXPECT_EQ(r.encParam.channel, 24u);
    EXPECT_EQ(r.encParam.width, 1280u);
    EXPECT_EQ(r.encParam.height, 720u);
    EXPECT_EQ(r.encParam.frameRate, 1u);
    EXPECT_EQ(r.encParam.bitRate, 8000u);
    EXPECT_EQ(r.encParam.maxBitRate, 8000000u);
    EXPECT_EQ(r.encParam.qp[0], 76);
    EXPECT_EQ(r.encParam.qp[1], 74);
    EXPECT_EQ(reinterpret_cast<void *>(r.encParam.encCallback.encDataOutProcess),
              reinterpret_cast<void *>(&JbxvCodeciMediaOutputJpegStream));
    // A frame of the image route goes to the MJPEG slot with the web-capture record.
    tagVyraVideoCodecImgInfo frame{};
    frame.imageNo = 5u;
    JbxvImgMsgInfo imgMsg{};
    imgMsg.imgHeader = &frame;
    JBXV_S_MESSAGE m{};
    m.ulParam1 = reinterpret_cast<uintptr_t>(&imgMsg);
    int images = PluginCalls(true, 6u, kEncImage);
    EXPECT_EQ(JbxvCodecEncOneWebCapMjpegImg(&m), 0);
    EXPECT_EQ(PluginCalls(true, 6u, kEncImage), images + 1);
    EXPECT_EQ(LastEnc(6u).encNo, 24u);
    PluginSetResult(true, 6u, kEncImage, 8);
    EXPECT_EQ(JbxvCodecEncOneWebCapMjpegImg(&m), 8);
    EXPECT_FALSE(Lines().Contains("VyraVideoEncOneImage Fail!"));
    PluginSetResult(true, 6u, kEncImage, 0);
    m.ulParam1 = 0u;
    EXPECT_EQ(JbxvCodecEncOneWebCapMjpegImg(&m), 1);
    EXPECT_TRUE(Lines().Contains("msg->ulParam1 is NULL!"));
    EXPECT_EQ(JbxvCodecEncOneWebCapMjpegImg(nullptr), 1);
    EXPECT_EQ(JbxvCodeciMediaDeleteWebCapEnc(), 0);
    VyraVideoEncAdaptInfo fixed{};
    JbxvCodeciMediaGetJpegEncoderParam(3u, &fixed);
    EXPECT_EQ(fixed.encParam.channel, 3u);
    EXPECT_EQ(fixed.encParam.widthAgain, 1080u);
    EXPECT_EQ(fixed.encParam.width, 1920u);

    struct Case {
        uint32_t size;
        bool sent;
    };
    const Case cases[] = {{0u, false}, {1000u, true}, {0x2800000u, true}, {0x2800001u, false}};
    std::vector<uint8_t> picture(0x2800001u);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<uint8_t>(i * 7u + 1u);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        InboxOf(TASKIDX_VIO).Clear();
        InboxOf(TASKIDX_VLKSCFG).Clear();
        VyraVideoCodecEncStreamInfo info{};
        info.pStmBuffer = picture.data();
        info.stmBuffSize = c.size;
        EXPECT_EQ(JbxvCodeciMediaOutputJpegStream(24, &info, 0), c.sent ? 0 : 1);
        if (!c.sent) {
            continue;
        }
        std::vector<Got> vio = InboxOf(TASKIDX_VIO).WaitCount(1);
        std::vector<Got> stop = InboxOf(TASKIDX_VLKSCFG).WaitCount(1);
        ASSERT_EQ(vio.size(), 1u);
        ASSERT_EQ(stop.size(), 1u);
        EXPECT_EQ(vio[0].msg.usMsgID, SWITCH_MSG_MJPEG_STREAM);
        EXPECT_EQ(vio[0].msg.usSubMsgID, 24u);
        EXPECT_EQ(vio[0].msg.ulParam2, c.size + 128u);
        ASSERT_EQ(vio[0].data.size(), c.size + 128u);
        EXPECT_EQ(std::memcmp(vio[0].data.data(), picture.data(), c.size), 0);
        EXPECT_EQ(std::vector<uint8_t>(vio[0].data.end() - 128, vio[0].data.end()), std::vector<uint8_t>(128u, 0u));
        EXPECT_EQ(stop[0].msg.usMsgID, OSV_E_MSG_STOP_INNER_CAMERA_SNAPSHOT);
        EXPECT_EQ(stop[0].msg.usSubMsgID, 24u);
    }
    EXPECT_TRUE(Lines().Contains("pstStreamInfo->stmBuffSize is Invalid!"));
    EXPECT_TRUE(Lines().Contains("dataLen=41943041 error"));

    // VIO gone: the picture's buffer comes back, the snapshot still ends.
    RemoveTestTask(TASKIDX_VIO);
    InboxOf(TASKIDX_VLKSCFG).Clear();
    VyraVideoCodecEncStreamInfo info{};
    info.pStmBuffer = picture.data();
    info.stmBuffSize = 64u;
    EXPECT_EQ(JbxvCodeciMediaOutputJpegStream(24, &info, 0), 0);
    EXPECT_TRUE(Lines().Contains("failed to send SWITCH_MSG_MJPEG_STREAM to VIO"));
    EXPECT_EQ(InboxOf(TASKIDX_VLKSCFG).WaitCount(1).size(), 1u);
    EXPECT_EQ(JbxvCodeciMediaOutputJpegStream(24, nullptr, 0), 1);
}

}  // namespace
}  // namespace codec_task_test
