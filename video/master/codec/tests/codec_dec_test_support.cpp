#include "codec_dec_test_support.h"

#include <atomic>
#include <cstring>

#include "osvideo_seam.h"
#include "vyra_video_buffer.h"

namespace codec_task_test {

namespace {

std::atomic<uint32_t> g_decNow{100000u};
std::mutex g_decLock;
std::vector<SinkCall> g_sink;
std::set<uint32_t> g_created;

uint32_t DecClock()
{
    return g_decNow.load();
}

int NullSink(uint32_t port, uint32_t value, void *picture)
{
    const auto *img = static_cast<const tagOS_S_VIDEO_CODEC_IMG_INFO *>(picture);
    std::lock_guard<std::mutex> g(g_decLock);
    g_sink.push_back({port, value, img->codecType, img->frameRate, img->inPort, img->imgNo, picture});
    return 0;
}

void SetQuiet(int quiet)
{
    for (uint32_t slot : {kSlotH264, kSlotH265}) {
        auto fn = PluginFn<void (*)(int)>(false, slot, "VcodecTestQuietDecode");
        if (fn != nullptr) {
            fn(quiet);
        }
    }
}

}  // namespace

std::vector<SinkCall> SinkCalls()
{
    std::lock_guard<std::mutex> g(g_decLock);
    return g_sink;
}

JbxvDecProcCfg DecCfg(uint32_t decNo, uint32_t proto)
{
    JbxvDecProcCfg c;
    std::memset(&c, 0, sizeof c);
    c.udwDecNo = decNo;
    c.udwDecProto = proto;
    c.codecType = proto == 3u ? kNorthH265 : kNorthH264;
    c.udwDecImgWidth = 1280u;
    c.udwDecImgHeight = 720u;
    c.frameRate = 30u;
    c.udwSecCap = 1u;
    c.OutputMode = 2u;
    c.osDecPort = kOsPort;
    c.outputValue = kOutValue;
    c.stateWord8 = 0x60u;
    c.stateWord28 = 0x76u;
    return c;
}

void SendCfg(uint16_t msgId, const JbxvDecProcCfg &cfg)
{
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof cfg, __func__, __LINE__);
    ASSERT_NE(buf, nullptr);
    std::memcpy(buf, &cfg, sizeof cfg);
    SendAndWait(TASKIDX_VCODEC, msgId, 0u, reinterpret_cast<uintptr_t>(buf), sizeof cfg);
}

void CreateDec(const JbxvDecProcCfg &cfg)
{
    {
        std::lock_guard<std::mutex> g(g_decLock);
        g_created.insert(cfg.udwDecNo);
    }
    SendCfg(0x6001u, cfg);
}

void DeleteDec(uint32_t decNo)
{
    SendAndWait(TASKIDX_VCODEC, 0x6003u, 0u, decNo);
}

JBXV_S_MESSAGE FrameMsg(const FrameHead &head, const std::vector<uint8_t> &frame)
{
    uint32_t len = JBXV_DEC_FRAME_HEAD_LEN + static_cast<uint32_t>(frame.size());
    auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIDE, len, __func__, __LINE__));
    EXPECT_NE(buf, nullptr);
    JbxvDecFrameHead h;
    std::memset(&h, 0, sizeof h);
    h.decNo = head.decNo;
    h.frameId = head.frameId;
    h.tsDiff = head.tsDiff;
    h.frameNo = head.frameNo;
    h.spsLen = head.spsLen;
    h.ppsLen = head.ppsLen;
    h.vpsLen = head.vpsLen;
    h.frameSeq = head.frameSeq;
    if (buf != nullptr) {
        std::memcpy(buf, &h, sizeof h);
        if (!frame.empty()) {
            std::memcpy(buf + sizeof h, frame.data(), frame.size());
        }
    }
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    m.usMsgID = MSG_APP_STMPROC_DEC_PACKET;
    m.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    m.ulParam2 = len;
    return m;
}

void SendFrame(const FrameHead &head, const std::vector<uint8_t> &frame)
{
    JBXV_S_MESSAGE m = FrameMsg(head, frame);
    SendAndWait(TASKIDX_VDECSTM, m.usMsgID, 0u, m.ulParam1, m.ulParam2);
}

int DecCalls(uint32_t slot, int kind)
{
    return PluginCalls(false, slot, kind);
}

void SetNow(uint32_t ms)
{
    g_decNow.store(ms);
}

uint32_t Now()
{
    return g_decNow.load();
}

void DecCtrlTest::SetUp()
{
    CodecTaskTest::SetUp();
    SetNow(100000u);
    JbxvCodecSeamSetClock(DecClock);
    {
        std::lock_guard<std::mutex> g(g_decLock);
        g_sink.clear();
        g_created.clear();
    }
    // Records other tests of the program marked active by hand hold no plug-in decoder.
    for (uint32_t i = 0; i < JBXV_DEC_NUM; ++i) {
        if (JbxvAtomicLoad(JBXV_CodecGetDecMgntByIdx(i)->bIsActive) != 0u) {
            JBXV_CodecDeInitDecInfo(i);
        }
    }
    VideoOsVideoSeamTable().decProcessBuffer = NullSink;
    JbxvCodecSeamResetDecMode();
    JbxvCodecSeamResetDecSide();
    SetQuiet(1);
}

void DecCtrlTest::TearDown()
{
    std::set<uint32_t> created;
    {
        std::lock_guard<std::mutex> g(g_decLock);
        created.swap(g_created);
    }
    for (uint32_t decNo : created) {
        if (JBXV_CodecGetDecIdxByDecNo(static_cast<int>(decNo)) < JBXV_DEC_NUM) {
            DeleteDec(decNo);
        }
        JBXV_CodecDeInitDecInfo(decNo);
    }
    for (uint32_t slot : {kSlotH264, kSlotH265}) {
        for (int kind : {kCreDec, kDelDec, kUpdateDec, kDecStream}) {
            PluginSetResult(false, slot, kind, 0);
        }
    }
    SetQuiet(0);
    // Reports still on their way are taken (and their buffers given back) before the counts.
    for (uint32_t idx : {static_cast<uint32_t>(TASKIDX_VCTL), static_cast<uint32_t>(TASKIDX_VSPC),
                         static_cast<uint32_t>(TASKIDX_VSPR)}) {
        (void)UpToMarker(idx);
    }
    VideoOsVideoSeamTable().decProcessBuffer = nullptr;
    JbxvCodecSeamResetDecMode();
    JbxvCodecSeamResetDecSide();
    CodecTaskTest::TearDown();
}

}  // namespace codec_task_test
