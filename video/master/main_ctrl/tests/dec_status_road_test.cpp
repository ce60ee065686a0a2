// A received H.264 stream to the client's decode status: frames made by ffmpeg (libx264) go to
// the booted VDECSTM, the libavcodec test plug-in decodes them, the codec task's format report
// reaches the test task in VSPC's place, which hands it on to main control's handler (the test
// thread in VCTL's place), and the client task receives the decode-status notification.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec_dec_test_support.h"
#include "conf_internal.h"
#include "dec_stream_support.h"
#include "main_ctrl_dec_side.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_msg.h"
#include "vyra_video_notify.h"

namespace codec_task_test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDecNo = 16u;
constexpr char kClient[] = "DECROAD";

// One picture's NAL units of an Annex B H.264 stream with access-unit delimiters: a new picture
// at each delimiter, the parameter sets' lengths (with their start codes) kept for the frame head.
struct RoadPicture {
    Bytes bytes;
    uint16_t sps = 0u;
    uint16_t pps = 0u;
};

std::vector<RoadPicture> SplitAtDelimiters(const Bytes &d)
{
    // Start codes of three or four bytes; a unit runs from its start code to the next one.
    std::vector<size_t> nal;
    std::vector<size_t> head;
    for (size_t i = 0; i + 3 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            const bool four = i > 0 && d[i - 1] == 0;
            nal.push_back(four ? i - 1 : i);
            head.push_back(i + 3);
            i += 2;
        }
    }
    std::vector<RoadPicture> out;
    for (size_t k = 0; k < nal.size(); ++k) {
        const size_t end = k + 1 < nal.size() ? nal[k + 1] : d.size();
        const uint32_t type = d[head[k]] & 0x1Fu;
        if (type == 9u) {
            out.emplace_back();
            continue; // the delimiter itself stays out of the frame
        }
        if (out.empty()) {
            continue;
        }
        RoadPicture &p = out.back();
        const auto len = static_cast<uint16_t>(end - nal[k]);
        p.sps = type == 7u ? len : p.sps;
        p.pps = type == 8u ? len : p.pps;
        p.bytes.insert(p.bytes.end(), d.begin() + static_cast<long>(nal[k]), d.begin() + static_cast<long>(end));
    }
    return out;
}

std::vector<RoadPicture> Clip()
{
    vyra::test::TempDir dir;
    const std::string file = dir.path() + "/road.h264";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=640x360:rate=30 "
                            "-frames:v 12 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -tune zerolatency -bf 0 "
                            "-g 6 -x264-params repeat-headers=1 -bsf:v h264_metadata=aud=insert -f h264 " +
                            file;
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << cmd;
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return SplitAtDelimiters(data);
}

// The notifications the client task received.
std::mutex g_lock;
std::condition_variable g_cond;
std::vector<std::pair<uint32_t, Bytes>> g_notices;

int ClientHandler(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen < VYRA_VIDEO_MSG_HEAD_LEN) {
        return 0;
    }
    VyraVideoNorthMsgHeader h;
    std::memcpy(&h, msg->data, sizeof h);
    const auto *p = static_cast<const uint8_t *>(msg->data);
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_notices.emplace_back(h.msgId, Bytes(p + VYRA_VIDEO_MSG_HEAD_LEN, p + msg->dataLen));
    }
    g_cond.notify_all();
    return 0;
}

std::vector<std::pair<uint32_t, Bytes>> WaitNotices(size_t n)
{
    std::unique_lock<std::mutex> g(g_lock);
    (void)g_cond.wait_for(g, std::chrono::seconds(20), [&] { return g_notices.size() >= n; });
    return g_notices;
}

std::vector<uint32_t> g_feedback;
void Feedback(uintptr_t, uintptr_t, uint32_t msgId, void *)
{
    g_feedback.push_back(msgId);
}

class DecStatusRoadTest : public DecCtrlTest {};

