// The client's screen-share stream from its requests to the encoded frames, and those frames to
// the client's decode status, on the program of client_road_support.h (VCTL, VCODEC, VENCIMG and
// VDECSTM booted, the real client, test tasks for SWHV, VSPC, VSPS and the capture graph).
// The client's create, parameters, share queue and start bring the stream into service; the
// capture graph connects its input and main control lays the switch routes at the test SWHV; the
// encoder's start sends the configuration to the test VSPC, which hands it to VCODEC as VSPC does;
// the capture graph's node creation makes the plug-in encoder; pictures go through the image route
// to VENCIMG, and the plug-in's access units reach the test VSPS as encoded frames, unit for unit
// what it made, with the I-frame the client asked for. The same frames, received by a decoder
// stream, go to VDECSTM; its format report reaches the test VSPC, which passes it on to VCTL, and
// the client's registered function receives the stream's decode status. Task VRMS is in neither
// list: what main control forwards to it comes back to the pool.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "client_road_support.h"
#include "conf_internal.h"
#include "dec_stream_support.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_dec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_img.h"
#include "main_ctrl_dec_side.h"
#include "master_test_support.h"
#include "stmproc_records.h"
#include "swhv_types.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_interface.h"
#include "vyra_video_notify.h"
#include "vyra_video_stmproc.h"

namespace client_enc_road_test {
namespace {

using namespace video_master_road;
using namespace client_road;
using video_master_test::Lines;
using vyra::test::OutputLines;

constexpr int kFrames = 24;
constexpr uint32_t kInEngine = 0u;  // the capture input the stream is connected to
constexpr uint32_t kLinkId = 700u; // the capture graph's encoder node
constexpr int kForcedKey = 5;      // the picture the client asks a key frame for (the plug-in's own come every 10)
constexpr uint32_t kDecNo = 16u;   // the far end's decoder stream

// A record as the test VSPC hands it on, in a buffer of the message pool.
void PassOn(uint32_t receiver, uint16_t id, uint16_t sub, const Bytes &record)
{
    void *b = TakeBuffer(JBXV_BUFFER_QMSG, record);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VSPC, receiver, id, sub, reinterpret_cast<uintptr_t>(b), static_cast<uint32_t>(record.size()),
         JBXV_BUFFER_QMSG);
}

class ClientEncRoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        BootOnce();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Booted());
        video_master_test::CaptureLines();
        for (const TestTask &t : kTestTasks) {
            InboxOf(t.idx).Clear();
        }
        ClearRecords();
        PluginFn<void (*)()>("VcavTestForgetEncoded")();
        InstallCodecClock();
        cam_ = JBXV_McGetCameraMgntByStreamNo(kInEngine);
        ASSERT_NE(cam_, nullptr);
        savedCap_ = cam_->stCapParams;
        pools_.Take();
    }
    void TearDown() override
    {
        // Along the road: what one task still sends on, the next has handled.
        VctlBarrier();
        CodecBarrier(TASKIDX_VENCIMG);
        CodecBarrier(TASKIDX_VDECSTM);
        CodecBarrier(TASKIDX_VCODEC);
        for (const TestTask &t : kTestTasks) {
            TestTaskBarrier(t.idx);
        }
        pools_.ExpectSame();
        JbxvCodecSeamLinkMapClear();
        RemoveCodecClock();
        if (cam_ != nullptr) {
            cam_->stCapParams = savedCap_;
        }
    }

    void ClientStartsTheStream(uint32_t queue);
    void CaptureConnects(uint32_t queue);
    void EncoderStarts();
    void PicturesAreEncoded();
    void FramesReachTheSendTask();
    void FarEndDecodesToTheClientsStatus();
    void ClientDeletesTheStream();
    // The client's request on the stream, answered with success, and what VSPC was sent of
    // `vspcId` for it (its inbox cleared before).
    std::vector<Got> VspcGetsFor(uint32_t request, uint16_t vspcId)
    {
        InboxOf(TASKIDX_VSPC).Clear();
        EXPECT_EQ(Request(request, stm_).result, 0u);
        VctlBarrier();
        TestTaskBarrier(TASKIDX_VSPC);
        return OfId(TASKIDX_VSPC, vspcId);
    }

    PoolCounts pools_;
    JbxvCameraMgnt *cam_ = nullptr;
    JBX_V_CAPTURE_PARAMS savedCap_{};
    uint32_t stm_ = VIDEO_STREAM_NO_BUTT;
    uint32_t port_ = JBXV_ENC_PORT_BUTT;
    uint32_t imgNo_ = 0u;
    uint32_t w_ = 0u;
    uint32_t h_ = 0u;
    std::vector<Got> frames_;
};

