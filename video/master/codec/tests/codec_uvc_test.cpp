// USB-camera streams in the booted codec tasks: start, modify and stop through VCODEC with the
// recording plug-in copies, images of the stream through VENCIMG, and the output callbacks'
// parameter-set handling.
#include <cstring>
#include <vector>

#include "codec_task_fixture.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_codec_uvc.h"
#include "jbxv_img_msg.h"
#include "master_test_support.h"
#include "osvideo_seam.h"
#include "vyra_video_buffer.h"

using video_master_test::Lines;

namespace codec_task_test {
namespace uvc_streams {

// The defaults describe an H.264 start of stream 0 that the service accepts, so a test sets just
// the fields it is about. Send() places each field at its word of the parameter message.
struct Req {
    uint32_t stm = 0u;
    uint32_t imgNo = 50u;
    uint32_t port = 0u;
    uint32_t media = JBXV_UVC_MEDIA_H264;
    uint32_t quality = 80u;
    uint32_t profile = 66u;
    uint32_t slicing = 1u;
    uint32_t interval = 30u;
};

void Send(uint16_t id, const Req &r)
{
    // The buffer goes out with the message and is not given back here. It is cleared first, so the
    // words not set below reach the task as 0.
    auto *w = static_cast<uint32_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_UVC_PARAM_LEN, "t", 1u));
    std::memset(w, 0, JBXV_UVC_PARAM_LEN);
    w[1] = r.stm;
    w[3] = r.imgNo;
    w[6] = r.port;
    w[7] = r.media;
    w[9] = 3u;
    w[10] = 30u;
    w[11] = 1280u;
    w[12] = 720u;
    w[13] = 4000u;
    w[14] = r.interval;
    w[18] = r.quality;
    w[19] = r.profile;
    w[21] = r.slicing;
    SendAndWait(TASKIDX_VCODEC, id, 0u, reinterpret_cast<uintptr_t>(w), JBXV_UVC_PARAM_LEN);
}

void Stop(uint32_t stm)
{
    // A stop carries the stream number itself in the first parameter, with no buffer behind it.
    SendAndWait(TASKIDX_VCODEC, VIDEO_STOP_UVC, 0u, stm, 0u);
}

JbxvCodecUvcMgnt *Stm(uint32_t n)
{
    // This is the service's own record, not a copy. Read it after SendAndWait() has returned, when
    // VCODEC is done with the message.
    return JbxvCodecGetUvcMgnt(n);
}

// The slot is that of the plug-in, not the stream: stream 4 below runs on slot 2 as well. The
// plug-in keeps one record for all its encoder calls, so read it before the next call replaces it.
// Without the export the result is all zero.
VyraVideoEncAdaptInfo LastEnc(uint32_t slot)
{
    VyraVideoEncAdaptInfo out{};
    auto fn = PluginFn<void (*)(VyraVideoEncAdaptInfo *)>(true, slot, "VcodecTestLastEnc");
    if (fn != nullptr) {
        fn(&out);
    }
    return out;
}

// Reports success and frees nothing, because the images sent here are locals of the tests.
int Released(uint32_t, void *)
{
    return 0;
}

class UvcTest : public CodecTaskTest {
protected:
    void SetUp() override
    {
        CodecTaskTest::SetUp();
        VideoOsVideoSeamTable().encReleaseBuffer = Released;
        // The MTU travels in the sub id. The service stays booted between tests, so the 300 set by
        // SliceSizeByMtu would otherwise carry over into the next one.
        SendAndWait(TASKIDX_VCODEC, VIDEO_UVC_SET_MTU, 1500u);
    }
    void TearDown() override
    {
        // Every stream is stopped, started or not, so a test that ended early leaves no encoder
        // behind. This comes before the release hook is taken away and before the base class
        // finishes.
        for (uint32_t n = 0; n < JBXV_UVC_STM_NUM; ++n) {
            Stop(n);
        }
        VideoOsVideoSeamTable().encReleaseBuffer = nullptr;
        CodecTaskTest::TearDown();
    }
};

