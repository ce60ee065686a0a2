// Frame assembly of a 1080p I-frame on a decoder channel of VSPR: a 200 000-byte IDR slice in
// 1200-byte FU-A fragments through the channel's depacketiser and frame assembly (start code,
// fragments appended, the 40-byte header, the frame sent to a VDECSTM task on the real bus,
// which gives it back), against a memcpy of the same payload bytes into one 1.5 MB buffer, in
// the same run. The fragments are put into receive buffers outside the timing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "buffer_queue_internal.h"
#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"

namespace {

constexpr uint32_t kFrameBytes = 200000u; // the IDR slice's NAL unit
constexpr uint32_t kPacket = 1200u;
constexpr uint32_t kFuPayload = kPacket - 12u - 2u;
constexpr uint32_t kDecNo = 3u;
constexpr uint32_t kFrameBuf = 1536000u;

StmProcRecvChn *g_chn = nullptr;
std::vector<std::vector<uint8_t>> g_fragments; // headers filled per frame
std::atomic<uint64_t> g_frames{0u};
uint16_t g_seq = 0;
uint32_t g_ts = 0;

int VdecstmHandler(TagMsgBlock *m)
{
    JBXV_S_MESSAGE msg{};
    if (ParseSimpleMsg(m, &msg) == 0 && msg.ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg.ulParam1), kFrameBuf, JBXV_BUFFER_QIDE, __func__,
                                         __LINE__);
    }
    g_frames.fetch_add(1u, std::memory_order_release);
    return 0;
}

int NoOp(TagMsgBlock *)
{
    return 0;
}

// The FU-A fragments of one IDR slice (first_mb_in_slice 0), no zero byte in the data.
void MakeFragments()
{
    std::vector<uint8_t> nal(kFrameBytes);
    nal[0] = 0x65;
    nal[1] = 0x88;
    for (size_t i = 2; i < nal.size(); ++i) {
        nal[i] = static_cast<uint8_t>(1u + (i * 131u) % 255u);
    }
    for (size_t at = 1; at < nal.size(); at += kFuPayload) {
        const size_t n = std::min<size_t>(kFuPayload, nal.size() - at);
        std::vector<uint8_t> p(12u + 2u + n);
        p[0] = 0x80;
        p[1] = 96;
        p[12] = static_cast<uint8_t>((nal[0] & 0xE0u) | 28u);
        p[13] = static_cast<uint8_t>((at == 1 ? 0x80u : 0u) | (at + n == nal.size() ? 0x40u : 0u) | (nal[0] & 0x1Fu));
        std::memcpy(p.data() + 14, nal.data() + at, n);
        g_fragments.push_back(std::move(p));
    }
    g_fragments.back()[1] |= 0x80u;
}

// The frame's fragments in receive buffers, numbered on from the last frame.
bool TakeFrame(std::vector<uint8_t *> &out)
{
    out.clear();
    g_ts += 3000u;
    for (const std::vector<uint8_t> &f : g_fragments) {
        auto *b = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSDE, 2048u, __func__, __LINE__));
        if (b == nullptr) {
            return false;
        }
        std::memcpy(b, f.data(), f.size());
        b[2] = static_cast<uint8_t>(g_seq >> 8);
        b[3] = static_cast<uint8_t>(g_seq);
        ++g_seq;
        b[4] = static_cast<uint8_t>(g_ts >> 24);
        b[5] = static_cast<uint8_t>(g_ts >> 16);
        b[6] = static_cast<uint8_t>(g_ts >> 8);
        b[7] = static_cast<uint8_t>(g_ts);
        out.push_back(b);
    }
    return true;
}

void WaitFrames(uint64_t n)
{
    while (g_frames.load(std::memory_order_acquire) < n) {
        std::this_thread::yield();
    }
}

void BM_AssembleIFrame(benchmark::State &state)
{
    std::vector<uint8_t *> packets;
    uint64_t sent = g_frames.load();
    for (auto _ : state) {
        state.PauseTiming();
        WaitFrames(sent); // the frame buffer is back
        if (!TakeFrame(packets)) {
            state.SkipWithError("no receive buffer");
            break;
        }
        state.ResumeTiming();
        for (size_t i = 0; i < packets.size(); ++i) {
            const auto len = static_cast<uint32_t>(g_fragments[i].size());
            if (g_rfc3984IntfcFxns.Rfc3984Process(g_chn->pRfc3984Handle, packets[i], len, 0u, 0u, 0u) != 0) {
                state.SkipWithError("depacketiser refused a fragment");
                return;
            }
        }
        ++sent;
    }
    WaitFrames(sent);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_AssembleIFrame)->UseRealTime();

