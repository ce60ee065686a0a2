// A send channel's packet through the FEC control (the FEC lock, the millisecond clock, the
// encoder status read after every packet, the statistics) against the same packet given to a
// VidEc encoder directly, both Reed-Solomon encoders with the same parameters, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "jbxv_secctrl_enc.h"
#include "jbxv_stmproc_internal.h"
#include "vyra_bench_ratio.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_videc.h"

namespace {

constexpr uint32_t kPktLen = 1212u;
constexpr uint32_t kBufSize = 2048u;

// Buffers the encoders take and give back.
class Pool {
public:
    Pool() : mem_(new uint8_t[kBufs * kBufSize])
    {
        for (unsigned i = 0; i < kBufs; ++i) {
            free_.push_back(mem_.get() + i * kBufSize);
        }
    }
    static Pool &The()
    {
        static Pool p;
        return p;
    }
    uint8_t *Take()
    {
        if (free_.empty()) {
            return nullptr;
        }
        uint8_t *b = free_.back();
        free_.pop_back();
        return b;
    }
    static int32_t Get(uint32_t, uint8_t **pp, uint32_t *size)
    {
        *pp = The().Take();
        *size = kBufSize;
        return *pp != nullptr ? 0 : 1;
    }
    static int32_t Snd(uint32_t, uint8_t *b, uint32_t)
    {
        The().free_.push_back(b);
        return 0;
    }

private:
    static constexpr unsigned kBufs = 512;
    std::unique_ptr<uint8_t[]> mem_;
    std::vector<uint8_t *> free_;
};

class Encoder {
public:
    Encoder()
    {
        EcEncParams p{};
        p.udwChanNo = 0u;
        p.udwOpenFlag = 1u;
        p.eVidPtl = VIDEC_PTL_H264;
        p.eEcMode = VIDEC_MODE_RS;
        p.udwVidBand = 2000000u;
        p.uwSliceCutFlag = 0u;
        p.uwSliceLen = 1200u;
        p.uwMultiFrm = 1u;
        p.uwRSDataNum = 10u;
        p.uwRSChkNum = 2u;
        p.ucStndMatSat = 100u;
        p.udwEncOutType = 2u;
        ok = VidEcEncAlloc(&p, mem_, VIDEC_MEM_TAB_MAX) == 0;
        for (int32_t i = 0; ok && i < VidEcEncGetAllocNum(); ++i) {
            blocks_.push_back(std::make_unique<uint8_t[]>(mem_[i].udwSize + mem_[i].udwAlign));
            mem_[i].pBaseAddr = blocks_.back().get();
            const auto a = (reinterpret_cast<uintptr_t>(mem_[i].pBaseAddr) + mem_[i].udwAlign - 1u) &
                           ~static_cast<uintptr_t>(mem_[i].udwAlign - 1u);
            mem_[i].pAlignAddr = reinterpret_cast<void *>(a);
        }
        if (ok) {
            handle = mem_[0].pAlignAddr;
            *static_cast<const VidEcIntfcFxns **>(handle) = VidEcEncGetIntfcFxnc();
            ok = VidEcEncInit(handle, &p, mem_, VIDEC_MEM_TAB_MAX) == 0 &&
                 VidEcEncSetRtpBufFunc(handle, Pool::Get, Pool::Snd) == 0;
        }
    }
    ~Encoder()
    {
        if (ok) {
            (void)VidEcEncFree(handle, mem_);
        }
    }
    void *handle = nullptr;
    bool ok = false;

private:
    TagVidEcMemRec mem_[VIDEC_MEM_TAB_MAX] = {};
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

uint8_t *NextPacket(uint16_t seq, bool marker)
{
    uint8_t *b = Pool::The().Take();
    if (b == nullptr) {
        return nullptr;
    }
    std::memset(b, 0x5A, kPktLen);
    b[0] = 0x80;
    b[1] = static_cast<uint8_t>((marker ? 0x80 : 0x00) | 96u);
    b[2] = static_cast<uint8_t>(seq >> 8);
    b[3] = static_cast<uint8_t>(seq);
    b[12] = 0x41;
    return b;
}

void BM_DirectVidEcProcess(benchmark::State &state)
{
    Encoder enc;
    if (!enc.ok) {
        state.SkipWithError("no encoder");
        return;
    }
    uint16_t seq = 0;
    for (auto _ : state) {
        uint8_t *b = NextPacket(seq, seq % 10u == 9u);
        ++seq;
        if (b == nullptr || VidEcEncProcess(enc.handle, b, static_cast<int32_t>(kPktLen), 5u) != 0) {
            state.SkipWithError("process failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DirectVidEcProcess);

void BM_FecControlProcess(benchmark::State &state)
{
    Encoder enc;
    if (!enc.ok) {
        state.SkipWithError("no encoder");
        return;
    }
    StmProcSendChn c;
    std::memset(&c, 0, sizeof c);
    c.stEncConfig.udwEncProto = STMPROC_PROTO_H264;
    c.stEncConfig.udwSecCap = 3u;
    c.SecCtrlEncMng.pSecEncHandle = enc.handle;
    c.SecCtrlEncMng.EncInitFlg = 1u;
    uint16_t seq = 0;
    for (auto _ : state) {
        uint8_t *b = NextPacket(seq, seq % 10u == 9u);
        ++seq;
        if (b == nullptr || JBXVStmSecRtpEncProcess(&c, b, kPktLen) != 0u) {
            state.SkipWithError("process failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FecControlProcess);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (JBXVStmProcAdaptSmCreate(&g_stVidSecSem, 0, 1u) != 0u) {
        std::fprintf(stderr, "the FEC lock could not be made\n");
        return 1;
    }
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_FecControlProcess", "BM_DirectVidEcProcess",
                        "FEC control per packet (lock, clock, status, statistics) / VidEcEncProcess alone");
    return 0;
}
