// The encoder's whole send road on the real tasks, and the road back: the stream tasks VSPC, VSPS
// and VSPR and the codec tasks VCODEC, VENCIMG and VDECSTM booted in the program from a start
// list, with the libavcodec test plug-in as the encoder and decoder of the codec list; test tasks
// stand in for main control, the capture graph (VIO), VLCM, VRMS and the switch. Main control's
// create goes to VSPC, which makes the packer and forwards it to VCODEC; the capture graph starts
// the node and hands pictures to VENCIMG; the plug-in's access units reach VSPS as encoded
// frames, VSPS's packets reach VLCM with their trailer, and those packets, sent over loopback
// UDP, decode in ffmpeg to what the plug-in encoded. Handed back to VSPR as VRMS does, they are
// assembled into frames that VDECSTM's plug-in decoder turns into pictures again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_dec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_img_msg.h"
#include "jbxv_stmproc_internal.h"
#include "dec_stream_support.h"
#include "master_test_support.h"
#include "service_program_support.h"
#include "osvideo_seam.h"
#include "pcap_writer.h"
#include "rfc3984.h"
#include "road_support.h"
#include "rtp_peer_support.h"
#include "stmproc_records.h"
#include "task_inbox.h"
#include "video_codec_open_dynamic.h"
#include "timer_seam.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_command.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_timer.h"

namespace send_road_test {
namespace {

using namespace video_master_road;
using video_master_test::Lines;
using vyra::test::OutputLines;

// Enough pictures that ffmpeg finishes probing the H.264 stream before the packets run out.
constexpr int kFrames = 48;
constexpr uint32_t kW = 320u;
constexpr uint32_t kH = 240u;
constexpr uint32_t kEncNo = 0u;
constexpr uint32_t kImgNo = 40u;   // the capture graph's image number of the encoder
constexpr uint32_t kLinkId = 700u; // its node
constexpr uint32_t kSlice = 500u;  // small enough that every I-frame needs fragments
constexpr uint32_t kDecNo = 4u;

const TestTask kTestTasks[] = {
    {TASKIDX_VCTL, "VCTL", Handler<TASKIDX_VCTL>},       {TASKIDX_VIO, "VIO", Handler<TASKIDX_VIO>},
    {TASKIDX_VLKSCFG, "VLKSCFG", Handler<TASKIDX_VLKSCFG>}, {TASKIDX_VLCM, "VLCM", Handler<TASKIDX_VLCM>},
    {TASKIDX_VRMS, "VRMS", Handler<TASKIDX_VRMS>},       {TASKIDX_SWHV, "SWHV", Handler<TASKIDX_SWHV>},
    {TASKIDX_VMOUSE, "VMOUSE", Handler<TASKIDX_VMOUSE>},
};

std::unique_ptr<vyra::test::TempDir> g_root;
std::string g_plugin;
std::thread g_service;
bool g_booted = false;
std::vector<std::unique_ptr<vyra::test::BusTask>> g_tasks;
// The capture graph's frame releases, per frame.
std::mutex g_relLock;
std::map<const void *, int> g_releases;

int ReleaseFrame(uint32_t, void *frame)
{
    std::lock_guard<std::mutex> g(g_relLock);
    ++g_releases[frame];
    return 0;
}

// The render graph's side of decoded pictures: counted, their sizes kept.
std::mutex g_sinkLock;
std::vector<std::pair<uint32_t, uint32_t>> g_sunk;

int PictureSink(uint32_t, uint32_t, void *picture)
{
    const auto *img = static_cast<const tagOS_S_VIDEO_CODEC_IMG_INFO *>(picture);
    std::lock_guard<std::mutex> g(g_sinkLock);
    g_sunk.emplace_back(img->width, img->height);
    return 0;
}

void WriteConfig()
{
    using video_master_test::QueueItem;
    const std::string cfg = video_master_test::NewServiceConfig(
        g_root, SHIPPED_VIDEO_CONFIG_DIR, {"VSPC", "VSPS", "VSPR", "VCODEC", "VENCIMG", "VDECSTM"},
        QueueItem("QMSG", JBXV_BUFFER_QMSG, 256u, 2048u) + QueueItem("QSDE", JBXV_BUFFER_QSDE, 512u, 2048u) +
            QueueItem("QSEE", JBXV_BUFFER_QSEE, 1024u, 2048u) + QueueItem("QIDE", JBXV_BUFFER_QIDE, 4u, 1536000u) +
            QueueItem("QIEE", JBXV_BUFFER_QIEE, 16u, 262144u) + QueueItem("QWEB", JBXV_BUFFER_QWEB, 2u, 345856u) +
            QueueItem("QIHEE", JBXV_BUFFER_QIHEE, 64u, 256u));
    // The libavcodec plug-in encodes and decodes for the software H.264 and H.265 slots.
    g_plugin = video_master_test::UseAvcodecTestPlugin(*g_root, cfg + "/" VYRA_VIDEO_CODEC_LIB_XML,
                                                       CODEC_TEST_PLUGIN_DIR, {1u, 3u}, {1u, 3u});
    ASSERT_NO_FATAL_FAILURE(video_master_test::UseConfigRoot(g_root->path()));
}

template <typename F>
F PluginFn(const char *name)
{
    return reinterpret_cast<F>(video_master_test::LoadedSymbol(g_plugin, name));
}

bool IsMarker(const Got &g, uint32_t tag)
{
    uint32_t word = 0u;
    if (g.msg.usMsgID != 0x6021u || g.data.size() != 8u) {
        return false;
    }
    std::memcpy(&word, g.data.data() + 4, sizeof word);
    return word == tag;
}

// VSPS has handled everything sent to it before, and VLCM what VSPS passed on: a packet VSPS
// forwards unchanged to VLCM goes through behind them.
void VspsBarrier()
{
    const uint32_t tag = 0xB0000000u | BarrierId();
    Bytes marker(8u, 0u);
    std::memcpy(marker.data() + 4, &tag, sizeof tag);
    void *b = TakeBuffer(JBXV_BUFFER_QSEE, marker);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6021u, 0u, reinterpret_cast<uintptr_t>(b), 8u, JBXV_BUFFER_QSEE);
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            for (const Got &g : InboxOf(TASKIDX_VLCM).Items()) {
                if (IsMarker(g, tag)) {
                    return true;
                }
            }
            return false;
        },
        60000));
}