TEST_F(UvcTest, StartChecksAndMjpegQuality)
{
    Req r;
    r.port = 3u;
    Send(VIDEO_START_UVC, r);
    EXPECT_EQ(Stm(0u)->active, 0u);
    EXPECT_TRUE(Lines().Contains("Invalid uvcPortType[3]."));

    // MJPEG quality 80 gives 80 and 79; the debug factor 90 gives 90 and 89 once.
    r = Req{};
    r.media = JBXV_UVC_MEDIA_MJPEG;
    Send(VIDEO_START_UVC, r);
    ASSERT_EQ(Stm(0u)->active, 1u);
    EXPECT_EQ(Stm(0u)->encParams.encParam.qp[0], 80);
    EXPECT_EQ(Stm(0u)->encParams.encParam.qp[1], 79);
    // A second start of an active stream changes nothing.
    r.quality = 70u;
    // Had this start been applied, the factors would read 70 and 79 would become 69.
    Send(VIDEO_START_UVC, r);
    EXPECT_TRUE(Lines().Contains("Stop uvc before applying new key parameters, uvcStmNo[0]."));
    EXPECT_EQ(Stm(0u)->encParams.encParam.qp[0], 80);
    Stop(0u);
    EXPECT_EQ(Stm(0u)->active, 0u);
    JbxvSetMjpegQfactor(90u);
    r.quality = 80u;
    Send(VIDEO_START_UVC, r);
    EXPECT_EQ(Stm(0u)->encParams.encParam.qp[0], 90);
    EXPECT_EQ(Stm(0u)->encParams.encParam.qp[1], 89);
    Stop(0u);
    // The same request again shows that the debug factor was used up by the start before it.
    Send(VIDEO_START_UVC, r);
    EXPECT_EQ(Stm(0u)->encParams.encParam.qp[0], 80);
}

TEST_F(UvcTest, SliceSizeByMtu)
{
    const struct {
        uint32_t mtu, size;
    } rows[] = {{1500u, 1400u}, {300u, 230u}, {200u, 200u}, {269u, 200u}, {1470u, 1400u}};
    for (const auto &row : rows) {
        EXPECT_EQ(JbxvCodecUvcSliceSize(row.mtu), row.size) << row.mtu;
    }
    // The MTU has to be set before the start, whose slice size is checked against it.
    SendAndWait(TASKIDX_VCODEC, VIDEO_UVC_SET_MTU, 300u);
    Req r;
    Send(VIDEO_START_UVC, r);
    ASSERT_EQ(Stm(0u)->active, 1u);
    EXPECT_EQ(Stm(0u)->encParams.encParam.sliceMode, 1u);
    EXPECT_EQ(Stm(0u)->encParams.encParam.sliceSize, 230u);
    // Stream 0 gets encoder index 15, the channel number ParameterSetsAndLayerMarking passes to
    // the output callback.
    EXPECT_EQ(Stm(0u)->encIdx, 15u);
    // With the protocol flag 0 the H.264 stream starts from QP 10 and 15.
    EXPECT_EQ(Stm(0u)->encParams.encParam.qp[0], 10);
    EXPECT_EQ(Stm(0u)->encParams.encParam.qp[1], 15);
}

TEST_F(UvcTest, IFrameRequestEveryIntervalImages)
{
    Req r;
    r.stm = 2u;
    Send(VIDEO_START_UVC, r);
    ASSERT_EQ(Stm(2u)->active, 1u);
    std::vector<uint32_t> requested;
    tagVyraVideoCodecImgInfo frame{};
    // With an interval of 30, image 60 is the third to carry a request, so 61 images are the
    // fewest that show two full intervals.
    for (uint32_t i = 0; i < 61u; ++i) {
        auto *rec = static_cast<JbxvImgMsgInfo *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIHEE, JBXV_IMG_MSG_LEN, "t", 1u));
        ASSERT_NE(rec, nullptr);
        std::memset(rec, 0, sizeof *rec);
        rec->imgNo = r.imgNo;
        rec->imgHeader = &frame;
        // Each image needs a fresh record, since the message hands it over. The one local frame
        // can serve them all because the call waits until VENCIMG has handled the message.
        SendAndWait(TASKIDX_VENCIMG, VIDEO_UVC_IMG, static_cast<uint16_t>(r.imgNo), reinterpret_cast<uintptr_t>(rec),
                    JBXV_IMG_MSG_LEN);
        if (LastEnc(2u).encParam.iFrmRequest == 1u) {
            requested.push_back(i);
        }
    }
    EXPECT_EQ(requested, (std::vector<uint32_t>{0u, 30u, 60u}));
    EXPECT_EQ(JbxvAtomicLoad(Stm(2u)->inFrames), 61u);
}