TEST_F(DecStatusRoadTest, DecodedStreamReachesTheClientAsItsDecodeStatus)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_notices.clear();
    }
    g_feedback.clear();
    const std::vector<RoadPicture> clip = Clip();
    ASSERT_GE(clip.size(), 12u);
    ASSERT_NE(clip[0].sps, 0u);
    const std::string lib = CopyPlugin("avcodec", "dec_avcodec_road.so");
    InstallLoader("<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><dec><lib codecType=\"1\">" + lib +
                  "</lib></dec></cpu></codecLibs>\n");
    // Kept mapped to the end of the program: libavcodec's own allocations stay reachable.
    void *h = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // The conference's record of the decoder stream main control reports for.
    JBXV_InitMcSemaphore();
    JBXV_StmInit();
    (void)video_master_test::OpenDecoderStream(kDecNo, Feedback);
    // The client.
    char proc[OS_MSG_NAME_LEN] = {};
    ASSERT_EQ(OsMsgGetProcName(proc, sizeof proc), OS_MSG_OK);
    vyra::test::BusTask client(kClient, OS_PROC_TASK_DEPTH, ClientHandler);
    ASSERT_EQ(client.RegResult(), OS_MSG_OK);
    JbxvMcSeamSetNorthRegister(proc, kClient);

    JbxvDecProcCfg cfg = DecCfg(kDecNo, 2u);
    cfg.udwDecImgWidth = 640u;
    cfg.udwDecImgHeight = 360u;
    CreateDec(cfg);
    (void)UpToMarker(TASKIDX_VSPC);
    uint32_t frameNo = 0u;
    for (const RoadPicture &p : clip) {
        SetNow(Now() + 1000u);
        FrameHead head{kDecNo};
        head.frameNo = ++frameNo;
        head.frameId = 1000u + frameNo;
        head.frameSeq = frameNo;
        head.spsLen = p.sps;
        head.ppsLen = p.pps;
        SendFrame(head, p.bytes);
    }
    // The format report VSPC received goes on to main control.
    std::vector<Got> reports;
    for (const Got &g : UpToMarker(TASKIDX_VSPC)) {
        if (g.msg.usMsgID == VID_SUB_REPORT_DEC_FORMAT && g.msg.usSubMsgID == 1u) {
            reports.push_back(g);
        }
    }
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].data.size(), kJbxvDecFmtReportLen);
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kJbxvDecFmtReportLen, __func__, __LINE__);
    ASSERT_NE(buf, nullptr);
    std::memcpy(buf, reports[0].data.data(), kJbxvDecFmtReportLen);
    JBXV_S_MESSAGE view{};
    view.ulSenderTaskIndex = TASKIDX_VSPC;
    view.usMsgID = VID_SUB_REPORT_DEC_FORMAT;
    view.usSubMsgID = 1u;
    view.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    view.ulParam2 = kJbxvDecFmtReportLen;
    JBXV_McDealDecReportFmtMsg(&view);

    const std::vector<std::pair<uint32_t, Bytes>> got = WaitNotices(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, static_cast<uint32_t>(VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY));
    ASSERT_EQ(got[0].second.size(), sizeof(VideoDecodeStatusNotify));
    VideoDecodeStatusNotify st;
    std::memcpy(&st, got[0].second.data(), sizeof st);
    EXPECT_EQ(st.streamNo, kDecNo);
    EXPECT_EQ(st.width, 640u);
    EXPECT_EQ(st.height, 360u);
    EXPECT_EQ(g_feedback, (std::vector<uint32_t>{711u}));

    JbxvMcSeamSetNorthRegister("", "");
    client.Stop();
    DeleteDec(kDecNo);
    JBXV_StmDec_Initial(kDecNo);
    JBXV_Dec_Initial(kDecNo);
    if (h != nullptr) {
        (void)dlclose(h);
    }
}

}  // namespace
}  // namespace codec_task_test