void Boot()
{
    WriteConfig();
    ASSERT_NO_FATAL_FAILURE(StartServiceProgram(g_tasks, kTestTasks));
    // What main control's start-up does before the tasks run.
    JBXV_InitMcSemaphore();
    JbxvInitStm();
    JBXV_StmInit();
    JBXV_InitMsgQue();
    JbxvSetMsgQueInitOk();
    vyra_timer::ManagerSetManualTickForTest(true);
    VideoOsVideoSeamTable().encReleaseBuffer = ReleaseFrame;
    VideoOsVideoSeamTable().decProcessBuffer = PictureSink;
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    // VCODEC reports its capabilities once its plug-ins are loaded.
    ASSERT_TRUE(WaitForMessage(TASKIDX_VCTL, VIDEO_CODEC_MAIN_CAPABILITY));
    ASSERT_EQ(JBXV_GetCodecTaskInitFlag(), 1u);
    VspcBarrier();
    CodecBarrier(TASKIDX_VCODEC);
    CodecBarrier(TASKIDX_VENCIMG);
    VspsBarrier();
    // The plug-in stays mapped to the end of the program, the libraries it brought in with it.
    ASSERT_NE(dlopen(g_plugin.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    ASSERT_NE(PluginFn<long (*)(uint8_t *, long)>("VcavTestEncoded"), nullptr);
    g_booted = true;
}

const bool g_ends = video_master_test::AtProgramEnd(g_booted, [] {
    (void)JBXV_CodecDeleteTimer();
    (void)JBXVStmProcCtrlDeleteTimer();
    video_master_test::EndService(g_service);
    video_master_test::StopCapture();
    g_tasks.clear();
    (void)OsMsgUninit();
    JbxvStmProcFreeMsgRecord();
    VideoOsVideoSeamTable().encReleaseBuffer = nullptr;
    VideoOsVideoSeamTable().decProcessBuffer = nullptr;
});

// Main control's encoder configuration: the stream-processing fields and, in the words VSPC
// passes on untouched, the codec's (north codec type, image number, graph node, handle).
StmProcEncConfig EncConfig(bool h265)
{
    StmProcEncConfig c{};
    c.udwEncNo = kEncNo;
    c.udwStmNo = 96u;
    c.udwViFramRate = 30u;
    c.udwEncProto = h265 ? STMPROC_PROTO_H265 : STMPROC_PROTO_H264;
    c.udwEncFormat = 17u;
    c.udwEncFrmRate = 30u;
    c.udwOSFrameRate = 30u;
    c.udwEncBitRate = 1000000u;
    c.EncOrigBitRate = 1000000u;
    c.udwRefFrameNum = 1u;
    c.udwImgWidth = kW;
    c.udwImgHeight = kH;
    c.stEncCap.udwH264EncPT = 96u;
    c.stEncCap.udwH264EncProfile = 100u;
    c.udwIFrameInterval = 2000u;
    c.udwRTPPacketMode = h265 ? JBXV_RFC_MODE_H265_FU : JBXV_RFC_MODE_FUA_SINGLE;
    c.udwMaxSliceSize = kSlice;
    c.udwEffectiveW = kW;
    c.udwEffectiveH = kH;
    c.udwEncCpuId = JBXV_GetLocalCpuId();
    auto *w = reinterpret_cast<uint32_t *>(&c);
    w[kCfgCodecType] = h265 ? 4u : 0u; // north types of the software slots 3 and 1
    w[kCfgImgType] = kImgNo;
    w[kCfgOsLinkId] = kLinkId;
    w[kCfgHandle] = 96u;
    return c;
}

// One picture of a moving pattern, planar 4:2:0.
Bytes Picture(int n)
{
    Bytes p(kW * kH * 3u / 2u);
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            const uint32_t v = x * 2u + y + static_cast<uint32_t>(n) * 5u;
            p[y * kW + x] = static_cast<uint8_t>(v ^ ((y & 0x10u) != 0u ? 0x30u : 0u));
        }
    }
    for (uint32_t i = kW * kH; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>(96u + static_cast<uint32_t>(n) * 2u + (i & 0x1Fu));
    }
    return p;
}