TEST_F(UvcTest, StopWhileThePluginEmitsOutput)
{
    auto emit = PluginFn<void (*)(int)>(true, 2u, "VcodecTestEmitOutputs");
    ASSERT_NE(emit, nullptr);
    Req r;
    r.stm = 4u;
    r.imgNo = 52u;
    tagVyraVideoCodecImgInfo frame{};
    for (int round = 0; round < 3; ++round) {
        Send(VIDEO_START_UVC, r);
        ASSERT_EQ(Stm(4u)->active, 1u);
        // From now on each encoded image starts a plug-in thread that calls the output callback 50
        // times with a six-byte P-frame. It must be set before the image is sent.
        emit(50);
        auto *rec = static_cast<JbxvImgMsgInfo *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIHEE, JBXV_IMG_MSG_LEN, "t", 1u));
        ASSERT_NE(rec, nullptr);
        std::memset(rec, 0, sizeof *rec);
        rec->imgNo = r.imgNo;
        rec->imgHeader = &frame;
        SendAndWait(TASKIDX_VENCIMG, VIDEO_UVC_IMG, static_cast<uint16_t>(r.imgNo), reinterpret_cast<uintptr_t>(rec),
                    JBXV_IMG_MSG_LEN);
        // The stop deletes the encoder while its output thread may still be emitting.
        Stop(4u);
        // The setting lives in the plug-in copy and would outlast this test, so it is switched off
        // again.
        emit(0);
        EXPECT_EQ(Stm(4u)->active, 0u);
        EXPECT_EQ(Stm(4u)->encIdx, 0u); // the record is cleared
    }
}

TEST_F(UvcTest, ParameterSetsAndLayerMarking)
{
    uint8_t nal[2] = {0x40, 0x01};
    // In the two-byte H.265 NAL header the low three bits of the second byte hold the temporal id
    // plus one, so layer 2 turns 0x01 into 0x03 and the first byte stays as it was.
    ASSERT_EQ(UvcStmSetH265FrameLayer(nal, 2u, 2u), 0);
    EXPECT_EQ(nal[0], 0x40);
    EXPECT_EQ(nal[1], 0x03);

    Req r;
    Send(VIDEO_START_UVC, r);
    ASSERT_EQ(Stm(0u)->active, 1u);
    // An SPS of exactly 48 bytes does not fit: the sets stay invalid and I-frames are refused.
    std::vector<uint8_t> ps = {0, 0, 0, 1, 0x67};
    // Five bytes of start code and NAL header plus 43 of filling make the 48.
    ps.insert(ps.end(), 43u, 0x42);
    const std::vector<uint8_t> pps = {0, 0, 0, 1, 0x68, 0xCE};
    ps.insert(ps.end(), pps.begin(), pps.end());
    VyraVideoCodecEncStreamInfo info{};
    info.pStmBuffer = ps.data();
    info.stmBuffSize = static_cast<uint32_t>(ps.size());
    info.eFrameType = 3u;
    // The callback is called directly with channel 15, the encoder index of stream 0. In these
    // calls frame type 3 marks parameter sets and 2 an I-frame.
    EXPECT_EQ(OutputUvcH264StmCallback(15, &info, 0), 1);
    EXPECT_EQ(Stm(0u)->psValid, 0u);
    std::vector<uint8_t> idr = {0, 0, 0, 1, 0x65, 0x88};
    info.pStmBuffer = idr.data();
    info.stmBuffSize = static_cast<uint32_t>(idr.size());
    info.eFrameType = 2u;
    EXPECT_EQ(OutputUvcH264StmCallback(15, &info, 0), 1);
    EXPECT_TRUE(Lines().Contains("IDR Info is inValid!"));
    // Valid sets: the I-frame is assembled in a pool buffer of ours.
    std::vector<uint8_t> good = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1F, 0, 0, 0, 1, 0x68, 0xCE};
    info.pStmBuffer = good.data();
    info.stmBuffSize = static_cast<uint32_t>(good.size());
    info.eFrameType = 3u;
    EXPECT_EQ(OutputUvcH264StmCallback(15, &info, 0), 0);
    EXPECT_EQ(Stm(0u)->psValid, 1u);
    // The length counts the start code: four bytes of it and four of SPS, up to the start code of
    // the PPS.
    EXPECT_EQ(Stm(0u)->spsLen, 8u);
    info.pStmBuffer = idr.data();
    info.stmBuffSize = static_cast<uint32_t>(idr.size());
    info.eFrameType = 2u;
    // This is the I-frame refused above, accepted now that the sets are valid.
    EXPECT_EQ(OutputUvcH264StmCallback(15, &info, 0), 0);
    // An encoder index no stream has is tolerated.
    EXPECT_EQ(OutputUvcH264StmCallback(22, &info, 0), 1);
    EXPECT_TRUE(Lines().Contains("Can not find encIdx[22] in g_codecUvcInfo."));
}

}  // namespace uvc_streams
}  // namespace codec_task_test
