// The receive road's per-packet steps against their baselines in the same run: VSPR's packet
// entry with the discard check on an in-order H.264 stream and the depacketiser behind it,
// against the depacketiser alone on the same packets; and the switch's removal of a header
// extension from a received packet, against a plain copy of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "swhv_internal.h"
#include "vyra_bench_ratio.h"
#include "vyra_video_buffer.h"

namespace {

constexpr uint32_t kPacket = 1200;
constexpr uint32_t kDecNo = 3u;

std::vector<uint8_t> g_packet;
void *g_alone = nullptr;
StmProcRecvChn *g_chn = nullptr;

int32_t GetBuf(uint32_t, uint8_t **buf, uint32_t *size)
{
    *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSDE, 2048u, __func__, __LINE__));
    *size = 2048u;
    return *buf != nullptr ? 0 : 1;
}
int32_t RtnBuf(uint32_t, uint8_t *buf, int32_t len)
{
    if (buf != nullptr) {
        (void)JBXVStmProcAdaptRtnBuf(buf, static_cast<uint32_t>(len), JBXV_BUFFER_QSDE);
    }
    return 0;
}
// The frame assembly's place: every packet the depacketiser passes on goes back.
int32_t SndBuf(uint32_t, uint8_t *buf, int32_t len, uint32_t)
{
    return RtnBuf(0u, buf, len);
}

void *Depacketiser()
{
    Rfc3984ChnParam p{};
    p.udwChn = 20u;
    p.udwDecNo = kDecNo;
    p.udwChnSwitch = 1u;
    p.eChnType = RFC3984_CHN_UNPACK;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = 2u;
    p.udwPackFrmRate = 30u;
    p.udwMaxPackSize = 1212u;
    p.udwPayload = 96u;
    p.udwRfcMode = JBXV_RFC_MODE_FUA_SINGLE;
    void *h = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (h != nullptr) {
        (void)g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(h, GetBuf, RtnBuf, SndBuf);
    }
    return h;
}

uint8_t *Packet(uint16_t seq, uint32_t extra)
{
    auto *b = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSDE, kPacket + extra, __func__, __LINE__));
    if (b != nullptr) {
        std::memcpy(b, g_packet.data(), kPacket);
        b[2] = static_cast<uint8_t>(seq >> 8);
        b[3] = static_cast<uint8_t>(seq);
    }
    return b;
}

void BM_DepacketiserAlone(benchmark::State &state)
{
    uint16_t seq = 0;
    for (auto _ : state) {
        uint8_t *b = Packet(seq++, 0u);
        const int32_t rc = b != nullptr ? g_rfc3984IntfcFxns.Rfc3984Process(g_alone, b, kPacket, 0u, 0u, 0u) : -1;
        if (rc != 0) {
            std::fprintf(stderr, "depacketiser: 0x%x\n", static_cast<unsigned>(rc));
            state.SkipWithError("depacketiser failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DepacketiserAlone);

// One sequence across the runs of the benchmark: the stream stays in order.
uint16_t g_seq = 0;

void BM_ReceiveEntryInOrder(benchmark::State &state)
{
    uint16_t &seq = g_seq;
    const uint32_t trailer[4] = {kDecNo, 0u, 0xFFFFFFFFu, 0u};
    for (auto _ : state) {
        uint8_t *b = Packet(seq++, sizeof trailer);
        if (b == nullptr) {
            state.SkipWithError("no buffer");
            break;
        }
        std::memcpy(b + kPacket, trailer, sizeof trailer);
        JbxvStmProcMsg msg{};
        msg.ulParam1 = reinterpret_cast<uintptr_t>(b);
        msg.ulParam2 = kPacket + sizeof trailer;
        if (JBXVStmProcReceiveDecStm(&msg) != 0u) {
            state.SkipWithError("entry failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReceiveEntryInOrder);

// A 1200-byte packet with the long-form extension (16 bytes of extension data).
std::vector<uint8_t> g_extPacket;
uint8_t g_out[SWHV_PACKET_BUF_SIZE];

void BM_SwitchStripExtension(benchmark::State &state)
{
    std::vector<uint8_t> p = g_extPacket;
    for (auto _ : state) {
        uint32_t len = 0;
        if (SwhvStripRecvPacket(p.data(), static_cast<uint32_t>(p.size()), g_out, &len) != SWHV_RECV_SEND) {
            state.SkipWithError("refused");
            break;
        }
        benchmark::DoNotOptimize(len);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SwitchStripExtension);

void BM_PlainCopy(benchmark::State &state)
{
    const std::vector<uint8_t> p = g_extPacket;
    for (auto _ : state) {
        std::memcpy(g_out, p.data(), p.size());
        benchmark::DoNotOptimize(g_out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PlainCopy);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    g_packet.assign(kPacket, 0x5A);
    g_packet[0] = 0x80;
    g_packet[1] = 96;
    g_packet[12] = 0x41;  // a non-IDR slice, first_mb_in_slice 0
    g_packet[13] = 0x9A;
    g_extPacket.assign(kPacket, 0x33);
    g_extPacket[0] = 0x90;
    g_extPacket[1] = 96;
    g_extPacket[12] = 0xBE;
    g_extPacket[13] = 0xDE;
    g_extPacket[14] = 0;
    g_extPacket[15] = 4;
    // The frame buffers' size (the depacketiser bounds a packet by it), as the memory file gives it.
    JBXV_GetQueueTblPtr()[JBXV_BUFFER_QIEE].BufSize = 1536000u;
    JbxvStmProcInitChnTables();
    g_alone = Depacketiser();
    int32_t idx = -1;
    g_chn = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
    if (g_alone == nullptr || g_chn == nullptr) {
        std::fprintf(stderr, "the depacketisers could not be made\n");
        return 1;
    }
    g_chn->stChnPublic.udwChnIsOk = 1u;
    g_chn->stChnPublic.udwChnCdcNo = kDecNo;
    auto *cfg = reinterpret_cast<JbxvDecProcCfg *>(g_chn->stDecConfig);
    cfg->udwDecNo = kDecNo;
    cfg->udwDecProto = 2u;
    cfg->OutputMode = 1u;
    g_chn->pRfc3984Handle = Depacketiser();
    // The decoder has its full I-frame: every packet goes through the discard check.
    JBXV_SetCodecRecvFullIFrameFlag(kDecNo, 1u);

    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ReceiveEntryInOrder", "BM_DepacketiserAlone",
                        "receive entry + discard check + depacketiser / depacketiser alone, per packet");
    reporter.PrintRatio("BM_SwitchStripExtension", "BM_PlainCopy",
                        "switch extension removal / plain copy of the packet");
    (void)Rfc3984FreeHandle(g_alone);
    (void)Rfc3984FreeHandle(g_chn->pRfc3984Handle);
    return 0;
}