// The capture graph hands one picture to VENCIMG.
void HandPicture(tagVyraVideoCodecImgInfo &header, Bytes &picture)
{
    header.imageNo = kImgNo;
    header.videoFrame = picture.data();
    header.width = static_cast<uint16_t>(kW);
    header.height = static_cast<uint16_t>(kH);
    auto *rec = static_cast<JbxvImgMsgInfo *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIHEE, JBXV_IMG_MSG_LEN, "t", 1u));
    ASSERT_NE(rec, nullptr);
    std::memset(rec, 0, sizeof *rec);
    rec->imgNo = kImgNo;
    rec->outputType = 8u;
    rec->imgHeader = &header;
    rec->osNodeId = kLinkId;
    rec->routeTime = JbxvCodecNow();
    Send(TASKIDX_VIO, TASKIDX_VENCIMG, VIDEO_ENC_IMG, static_cast<uint16_t>(kImgNo), reinterpret_cast<uintptr_t>(rec),
         JBXV_IMG_MSG_LEN, JBXV_BUFFER_QIHEE);
}

std::vector<std::string> FrameMd5(const std::string &file, bool h265, int frames)
{
    return rtp_peer::LastFields(OutputLines(std::string("ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -f ") +
                                            (h265 ? "hevc" : "h264") + " -i " + file + " -frames:v " +
                                            std::to_string(frames) + " -f framemd5 - 2>/dev/null"));
}