// The client's requests: an encoder stream, its H.264 parameters, its share queue, its start. The
// start reaches the capture graph, naming the encoder as VIO knows it; nothing is routed yet.
void ClientEncRoadTest::ClientStartsTheStream(uint32_t queue)
{
    const main_ctrl_test::NorthReply created = Request(VYRA_VIDEO_MSG_ENC_CREATE, 0u);
    ASSERT_TRUE(created.answered);
    ASSERT_EQ(created.result, 0u);
    ASSERT_EQ(created.data.size(), 4u);
    std::memcpy(&stm_, created.data.data(), 4u);
    ASSERT_GE(stm_, VIDEO_LOC_STREAM_FIRST);
    ASSERT_LT(stm_, VIDEO_LOC_STREAM_BUTT);
    const VyraVideoEncParam p = main_ctrl_test::EncParam(0u /* H.264, software */, 96u, 640u, 360u, 2000u, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm_, 0u, &p, sizeof p).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, stm_, queue).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_ENC_START, stm_).result, 0u);
    TestTaskBarrier(TASKIDX_VIO);
    const std::vector<Got> starts = OfId(TASKIDX_VIO, 0x400bu);
    ASSERT_EQ(starts.size(), 1u);
    // The start names the encoder by its stream number, posted by value.
    EXPECT_EQ(starts[0].msg.ulParam1, stm_);
    TestTaskBarrier(TASKIDX_SWHV);
    EXPECT_TRUE(OfId(TASKIDX_SWHV, SWITCH_MSG_ADD_VIDEO_CHAN).empty());
}

// The capture graph connects its input to the stream (a 1080p60 capture): the conference posts
// "encode one stream" with the client's queue, and VCTL lays the local and remote send channels
// and joins them at the test SWHV, records the port and reports the encoder's picture.
void ClientEncRoadTest::CaptureConnects(uint32_t queue)
{
    cam_->stCapParams.uiWidth = 1920u;
    cam_->stCapParams.uiHeight = 1080u;
    cam_->stCapParams.uiFrameRate = 60u;
    const uint32_t infoBefore = EncInfoReports();
    ASSERT_EQ(JbxvSetEncoderConnect(kInEngine, stm_), 0u);
    ASSERT_EQ(JbxvCaptureConnect(kInEngine, stm_, 0u), 0u);
    VctlBarrier();
    TestTaskBarrier(TASKIDX_SWHV);
    port_ = JBXV_StmEnc_GetPortNo(stm_);
    ASSERT_LT(port_, JBXV_ENC_PORT_BUTT);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(port_)->ulStreamNo, stm_);
    EXPECT_EQ(EncInfoReports() - infoBefore, 1u) << "the encoder's picture reported to the input/output logic";
    std::vector<Got> routes;
    for (const Got &g : InboxOf(TASKIDX_SWHV).Items()) {
        if (g.msg.usMsgID == SWITCH_MSG_ADD_VIDEO_CHAN || g.msg.usMsgID == SWITCH_MSG_VIDEO_SWITCH) {
            routes.push_back(g);
        }
    }
    ASSERT_EQ(routes.size(), 3u);
    // Local send channel: {local, main stream, 0, receive 255, send stream, send, ...}, the
    // payload type, the rate of a plain stream, no queue.
    EXPECT_EQ(routes[0].msg.usMsgID, SWITCH_MSG_ADD_VIDEO_CHAN);
    EXPECT_EQ(routes[0].msg.usSubMsgID, stm_);
    ASSERT_EQ(routes[0].data.size(), 24u);
    EXPECT_EQ(routes[0].data[0], 0u);
    EXPECT_EQ(routes[0].data[1], 0u);
    EXPECT_EQ(routes[0].data[3], 255u);
    EXPECT_EQ(routes[0].data[4], stm_);
    EXPECT_EQ(routes[0].data[5], 1u);
    EXPECT_EQ(routes[0].data[10], 96u);
    uint16_t rate = 0u;
    std::memcpy(&rate, routes[0].data.data() + 12, sizeof rate);
    EXPECT_EQ(rate, 16000u);
    EXPECT_EQ(WordAt(routes[0].data, 5), 0u);
    // Remote send channel bound to the client's queue.
    EXPECT_EQ(routes[1].msg.usMsgID, SWITCH_MSG_ADD_VIDEO_CHAN);
    ASSERT_EQ(routes[1].data.size(), 24u);
    EXPECT_EQ(routes[1].data[0], 1u);
    EXPECT_EQ(routes[1].data[3], 255u);
    EXPECT_EQ(routes[1].data[4], stm_);
    EXPECT_EQ(routes[1].data[5], 1u);
    EXPECT_EQ(WordAt(routes[1].data, 5), queue);
    // The local channel joined to the remote one.
    EXPECT_EQ(routes[2].msg.usMsgID, SWITCH_MSG_VIDEO_SWITCH);
    EXPECT_EQ(routes[2].msg.ulParam1, stm_ | (stm_ << 24));
    EXPECT_EQ(routes[2].msg.ulParam2, 1u);
    EXPECT_TRUE(OfId(TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC).empty()) << "no encoder before the start";
}