void BM_MemcpyIntoFrameBuffer(benchmark::State &state)
{
    std::vector<uint8_t> frame(kFrameBuf);
    for (auto _ : state) {
        size_t at = 44u;
        for (const std::vector<uint8_t> &f : g_fragments) {
            std::memcpy(frame.data() + at, f.data() + 14, f.size() - 14u);
            at += f.size() - 14u;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_MemcpyIntoFrameBuffer)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    tinyxml2::XMLDocument doc;
    const char *xml = "<video_memmory_queue terminal=\"0\"><platform chip=\"0\">"
                      "<item name=\"QSDE\"><needInit>1</needInit><heapId>2</heapId><count>512</count><size>2048</size>"
                      "<isMsc>0</isMsc></item>"
                      "<item name=\"QIDE\"><needInit>1</needInit><heapId>5</heapId><count>2</count><size>1536000</size>"
                      "<isMsc>0</isMsc></item></platform></video_memmory_queue>";
    if (doc.Parse(xml) != tinyxml2::XML_SUCCESS || ParseMemQueueDoc(doc) != 0 || JBXV_CreateQueue() != 0) {
        std::fprintf(stderr, "the buffers could not be made\n");
        return 1;
    }
    // The depacketiser bounds a packet by the frame buffers' size.
    JBXV_GetQueueTblPtr()[JBXV_BUFFER_QIEE].BufSize = kFrameBuf;
    if (OsMsgInit(VYRA_VIDEO_PROC_NAME) != OS_MSG_OK || OsMsgInit(OS_SYSCTRL_NAME) != OS_MSG_OK) {
        std::fprintf(stderr, "no bus\n");
        return 1;
    }
    auto sysctrl = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, NoOp);
    auto vdecstm = std::make_unique<vyra::test::BusTask>("VDECSTM", 10240u, VdecstmHandler);

    // A decoder channel as VSPC makes it: H.264, frames ending on the marker (stream type 2).
    JbxvStmProcInitChnTables();
    int32_t idx = -1;
    g_chn = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
    if (g_chn == nullptr) {
        std::fprintf(stderr, "no decoder channel\n");
        return 1;
    }
    g_chn->stChnPublic.udwChnID = static_cast<uint32_t>(idx) + JBXV_STMPROC_RECV_CHN_BASE;
    g_chn->stChnPublic.udwChnCdcNo = kDecNo;
    g_chn->stChnPublic.udwChnType = JBXV_STMPROC_CHN_RECV;
    g_chn->stChnPublic.udwChnIsActive = 1u;
    g_chn->stChnPublic.udwChnIsOk = 1u;
    g_chn->bKeyFrameRecvd = 1u;
    g_chn->profileIdc = 100u;
    uint32_t *cfg = g_chn->stDecConfig;
    cfg[kDecCfgDecNo] = kDecNo;
    cfg[kDecCfgStmType] = 2u;
    cfg[kDecCfgProto] = 2u;
    cfg[kDecCfgOutputMode] = 2u;
    cfg[kDecCfgSendTaskId] = TASKIDX_VSPC;
    Rfc3984ChnParam p{};
    p.udwChn = g_chn->stChnPublic.udwChnID;
    p.udwDecNo = kDecNo;
    p.udwChnSwitch = 1u;
    p.eChnType = RFC3984_CHN_UNPACK;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = 2u;
    g_chn->pRfc3984Handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (g_chn->pRfc3984Handle == nullptr ||
        g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(g_chn->pRfc3984Handle, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf,
                                                RFC3984SendFullRTPBuf) != 0) {
        std::fprintf(stderr, "no depacketiser\n");
        return 1;
    }
    MakeFragments();

    // Both runs move the same bytes per iteration: the ratio of their times per frame.
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_AssembleIFrame/real_time", "BM_MemcpyIntoFrameBuffer/real_time",
                        "depacketiser + frame assembly of a 1080p I-frame / memcpy into one 1.5 MB buffer");
    (void)Rfc3984FreeHandle(g_chn->pRfc3984Handle);
    vdecstm.reset();
    sysctrl.reset();
    (void)OsMsgUninit();
    return 0;
}