class SendRoadTest : public ::testing::TestWithParam<bool> { // true: H.265
protected:
    static void SetUpTestSuite()
    {
        if (!g_booted) {
            Boot();
        }
    }
    void SetUp() override
    {
        ASSERT_TRUE(g_booted);
        if (!vyra::test::HaveCommand("ffmpeg")) {
            GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
        }
        video_master_test::CaptureLines();
        for (const TestTask &t : kTestTasks) {
            InboxOf(t.idx).Clear();
        }
        {
            std::lock_guard<std::mutex> g(g_relLock);
            g_releases.clear();
        }
        PluginFn<void (*)()>("VcavTestForgetEncoded")();
        {
            std::lock_guard<std::mutex> g(g_sinkLock);
            g_sunk.clear();
        }
        JbxvCodecSeamLinkMapClear();
        pools_.Take();
    }
    void TearDown() override
    {
        // Along the roads' direction: what one task still sends on, the next has handled.
        CodecBarrier(TASKIDX_VENCIMG);
        CodecBarrier(TASKIDX_VDECSTM);
        CodecBarrier(TASKIDX_VCODEC);
        VsprBarrier();
        VspcBarrier();
        VspsBarrier();
        for (const TestTask &t : kTestTasks) {
            TestTaskBarrier(t.idx);
        }
        pools_.ExpectSame();
        JbxvCodecSeamLinkMapClear();
    }
    PoolCounts pools_;
};