// The encoder's region, CPU and start as the capture graph sets them: the conference sends the
// encoder's configuration to VSPC on the encoder's CPU; the test VSPC hands it on to VCODEC, which
// waits for the graph's node; the node comes up and VCODEC creates the plug-in's encoder.
void ClientEncRoadTest::EncoderStarts()
{
    JBX_V_IMG_ENCORRENDER_INUT_PARAM region{};
    region.uiWidth = 640u;
    region.uiHeight = 360u;
    ASSERT_EQ(JBX_V_Encoder_SetEncRegion(stm_, &region, kLinkId), 0u);
    ASSERT_EQ(JBX_V_Encoder_SetCpuId(stm_, JBXV_GetLocalCpuId()), 0u);
    ASSERT_EQ(JBX_V_Encoder_Start(stm_, 0u), 0u);
    TestTaskBarrier(TASKIDX_VSPC);
    const std::vector<Got> creates = OfId(TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC);
    ASSERT_EQ(creates.size(), 1u);
    const Bytes &config = creates[0].data;
    ASSERT_EQ(config.size(), sizeof(StmProcEncConfig));
    StmProcEncConfig cfg;
    std::memcpy(&cfg, config.data(), sizeof cfg);
    EXPECT_EQ(cfg.udwEncNo, port_);
    EXPECT_EQ(cfg.udwEncCpuId, JBXV_GetLocalCpuId());
    imgNo_ = WordAt(config, kCfgImgType);
    EXPECT_EQ(imgNo_, JBXV_StmEnc_GetImageType(stm_));
    EXPECT_EQ(WordAt(config, kCfgOsLinkId), kLinkId);
    EXPECT_EQ(WordAt(config, kCfgHandle), stm_);
    w_ = WordAt(config, kCfgWidth);
    h_ = WordAt(config, kCfgHeight);
    ASSERT_GT(w_, 0u);
    ASSERT_GT(h_, 0u);
    ASSERT_EQ(w_ % 2u, 0u);
    ASSERT_EQ(h_ % 2u, 0u);
    ASSERT_LE(w_ * h_, 1920u * 1088u);

    PassOn(TASKIDX_VCODEC, MSG_APP_STMPROC_M3_CREATE_ENC, static_cast<uint16_t>(port_), config);
    CodecBarrier(TASKIDX_VCODEC);
    const JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(port_);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->ready, 1u);
    EXPECT_EQ(rec->created, 0u);
    EXPECT_EQ(rec->codecType, static_cast<uint32_t>(VYRA_VIDEO_CODEC_TYPE_H264_SW));
    ASSERT_EQ(JBXV_CodecNotifyCreateEncCallBack(imgNo_, kLinkId, static_cast<int>(JBXV_IMG_OUT_ENC)), 0);
    CodecBarrier(TASKIDX_VCODEC);
    ASSERT_EQ(rec->created, 1u);
    ASSERT_NE(rec->encParams.encHandle, nullptr);
}

// Pictures along the image route, one at a time: each is routed to VENCIMG, encoded, and its
// access unit handed to VSPS before the next (the encoded-frame pool is small). Before one of
// them the client asks for a key frame: main control's fast update reaches VSPC on the encoder's
// CPU and the test VSPC hands it to VCODEC.
void ClientEncRoadTest::PicturesAreEncoded()
{
    auto encodedFrames = PluginFn<int (*)()>("VcavTestEncodedFrames");
    std::vector<Bytes> pictures;
    std::vector<tagVyraVideoCodecImgInfo> headers(kFrames);
    for (int n = 0; n < kFrames; ++n) {
        pictures.push_back(Picture(w_, h_, n));
    }
    for (int n = 0; n < kFrames; ++n) {
        if (n == kForcedKey) {
            AdvanceCodecClock(100000u);
            TestTaskBarrier(TASKIDX_VSPC);
            const std::vector<Got> req = VspcGetsFor(VYRA_VIDEO_MSG_ENC_FORCE_KEYFRAME, 0x6007u);
            ASSERT_EQ(req.size(), 1u);
            ASSERT_EQ(req[0].data.size(), 108u);
            EXPECT_EQ(WordAt(req[0].data, 0), port_);
            PassOn(TASKIDX_VCODEC, 0x6007u, 0u, req[0].data);
            CodecBarrier(TASKIDX_VCODEC);
        }
        tagVyraVideoCodecImgInfo &hd = headers[static_cast<size_t>(n)];
        std::memset(&hd, 0, sizeof hd);
        hd.imageNo = imgNo_;
        hd.videoFrame = pictures[static_cast<size_t>(n)].data();
        hd.width = static_cast<uint16_t>(w_);
        hd.height = static_cast<uint16_t>(h_);
        ASSERT_EQ(JBXV_IMG_ProcessOsOutputFrame(imgNo_, kLinkId, JBXV_IMG_OUT_ENC, &hd), 1u) << "picture " << n;
        ASSERT_TRUE(vyra::test::WaitFor([&] { return encodedFrames() >= n + 1; }, 60000)) << "picture " << n;
        CodecBarrier(TASKIDX_VENCIMG);
        TestTaskBarrier(TASKIDX_VSPS);
    }
    ASSERT_EQ(encodedFrames(), kFrames);
    // Every picture went back to the capture graph once.
    for (const tagVyraVideoCodecImgInfo &hd : headers) {
        EXPECT_EQ(Releases(&hd), 1);
    }
}