TEST_P(SendRoadTest, EncodedPicturesDecodeFromTheUdpPacketsAndBackInTheDecoderTask)
{
    const bool h265 = GetParam();
    vyra::test::TempDir dir("sendroad");

    // Main control's create: VSPC makes the packer and forwards the configuration to VCODEC,
    // which waits for the capture graph's node; the node's start makes the plug-in's encoder.
    SendRecord(MSG_APP_STMPROC_M3_CREATE_ENC, EncConfig(h265));
    VspcBarrier();
    CodecBarrier(TASKIDX_VCODEC);
    ASSERT_NE(JBXVStmProcGetOneSendChnMgnt(kEncNo), nullptr);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(kEncNo);
    ASSERT_EQ(rec->ready, 1u);
    EXPECT_EQ(rec->created, 0u);
    EXPECT_EQ(rec->config[kCfgWidth], kW);
    EXPECT_EQ(rec->codecType, h265 ? VYRA_VIDEO_CODEC_TYPE_H265_SW : VYRA_VIDEO_CODEC_TYPE_H264_SW);
    Send(TASKIDX_VIO, TASKIDX_VCODEC, VIDEO_OSLINK_NOTIFY_CREATE_ENC, static_cast<uint16_t>(kImgNo), kLinkId, 8u);
    CodecBarrier(TASKIDX_VCODEC);
    ASSERT_EQ(rec->created, 1u);
    ASSERT_NE(rec->encParams.encHandle, nullptr);

    // The pictures, one at a time: each is taken, encoded, packed and handed to VLCM before
    // the next (the encoded-frame pool is small).
    auto encodedFrames = PluginFn<int (*)()>("VcavTestEncodedFrames");
    std::vector<Bytes> pictures;
    std::vector<tagVyraVideoCodecImgInfo> headers(kFrames);
    for (int n = 0; n < kFrames; ++n) {
        pictures.push_back(Picture(n));
    }
    for (int n = 0; n < kFrames; ++n) {
        std::memset(&headers[n], 0, sizeof headers[n]);
        HandPicture(headers[n], pictures[n]);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return encodedFrames() >= n + 1; }, 60000)) << "picture " << n;
        CodecBarrier(TASKIDX_VENCIMG);
        VspsBarrier();
    }
    ASSERT_EQ(encodedFrames(), kFrames);
    {
        // Every picture went back to the capture graph once.
        std::lock_guard<std::mutex> g(g_relLock);
        for (const tagVyraVideoCodecImgInfo &h : headers) {
            EXPECT_EQ(g_releases[&h], 1);
        }
    }

    // The packets at VLCM: the packet and its 16-byte trailer {encoder, 0, all ones, frame
    // sequence}, the frame sequence also in bytes 8..11; numbered without a gap; the marker on
    // the last packet of each frame.
    std::vector<Bytes> packets;
    std::set<uint32_t> frameSeqs;
    uint32_t lastSeq = 0u;
    for (const Got &g : InboxOf(TASKIDX_VLCM).Items()) {
        if (g.msg.usMsgID != 0x6021u || g.data.size() == 8u) {
            continue; // the barriers' markers
        }
        EXPECT_EQ(g.msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPS));
        EXPECT_EQ(g.bufType, static_cast<uint32_t>(JBXV_BUFFER_QSEE));
        ASSERT_GT(g.data.size(), 12u + 16u);
        const size_t len = g.data.size() - 16u;
        uint32_t trailer[4];
        std::memcpy(trailer, g.data.data() + len, sizeof trailer);
        EXPECT_EQ(trailer[0], kEncNo);
        EXPECT_EQ(trailer[1], 0u);
        EXPECT_EQ(trailer[2], 0xFFFFFFFFu);
        uint32_t word = 0u;
        std::memcpy(&word, g.data.data() + 8, sizeof word);
        EXPECT_EQ(word, trailer[3]);
        EXPECT_LE(len, kSlice + 12u + 3u);
        EXPECT_EQ(g.data[0] >> 6, 2u);
        EXPECT_EQ(g.data[1] & 0x7Fu, 96u);
        const uint32_t seq = (static_cast<uint32_t>(g.data[2]) << 8) | g.data[3];
        if (!packets.empty()) {
            EXPECT_EQ(seq, (lastSeq + 1u) & 0xFFFFu) << packets.size();
        }
        lastSeq = seq;
        frameSeqs.insert(word);
        Bytes p(g.data.begin(), g.data.begin() + static_cast<long>(len));
        // The engine gives the stream its own SSRC on the wire.
        const uint32_t ssrc = htonl(0x5E11D0ADu);
        std::memcpy(p.data() + 8, &ssrc, sizeof ssrc);
        packets.push_back(std::move(p));
    }
    // The I-frames went as fragments, the small P-frames as single units.
    size_t fragments = 0;
    for (const Bytes &p : packets) {
        fragments += (h265 ? (p[12] >> 1) & 0x3Fu : p[12] & 0x1Fu) == (h265 ? 49u : 28u) ? 1u : 0u;
    }
    EXPECT_GT(fragments, 2u);
    EXPECT_LT(fragments, packets.size());
    // One frame sequence per picture, as the plug-in numbered them.
    ASSERT_EQ(frameSeqs.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(*frameSeqs.begin(), 1u);
    EXPECT_EQ(*frameSeqs.rbegin(), static_cast<uint32_t>(kFrames));
    size_t markers = 0;
    for (const Bytes &p : packets) {
        markers += (p[1] & 0x80u) != 0u ? 1u : 0u;
    }
    EXPECT_EQ(markers, static_cast<size_t>(kFrames));
    EXPECT_NE(packets.back()[1] & 0x80u, 0u);

    // What the plug-in encoded, decoded directly, against ffmpeg reading the packets from UDP
    // (the last frame ends only with the next one: one frame fewer is asked for).
    auto encoded = PluginFn<long (*)(uint8_t *, long)>("VcavTestEncoded");
    Bytes stream(static_cast<size_t>(encoded(nullptr, 0)));
    ASSERT_EQ(encoded(stream.data(), static_cast<long>(stream.size())), static_cast<long>(stream.size()));
    const std::string file = dir.path() + (h265 ? "/plugin.h265" : "/plugin.h264");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
    const std::vector<std::string> want = FrameMd5(file, h265, kFrames - 1);
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames - 1));
    const std::vector<std::string> got = rtp_peer::FfmpegOverUdp(
        dir, packets,
        std::string("a=rtpmap:96 ") + (h265 ? "H265" : "H264") + "/90000\r\n" +
            (h265 ? "" : "a=fmtp:96 packetization-mode=1\r\n"),
        96u, kFrames - 1);
    EXPECT_EQ(got, want);
    // And GStreamer from a capture of them: every frame, the last one too (the capture ends).
    if (vyra::test::HaveCommand("gst-launch-1.0")) {
        const std::vector<std::string> gstWant = rtp_peer::GstreamerOfFile(file, h265);
        ASSERT_EQ(gstWant.size(), static_cast<size_t>(kFrames));
        EXPECT_EQ(rtp_peer::GstreamerOfCapture(
                      rtp_peer::WritePcap(dir, packets, mptest::PcapWriter::kRawIp, "road.pcap", 5004u), h265),
                  gstWant);
    }

    // The road back: main control's decoder create goes through VSPC to VCODEC, whose plug-in
    // decoder the real VSPR and VDECSTM feed. Each packet reaches VSPR as VRMS hands it on, with
    // the trailer naming the decoder; VSPR's frames (ending on the marker) decode into pictures
    // of the encoder's size at the render graph.
    const JbxvDecProcCfg dec = video_master_test::DecCreateRecord(
        kDecNo, h265 ? 4u : 0u, h265 ? STMPROC_PROTO_H265 : STMPROC_PROTO_H264, kW, kH);
    SendRecord(MSG_APP_STMPROC_M3_CREATE_DEC, dec);
    VspcBarrier();
    CodecBarrier(TASKIDX_VCODEC);
    ASSERT_NE(JBXVStmProcGetOneRecvChnMgnt(kDecNo), nullptr);
    const uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(kDecNo));
    ASSERT_LT(decIdx, static_cast<uint32_t>(JBXV_DEC_NUM));
    auto decodedPictures = PluginFn<int (*)()>("VcavTestPictures");
    const int picturesBefore = decodedPictures();
    for (const Got &g : InboxOf(TASKIDX_VLCM).Items()) {
        if (g.msg.usMsgID != 0x6021u || g.data.size() == 8u) {
            continue;
        }
        Bytes back(g.data);
        const uint32_t decNo = kDecNo;
        std::memcpy(back.data() + back.size() - 16u, &decNo, sizeof decNo);
        void *b = TakeBuffer(JBXV_BUFFER_QSDE, back);
        ASSERT_NE(b, nullptr);
        Send(TASKIDX_VRMS, TASKIDX_VSPR, MSG_APP_STMPROC_RECV_RTP_STM, 0u, reinterpret_cast<uintptr_t>(b),
             static_cast<uint32_t>(back.size()), JBXV_BUFFER_QSDE);
        VsprBarrier();
        CodecBarrier(TASKIDX_VDECSTM);
    }
    const StmProcRecvChn *rc = JBXVStmProcGetOneRecvChnMgnt(kDecNo);
    EXPECT_EQ(rc->stRunInfo.udwChnLostPktNum, 0u);
    EXPECT_EQ(rc->udwDiscardNum, 0u);
    // Every frame but the last (it ends when the next one begins in the decoder) is a picture.
    const int decoded = decodedPictures() - picturesBefore;
    EXPECT_GE(decoded, kFrames - 2);
    EXPECT_LE(decoded, kFrames);
    {
        std::lock_guard<std::mutex> g(g_sinkLock);
        EXPECT_EQ(g_sunk.size(), static_cast<size_t>(decoded));
        for (const auto &size : g_sunk) {
            EXPECT_EQ(size, std::make_pair(kW, kH));
        }
    }
    StmProcDecParam ddel{};
    ddel.udwDecNo = kDecNo;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_DEC, ddel);
    VspcBarrier();
    CodecBarrier(TASKIDX_VCODEC);
    CodecBarrier(TASKIDX_VDECSTM);
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgnt(kDecNo), nullptr);
    EXPECT_GE(JBXV_CodecGetDecIdxByDecNo(static_cast<int>(kDecNo)), static_cast<uint32_t>(JBXV_DEC_NUM));

    // Main control's delete: VSPC frees the packer and tells VCODEC, whose plug-in encoder goes.
    StmProcEncParam del{};
    del.udwEncNo = kEncNo;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
    VspcBarrier();
    CodecBarrier(TASKIDX_VCODEC);
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgnt(kEncNo), nullptr);
    EXPECT_EQ(rec->created, 0u);
    EXPECT_EQ(rec->ready, 0u);
}

INSTANTIATE_TEST_SUITE_P(H264AndH265, SendRoadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "h265" : "h264"; });

}  // namespace
}  // namespace send_road_test