// The encoded frames at VSPS: one buffer of the encoded-frame pool per picture, its header naming
// the encoder port and the payload's length; the payloads in order are what the plug-in encoded,
// unit for unit (the codec writes every start code with four bytes), and decode in ffmpeg's prober
// into as many pictures of the configured size.
void ClientEncRoadTest::FramesReachTheSendTask()
{
    frames_ = OfId(TASKIDX_VSPS, VYRA_VIDEO_MSG_ENC_FRAME);
    ASSERT_EQ(frames_.size(), static_cast<size_t>(kFrames));
    Bytes carried;
    uint32_t lastSeq = 0u;
    for (size_t i = 0; i < frames_.size(); ++i) {
        const Got &f = frames_[i];
        EXPECT_EQ(f.msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCODEC)) << i;
        EXPECT_EQ(f.bufType, static_cast<uint32_t>(JBXV_BUFFER_QIEE)) << i;
        ASSERT_GT(f.data.size(), sizeof(VyraVideoEncFrameHead)) << i;
        VyraVideoEncFrameHead head;
        std::memcpy(&head, f.data.data(), sizeof head);
        EXPECT_EQ(head.encNo, port_) << i;
        ASSERT_EQ(head.payloadLen, f.data.size() - sizeof head) << i;
        EXPECT_GT(head.frameSeq, lastSeq) << i;
        lastSeq = head.frameSeq;
        // I-frames carry their parameter sets: the first, and the one the client asked for.
        if (i == 0u || i == static_cast<size_t>(kForcedKey)) {
            EXPECT_GT(head.spsLen, 0u) << i;
            EXPECT_GT(head.ppsLen, 0u) << i;
        }
        if (i == static_cast<size_t>(kForcedKey) - 1u || i == static_cast<size_t>(kForcedKey) + 1u) {
            EXPECT_EQ(head.spsLen, 0u) << i;
        }
        carried.insert(carried.end(), f.data.begin() + static_cast<long>(sizeof head), f.data.end());
    }
    auto encoded = PluginFn<long (*)(uint8_t *, long)>("VcavTestEncoded");
    Bytes made(static_cast<size_t>(encoded(nullptr, 0)));
    ASSERT_EQ(encoded(made.data(), static_cast<long>(made.size())), static_cast<long>(made.size()));
    EXPECT_EQ(Units(carried), Units(made));
    if (vyra::test::HaveCommand("ffprobe")) {
        vyra::test::TempDir dir("encroad");
        const std::string file = dir.path() + "/carried.h264";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(carried.data()), static_cast<std::streamsize>(carried.size()));
        const std::vector<std::string> probe =
            OutputLines("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=width,height,nb_read_frames -of csv=p=0 " +
                        file + " 2>/dev/null");
        ASSERT_EQ(probe.size(), 1u);
        EXPECT_EQ(probe[0], std::to_string(w_) + "," + std::to_string(h_) + "," + std::to_string(kFrames));
    }
}

// The far end's side of the same frames: received by a decoder stream whose records the
// conference holds (one decoding CPU, this one), on a decoder the test VSPC hands to VCODEC.
// VDECSTM's plug-in decodes them, the format report reaches the test VSPC, which passes it on to
// VCTL, and the client receives the decode status; the switch is told the stream's frame rate.
void ClientEncRoadTest::FarEndDecodesToTheClientsStatus()
{
    (void)video_master_test::OpenDecoderStream(kDecNo, DecFeedback);
    // 0: the north type of the software H.264 slot.
    const JbxvDecProcCfg dec = video_master_test::DecCreateRecord(kDecNo, 0u, STMPROC_PROTO_H264, w_, h_);
    const auto *d = reinterpret_cast<const uint8_t *>(&dec);
    PassOn(TASKIDX_VCODEC, MSG_APP_STMPROC_M3_CREATE_DEC, static_cast<uint16_t>(kDecNo), Bytes(d, d + sizeof dec));
    CodecBarrier(TASKIDX_VCODEC);
    ASSERT_LT(JBXV_CodecGetDecIdxByDecNo(static_cast<int>(kDecNo)), static_cast<uint32_t>(JBXV_DEC_NUM));
    TestTaskBarrier(TASKIDX_VSPC);
    InboxOf(TASKIDX_VSPC).Clear();
    InboxOf(TASKIDX_SWHV).Clear();
    for (size_t i = 0; i < frames_.size(); ++i) {
        VyraVideoEncFrameHead eh;
        std::memcpy(&eh, frames_[i].data.data(), sizeof eh);
        JbxvDecFrameHead dh;
        std::memset(&dh, 0, sizeof dh);
        dh.decNo = kDecNo;
        dh.frameId = 1000u + static_cast<uint32_t>(i);
        dh.tsDiff = 3000u;
        dh.frameNo = static_cast<uint32_t>(i) + 1u;
        dh.spsLen = static_cast<uint16_t>(eh.spsLen);
        dh.ppsLen = static_cast<uint16_t>(eh.ppsLen);
        dh.frameSeq = eh.frameSeq;
        Bytes rx(sizeof dh);
        std::memcpy(rx.data(), &dh, sizeof dh);
        rx.insert(rx.end(), frames_[i].data.begin() + static_cast<long>(sizeof eh), frames_[i].data.end());
        AdvanceCodecClock(1000u);
        void *b = TakeBuffer(JBXV_BUFFER_QIDE, rx);
        ASSERT_NE(b, nullptr) << "frame " << i;
        Send(TASKIDX_VSPS, TASKIDX_VDECSTM, MSG_APP_STMPROC_DEC_PACKET, 0u, reinterpret_cast<uintptr_t>(b),
             static_cast<uint32_t>(rx.size()), JBXV_BUFFER_QIDE);
        CodecBarrier(TASKIDX_VDECSTM);
    }
    TestTaskBarrier(TASKIDX_VSPC);
    std::vector<Got> fmt;
    for (const Got &g : OfId(TASKIDX_VSPC, VID_SUB_REPORT_DEC_FORMAT)) {
        if (g.msg.usSubMsgID == 1u) {
            fmt.push_back(g);
        }
    }
    ASSERT_EQ(fmt.size(), 1u);
    ASSERT_EQ(fmt[0].data.size(), kJbxvDecFmtReportLen);
    PassOn(TASKIDX_VCTL, VID_SUB_REPORT_DEC_FORMAT, 1u, fmt[0].data);
    Bytes status;
    ASSERT_TRUE(WaitNotice(VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY, &status));
    ASSERT_EQ(status.size(), sizeof(VideoDecodeStatusNotify));
    VideoDecodeStatusNotify st;
    std::memcpy(&st, status.data(), sizeof st);
    EXPECT_EQ(st.streamNo, kDecNo);
    EXPECT_EQ(st.width, w_);
    EXPECT_EQ(st.height, h_);
    // VCTL has finished the report (its feedback to the input/output logic comes after the notice).
    VctlBarrier();
    EXPECT_EQ(DecFeedbackIds(), (std::vector<uint32_t>{711u}));
    const std::vector<std::pair<uint32_t, uint32_t>> sunk = Sunk();
    EXPECT_GE(sunk.size(), static_cast<size_t>(kFrames - 2));
    for (const auto &size : sunk) {
        EXPECT_EQ(size, std::make_pair(w_, h_));
    }
    TestTaskBarrier(TASKIDX_SWHV);
    EXPECT_EQ(OfId(TASKIDX_SWHV, 0x800Du).size(), 1u);
    Send(TASKIDX_VSPC, TASKIDX_VCODEC, 0x6003u, 0u, kDecNo, 0u);
    CodecBarrier(TASKIDX_VCODEC);
    CodecBarrier(TASKIDX_VDECSTM);
    EXPECT_GE(JBXV_CodecGetDecIdxByDecNo(static_cast<int>(kDecNo)), static_cast<uint32_t>(JBXV_DEC_NUM));
    JBXV_StmDec_Initial(kDecNo);
    JBXV_Dec_Initial(kDecNo);
}

// The client stops and deletes the stream; the deletion comes through the capture graph, which
// passes it on to main control. Main control takes both switch channels away and deletes the
// encoder on VSPC, which hands the deletion on to VCODEC: the plug-in's encoder goes.
void ClientEncRoadTest::ClientDeletesTheStream()
{
    InboxOf(TASKIDX_SWHV).Clear();
    const std::vector<Got> stop = VspcGetsFor(VYRA_VIDEO_MSG_ENC_STOP, 0x601cu);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].msg.usSubMsgID, port_);
    EXPECT_EQ(stop[0].msg.ulParam1, 0u) << "the start flag cleared";
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_ENC_DELETE, stm_).result, 0u);
    TestTaskBarrier(TASKIDX_VIO);
    const std::vector<Got> delReq = OfId(TASKIDX_VIO, 0x402eu);
    ASSERT_EQ(delReq.size(), 1u);
    EXPECT_EQ(delReq[0].msg.ulParam1, stm_);
    Send(TASKIDX_VIO, TASKIDX_VCTL, 0x2023u, 0u, delReq[0].msg.ulParam1, 0u);
    VctlBarrier();
    TestTaskBarrier(TASKIDX_SWHV);
    TestTaskBarrier(TASKIDX_VSPC);
    const std::vector<Got> dels = OfId(TASKIDX_SWHV, SWITCH_MSG_DEL_VIDEO_CHAN);
    ASSERT_EQ(dels.size(), 2u);
    for (const Got &g : dels) {
        EXPECT_EQ(g.msg.usSubMsgID, stm_);
        EXPECT_EQ((g.msg.ulParam1 >> 8) & 0xFFu, 1u) << "the send direction";
    }
    EXPECT_NE(dels[0].msg.ulParam1 & 0xFFu, dels[1].msg.ulParam1 & 0xFFu) << "the local and the remote channel";
    const std::vector<Got> vspcDel = OfId(TASKIDX_VSPC, MSG_APP_STMPROC_M3_DELETE_ENC);
    ASSERT_EQ(vspcDel.size(), 1u);
    EXPECT_EQ(WordAt(vspcDel[0].data, 0), port_);
    PassOn(TASKIDX_VCODEC, MSG_APP_STMPROC_M3_DELETE_ENC, static_cast<uint16_t>(port_), vspcDel[0].data);
    CodecBarrier(TASKIDX_VCODEC);
    const JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(port_);
    EXPECT_EQ(rec->created, 0u);
    EXPECT_EQ(rec->ready, 0u);
    EXPECT_EQ(rec->encParams.encHandle, nullptr);
}

TEST_F(ClientEncRoadTest, ClientStreamIsEncodedForTheSendTaskAndDecodesToTheClientsStatus)
{
    const ShareQueue queue;
    ASSERT_NO_FATAL_FAILURE(ClientStartsTheStream(queue.id()));
    ASSERT_NO_FATAL_FAILURE(CaptureConnects(queue.id()));
    ASSERT_NO_FATAL_FAILURE(EncoderStarts());
    ASSERT_NO_FATAL_FAILURE(PicturesAreEncoded());
    ASSERT_NO_FATAL_FAILURE(FramesReachTheSendTask());
    ASSERT_NO_FATAL_FAILURE(FarEndDecodesToTheClientsStatus());
    ASSERT_NO_FATAL_FAILURE(ClientDeletesTheStream());
}

// The wallpaper parameter goes to each slave CPU's VSPC as a copy and the original on to VRMS;
// VRMS is not on this bus, so the send fails and the original comes back to its pool.
TEST_F(ClientEncRoadTest, WallpaperParameterForAnAbsentVrmsComesBackToThePool)
{
    JbxvMcSeamDecSideCalls().slaveCpus = [](uint32_t *list, uint32_t capacity) -> uint32_t {
        if (capacity == 0u) {
            return 0u;
        }
        list[0] = JBXV_GetLocalCpuId();
        return 1u;
    };
    Bytes param(kJbxvWallpaperParamLen);
    for (size_t i = 0; i < param.size(); ++i) {
        param[i] = static_cast<uint8_t>(i * 5u + 1u);
    }
    const uint32_t outBefore = Outstanding(JBXV_BUFFER_QMSG);
    void *b = TakeBuffer(JBXV_BUFFER_QMSG, param);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_COMMON, TASKIDX_VCTL, 0x2029u, 0u, reinterpret_cast<uintptr_t>(b), kJbxvWallpaperParamLen,
         JBXV_BUFFER_QMSG);
    VctlBarrier();
    JbxvMcSeamDecSideCalls().slaveCpus = nullptr;
    TestTaskBarrier(TASKIDX_VSPC);
    const std::vector<Got> copies = OfId(TASKIDX_VSPC, 0x600Du);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].data, param);
    EXPECT_NE(copies[0].msg.ulParam1, reinterpret_cast<uintptr_t>(b));
    EXPECT_TRUE(Lines().Contains("Send VID_SUB_SET_WALLPAPER_PATH TO TASKIDX_VRMS failed!"));
    // The copy VSPC was given and the original both back in the pool.
    EXPECT_EQ(Outstanding(JBXV_BUFFER_QMSG), outBefore);
}

}  // namespace
}  // namespace client_enc_road_test
