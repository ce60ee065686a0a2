// A send channel's packet through the FEC control (the FEC lock, the millisecond clock, the
// encoder status read after every packet, the statistics) against the same packet given to a
// VidEc encoder directly, both Reed-Solomon encoders with the same parameters (and a SEC6
// channel's packet against DoSec6Enc alone), in the same run;
// then the recovery figures of capabilities 1, 2, 3 and 5 at the levels the loss reports choose,
// under the seeded loss models: frames through a send channel's packer and FEC encoder as the
// send task packs them, the protected stream (taken at its capture point) thinned by the model
// and given to a receive channel's decoder of the same scheme.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/loss_model.h"
#include "jbxv_secctrl.h"
#include "jbxv_secctrl_dec.h"
#include "jbxv_secctrl_enc.h"
#include "jbxv_stmproc_internal.h"
#include "vyra_bench_ratio.h"
#include "rfc3984.h"
#include "sec6_enc_adapt.h"
#include "vyra_video_buffer.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_videc.h"

namespace {

// A 12-byte RTP header followed by 1200 bytes of payload, which matches the uwSliceLen given to
// the VidEc encoder below.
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
    // The buffer callbacks carry no context pointer, so Get, Snd and NextPacket reach their blocks
    // through this one shared instance, built on first use.
    static Pool &The()
    {
        static Pool p;
        return p;
    }
    // Last in, first out: the block returned most recently goes out next, so a run keeps touching
    // few blocks. An empty list gives null, which callers have to check.
    uint8_t *Take()
    {
        if (free_.empty()) {
            return nullptr;
        }
        uint8_t *b = free_.back();
        free_.pop_back();
        return b;
    }
    // The size is written even when the pool is empty; the return value 1 and the null pointer
    // tell the encoder that it got nothing.
    static int32_t Get(uint32_t, uint8_t **pp, uint32_t *size)
    {
        *pp = The().Take();
        *size = kBufSize;
        return *pp != nullptr ? 0 : 1;
    }
    // Stands in for the network: the packet is dropped and its block becomes free at once. The
    // list does not look for duplicates, so giving a block back twice would hand it to two
    // holders.
    static int32_t Snd(uint32_t, uint8_t *b, uint32_t)
    {
        The().free_.push_back(b);
        return 0;
    }

private:
    // 512 blocks of 2048 bytes are 1 MiB in one allocation. An encoder that kept its buffers would
    // drain this stock, and RunPackets would then stop with an error.
    static constexpr unsigned kBufs = 512;
    std::unique_ptr<uint8_t[]> mem_;
    std::vector<uint8_t *> free_;
};

// Owns a VidEc encoder and the memory it runs in. The library states its needs, this class
// supplies the blocks, and then the encoder is initialised in them; ok stays true only if each of
// these steps succeeded.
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
            // The block is larger by the alignment so that rounding its start up still leaves
            // udwSize bytes. With base 0x1008 and alignment 16, 0x1008 + 15 = 0x1017 is masked to
            // 0x1010. The mask works only for alignments that are powers of two.
            blocks_.push_back(std::make_unique<uint8_t[]>(mem_[i].udwSize + mem_[i].udwAlign));
            mem_[i].pBaseAddr = blocks_.back().get();
            const auto a = (reinterpret_cast<uintptr_t>(mem_[i].pBaseAddr) + mem_[i].udwAlign - 1u) &
                           ~static_cast<uintptr_t>(mem_[i].udwAlign - 1u);
            mem_[i].pAlignAddr = reinterpret_cast<void *>(a);
        }
        if (ok) {
            // The encoder object lives at the start of the first block, and its first word is the
            // pointer to the function table, stored here ahead of the init call.
            handle = mem_[0].pAlignAddr;
            *static_cast<const VidEcIntfcFxns **>(handle) = VidEcEncGetIntfcFxnc();
            ok = VidEcEncInit(handle, &p, mem_, VIDEC_MEM_TAB_MAX) == 0 &&
                 VidEcEncSetRtpBufFunc(handle, Pool::Get, Pool::Snd) == 0;
        }
    }
    ~Encoder()
    {
        // Runs before the members are destroyed, so blocks_ still holds the encoder's memory while
        // VidEcEncFree works on it.
        if (ok) {
            (void)VidEcEncFree(handle, mem_);
        }
    }
    // Points into blocks_, so it is usable only while this object lives and ok is true.
    void *handle = nullptr;
    bool ok = false;

private:
    TagVidEcMemRec mem_[VIDEC_MEM_TAB_MAX] = {};
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

// Builds an RTP packet in a pool block and passes the block to the caller, or returns null when
// the pool is empty. The sequence number is big-endian: 0x0102 puts 1 in byte 2 and 2 in byte 3.
uint8_t *NextPacket(uint16_t seq, bool marker)
{
    uint8_t *b = Pool::The().Take();
    if (b == nullptr) {
        return nullptr;
    }
    // Blocks are recycled, so the whole packet is written again. The timestamp and SSRC bytes are
    // not set below and keep the fill value, the same in each packet.
    std::memset(b, 0x5A, kPktLen);
    b[0] = 0x80;
    // The marker is the top bit above the 7-bit payload type 96, so the byte is 0x60 or 0xE0.
    b[1] = static_cast<uint8_t>((marker ? 0x80 : 0x00) | 96u);
    b[2] = static_cast<uint8_t>(seq >> 8);
    b[3] = static_cast<uint8_t>(seq);
    // The first payload byte is an H.264 NAL header: 0x41 & 0x1F is 1, a non-IDR slice.
    b[12] = 0x41;
    return b;
}

// Packets of one stream (every tenth with the marker) through `process` until the bench ends or
// a packet is refused.
template <typename Process>
void RunPackets(benchmark::State &state, Process process)
{
    // Wraps from 65535 to 0 as RTP numbers do. As 65536 is no multiple of ten, the gap between
    // markers is once 16 packets there: 65529, then 9.
    uint16_t seq = 0;
    for (auto _ : state) {
        // Filling the packet is inside the timed loop. Both sides of a ratio pay the same cost for
        // it, which pulls the ratio somewhat towards 1.
        uint8_t *b = NextPacket(seq, seq % 10u == 9u);
        ++seq;
        // A null packet never reaches `process`, which otherwise takes over the block; nothing
        // here gives it back.
        if (b == nullptr || !process(b)) {
            // The benchmark library requires the loop to be left after SkipWithError.
            state.SkipWithError("process failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// An H.264 send channel whose FEC control holds `handle`, an encoder of capability `secCap`.
StmProcSendChn FecSendChn(uint32_t secCap, void *handle)
{
    // Returned by value with the fields not named here at zero. The encoder handle is borrowed, so
    // callers declare the encoder before the channel and it is destroyed after it.
    StmProcSendChn c;
    std::memset(&c, 0, sizeof c);
    c.stEncConfig.udwEncProto = STMPROC_PROTO_H264;
    c.stEncConfig.udwSecCap = secCap;
    c.SecCtrlEncMng.pSecEncHandle = handle;
    // Marks the encoder as present by hand, because these channels do not go through
    // JBXVStmSecCreateEnc as the recovery runs do.
    c.SecCtrlEncMng.EncInitFlg = 1u;
    return c;
}

void BM_DirectVidEcProcess(benchmark::State &state)
{
    Encoder enc;
    if (!enc.ok) {
        state.SkipWithError("no encoder");
        return;
    }
    RunPackets(state,
               [&](uint8_t *b) { return VidEcEncProcess(enc.handle, b, static_cast<int32_t>(kPktLen), 5u) == 0; });
}
BENCHMARK(BM_DirectVidEcProcess);

void BM_FecControlProcess(benchmark::State &state)
{
    Encoder enc;
    if (!enc.ok) {
        state.SkipWithError("no encoder");
        return;
    }
    // The encoder comes from the same class as the direct run's, so the two runs differ only in
    // the path around it. The FEC lock must exist by now; main creates it before the benchmarks
    // start.
    StmProcSendChn c = FecSendChn(3u, enc.handle);
    RunPackets(state, [&](uint8_t *b) { return JBXVStmSecRtpEncProcess(&c, b, kPktLen) == 0u; });
}
BENCHMARK(BM_FecControlProcess);

// The same comparison for a SEC6 channel: the adapter with the bench's buffers, groups of 24
// data and 8 check packets.
class Sec6Encoder {
public:
    Sec6Encoder()
    {
        sec6::TagSec6EncInitialParam ip{0, 3, 1, Trace};
        ok = enc.InitSec6Enc(&ip) == 0 && enc.SetRtpBufFunc(Pool::Get, Pool::Snd) == 0;
        sec6::TagSec6EncControlParam cp{};
        cp.isOpenFlag = 1;
        // The six entries are identical, so the group shape does not depend on which of them the
        // encoder uses.
        for (uint32_t k = 0; k < 6u; ++k) {
            cp.dataNum[k] = 24;
            cp.chkNum[k] = 8;
            cp.cutLen[k] = 1400;
        }
        ok = ok && enc.SetSec6Param(&cp) == 0;
    }
    ~Sec6Encoder() { enc.DeleteSec6Enc(); }
    // The destructor deletes the encoder and a channel may hold the address of enc, so a copy
    // would end the same encoder twice.
    Sec6Encoder(const Sec6Encoder &) = delete;
    Sec6Encoder &operator=(const Sec6Encoder &) = delete;
    static void Trace(const char *, ...) {}
    sec6::JbxvSec6EncAdapt enc;
    bool ok = false;
};

void BM_DirectSec6Process(benchmark::State &state)
{
    Sec6Encoder e;
    if (!e.ok) {
        state.SkipWithError("no encoder");
        return;
    }
    RunPackets(state, [&](uint8_t *b) { return e.enc.DoSec6Enc(b, kPktLen, 5u) == 0u; });
}
BENCHMARK(BM_DirectSec6Process);

void BM_FecControlSec6Process(benchmark::State &state)
{
    Sec6Encoder e;
    if (!e.ok) {
        state.SkipWithError("no encoder");
        return;
    }
    // For capability 5 the handle is the address of the adapter itself, not a VidEc memory block.
    StmProcSendChn c = FecSendChn(5u, &e.enc);
    RunPackets(state, [&](uint8_t *b) { return JBXVStmSec6RtpEncProcess(&c, b, kPktLen) == 0u; });
}
BENCHMARK(BM_FecControlSec6Process);

// ---- Recovery figures through the FEC control ----------------------------------------------

using Packet = std::vector<uint8_t>;
constexpr uint32_t kRoadBuf = 2048u;
// Codec numbers that identify the send and the receive channel. They are written into the channels
// and used again to release them, and kRoadEnc also goes into each frame's header.
constexpr uint32_t kRoadEnc = 4u;
constexpr uint32_t kRoadDec = 6u;
constexpr uint32_t kRoadFrames = 300u;
constexpr uint32_t kRoadSlice = 4200u; // bytes of a frame's slice: four packets at 1200

// The channels' buffers: plain heap blocks, each known while it is out.
std::set<void *> g_roadOut;
// Reports 2048 bytes but allocates 64 more as slack behind them. The block is recorded so that
// RoadRtn can recognise it.
void *RoadGet(uint32_t *length, uint32_t)
{
    void *b = std::malloc(kRoadBuf + 64u);
    *length = kRoadBuf;
    g_roadOut.insert(b);
    return b;
}
uint32_t RoadRtn(void *b, uint32_t, uint32_t)
{
    // Only a block that is on record is freed. A null, a foreign pointer or a second return of the
    // same block is ignored instead of reaching free().
    if (g_roadOut.erase(b) != 0u) {
        std::free(b);
    }
    return 0u;
}

// What left the send channel's FEC encoder, taken at its capture point (the send to VLCM then
// fails in this process and the buffer goes back).
std::vector<Packet> g_wire;
uint32_t WireSink(uint32_t, uint32_t, uint32_t, const void *buffer, uint32_t length)
{
    const auto *p = static_cast<const uint8_t *>(buffer);
    // A copy is needed because the buffer returns to the channel right after this call. Data and
    // check packets are stored alike, in sending order.
    g_wire.emplace_back(p, p + length);
    return 0u;
}

// The receive channel's depacketiser: the data packets the decoder hands on (each at most once;
// the decoder numbers its output afresh).
uint64_t g_delivered = 0u;
std::map<uint32_t, uint32_t> g_deliveredPerFrame; // by RTP timestamp
// Reads the big-endian RTP timestamp in bytes 4 to 7: 00 00 0E 10 gives 3600. The packet must have
// at least 8 bytes.
uint32_t Timestamp(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[4]) << 24) | (static_cast<uint32_t>(p[5]) << 16) |
           (static_cast<uint32_t>(p[6]) << 8) | p[7];
}
int32_t RoadDepacketise(void *, uint8_t *data, int32_t len, uint32_t, uint32_t, uint32_t)
{
    // Thirteen bytes are the 12-byte header and the NAL header read here. Type 6 (SEI) marks check
    // packets, which must not count as delivered data. The buffer is given back whether or not it
    // was counted.
    if (data != nullptr && len >= 13 && (data[12] & 0x1Fu) != 6u) {
        ++g_delivered;
        ++g_deliveredPerFrame[Timestamp(data)];
    }
    (void)RoadRtn(data, 0u, JBXV_BUFFER_QSDE);
    return 0;
}
const Rfc3984IntfcFxns kRoadDepack = [] {
    Rfc3984IntfcFxns f{};
    f.Rfc3984Process = RoadDepacketise;
    return f;
}();

// Tells check packets from data by the NAL type. The test is enough because the frames made here
// hold a single slice each and no SEI of their own.
bool IsSei(const Packet &p)
{
    return p.size() > 12u && (p[12] & 0x1Fu) == 6u;
}

struct Road {
    // cap becomes udwSecCap and profile the H.264 profile. The two capability 3 entries differ in
    // the profile alone, 66 for static and 100 for dynamic.
    uint32_t cap, profile;
    const char *name;
};

// One capability's protected stream at the level the loss report (rate in 1/100 %, losses in a
// row) chooses, or nothing when the channel could not be set up.
std::vector<Packet> ProtectedStream(const Road &r, uint32_t rate, uint32_t run, uint32_t *level)
{
    // The sink only appends, so packets of the previous run would otherwise mix with this one.
    g_wire.clear();
    int32_t idx = -1;
    StmProcSendChn *c = JBXVStmProcGetOneIdleSendChnMgnt(&idx);
    if (c == nullptr) {
        return {};
    }
    StmProcEncConfig &cfg = c->stEncConfig;
    // The channel slot may have served an earlier run; its configuration is cleared before the
    // fields are filled.
    cfg = StmProcEncConfig{};
    cfg.udwEncNo = kRoadEnc;
    cfg.udwEncProto = STMPROC_PROTO_H264;
    cfg.stEncCap.udwH264EncProfile = r.profile;
    cfg.stEncCap.udwH264EncPT = 106u;
    cfg.udwEncBitRate = 2000000u;
    cfg.EncOrigBitRate = 2000000u;
    cfg.udwEncFrmRate = 25u;
    cfg.udwViFramRate = 25u;
    cfg.udwMaxSliceSize = 1200u;
    cfg.udwRTPPacketMode = JBXV_RFC_MODE_FUA_SINGLE;
    cfg.udwSecCap = r.cap;
    cfg.udwSecEnable = 1u;
    c->stChnPublic.udwChnCdcNo = kRoadEnc;
    c->stChnPublic.udwChnIsOk = 1u;
    c->EncRealFrmRate = 25u;
    c->EncRealBitRate = 2000000u;
    c->EncFrmRateInit = 25u;
    c->EncRealMaxSliceSize = 1200u;
    c->pfnGetBuf = RoadGet;
    c->pfnRtnBuf = RoadRtn;
    Rfc3984ChnParam p{};
    p.udwChn = c->stChnPublic.udwChnID;
    p.udwDecNo = kRoadEnc;
    p.udwChnSwitch = 1u;
    p.eChnType = RFC3984_CHN_PACK;
    p.eInType = RFC3984_IN_NALU;
    p.udwProtocol = STMPROC_PROTO_H264;
    p.udwPackFrmRate = 25u;
    p.udwMaxPackSize = 1212u;
    p.udwPayload = 106u;
    p.udwRfcMode = JBXV_RFC_MODE_FUA_SINGLE;
    p.bEnableFuANum = 1u;
    c->pRfc3984Handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    // The steps run in this order and stop at the first failure: packer, its buffer functions,
    // encoder, then the loss report that picks the level. The report may also leave FEC closed,
    // hence the last test. On failure the clean-up below still runs and the stream returned is
    // empty.
    if (c->pRfc3984Handle == nullptr ||
        g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(c->pRfc3984Handle, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf,
                                                RFC3984SendFullRTPBuf) != 0 ||
        JBXVStmSecCreateEnc(c) != 0u || JBXVStmSecDealLstRate(c, rate, run) != 0u ||
        c->SecCtrlEncMng.SecOpenFlag != 1u) {
        std::printf("recovery %s: the channel could not be opened\n", r.name);
    } else {
        *level = c->SecCtrlEncMng.LostLevel;
        // One record is reused for each frame: header, 4-byte start code, slice.
        std::vector<uint8_t> rec(sizeof(VyraVideoEncFrameHead) + 4u + kRoadSlice);
        for (uint32_t f = 1; f <= kRoadFrames; ++f) {
            VyraVideoEncFrameHead h{};
            h.encNo = kRoadEnc;
            // 3600 ticks are one frame at 25 frames/s on the 90 kHz video clock. Each frame gets
            // its own timestamp, by which the packets are later grouped.
            h.timeStamp = f * 3600u;
            h.frameSeq = f;
            h.payloadLen = 4u + kRoadSlice;
            std::memcpy(rec.data(), &h, sizeof h);
            uint8_t *d = rec.data() + sizeof h;
            d[0] = d[1] = d[2] = 0u;
            d[3] = 1u;
            // Frames 1, 26, 51 and so on are IDR slices (0x65, type 5), one per second; the others
            // are type 1.
            d[4] = f % 25u == 1u ? 0x65u : 0x41u;
            // Starts at 1 to keep the NAL header. The low bit is forced on so that no byte is zero
            // and the slice cannot contain a start code: for f = 1 and i = 1, 131 + 1 = 132
            // becomes 133.
            for (uint32_t i = 1; i < kRoadSlice; ++i) {
                d[4u + i] = static_cast<uint8_t>((i * 131u + f) | 1u);
            }
            JbxvStmProcMsg m{};
            m.ulParam1 = reinterpret_cast<uintptr_t>(rec.data());
            m.ulParam2 = static_cast<uint32_t>(rec.size());
            (void)JBXVStmProcReceiveEncRawStm(&m);
        }
    }
    (void)(r.cap == 5u ? JBXVStmSecDeleteSec6Enc(c) : JBXVStmSecDeleteEnc(c));
    // Also reached after a failed set-up, when there may be no packer. The pointer is cleared
    // because the slot goes back to the table for reuse.
    if (c->pRfc3984Handle != nullptr) {
        (void)Rfc3984FreeHandle(c->pRfc3984Handle);
        c->pRfc3984Handle = nullptr;
    }
    JBXVStmProcReleaseOneSendChnMgnt(kRoadEnc, 0u, 0u);
    // Returns a copy, so the caller's stream survives the clearing of g_wire in the next run.
    return g_wire;
}

template <class Model>
void PrintRoadRecovery(const Road &r, const char *model, const std::vector<Packet> &wire, uint32_t level, Model m)
{
    int32_t idx = -1;
    StmProcRecvChn *rc = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
    if (rc == nullptr) {
        return;
    }
    // The decoder's output is routed to RoadDepacketise through this handle, so recovered and
    // received packets are counted there instead of being unpacked.
    Rfc3984Handle depack{};
    depack.pFxns = &kRoadDepack;
    std::memset(rc->stDecConfig, 0, sizeof rc->stDecConfig);
    rc->stDecConfig[kDecCfgDecNo] = kRoadDec;
    rc->stDecConfig[kDecCfgProto] = STMPROC_PROTO_H264;
    rc->stDecConfig[kDecCfgSecCap] = r.cap;
    rc->stDecConfig[kDecCfgSecEnable] = 1u;
    rc->stChnPublic.udwChnCdcNo = kRoadDec;
    rc->stChnPublic.udwChnIsOk = 1u;
    rc->pfnGetBuf = RoadGet;
    rc->pfnRtnBuf = RoadRtn;
    rc->pRfc3984Handle = &depack;
    // The open flag has to be set after this, or the memset would clear it.
    std::memset(&rc->SecCtrlDecMng, 0, sizeof rc->SecCtrlDecMng);
    rc->SecCtrlDecMng.udwSecOpenFlag = 1u;
    g_delivered = 0u;
    g_deliveredPerFrame.clear();
    std::map<uint32_t, uint32_t> sentPerFrame;
    uint64_t data = 0, lost = 0, dataBytes = 0, checkBytes = 0;
    if (JBXVStmSecCreateDec(rc) == 0u) {
        if (r.cap == 5u && !wire.empty()) {
            // The first number is taken from the complete stream, so a loss of the very first
            // packets is still seen as a gap.
            JBXVStmSec6SetFirstRtpSeqNum(rc->stChnPublic.udwChnID, static_cast<uint16_t>((wire[0][2] << 8) | wire[0][3]));
        }
        for (const Packet &pkt : wire) {
            const bool check = IsSei(pkt);
            (check ? checkBytes : dataBytes) += pkt.size();
            // Counted before the loss model decides, so the totals describe what was sent.
            if (!check) {
                ++data;
                ++sentPerFrame[Timestamp(pkt.data())];
            }
            // Called once per packet, check packets included, because the losses follow the order
            // on the wire. Only lost data packets enter the count; lost checks show up as weaker
            // recovery.
            if (m.Drop()) {
                lost += check ? 0u : 1u;
                continue;
            }
            uint32_t got = kRoadBuf;
            // The decoder takes over the buffer, so it gets a copy in a block that RoadRtn can
            // free.
            auto *b = static_cast<uint8_t *>(RoadGet(&got, JBXV_BUFFER_QSDE));
            std::memcpy(b, pkt.data(), pkt.size());
            (void)JBXVStmSecRtpDecProcess(rc, b, static_cast<uint32_t>(pkt.size()));
        }
        (void)(r.cap == 5u ? JBXVStmSec6DeleteDec(rc) : JBXVStmSecDeleteDec(rc));
    }
    // Works on counts because the decoder renumbers its output. With 1200 data packets sent, 60
    // lost and 1190 delivered, 10 are missing and 50 recovered: 83.3 % recovery and 0.83 %
    // residual loss. The decoder has been deleted by now, so packets it hands on while closing are
    // included.
    const uint64_t missing = data > g_delivered ? data - g_delivered : 0u;
    uint32_t intact = 0u;
    for (const auto &f : sentPerFrame) {
        const auto d = g_deliveredPerFrame.find(f.first);
        // A frame is intact when at least as many packets with its timestamp came out as were
        // sent.
        intact += d != g_deliveredPerFrame.end() && d->second >= f.second ? 1u : 0u;
    }
    // The conditionals avoid division by zero: a run without losses counts as 100 % recovered, and
    // an empty stream shows zero loss and redundancy.
    std::printf("recovery %s level %u, %s: %llu of %llu data packets lost, %llu recovered (%.1f %%), residual loss "
                "%.2f %%, frames intact %u of %zu, redundancy %.2f check bytes per data byte\n",
                r.name, level, model, static_cast<unsigned long long>(lost), static_cast<unsigned long long>(data),
                static_cast<unsigned long long>(lost > missing ? lost - missing : 0u),
                lost != 0u ? 100.0 * static_cast<double>(lost > missing ? lost - missing : 0u) / static_cast<double>(lost)
                           : 100.0,
                data != 0u ? 100.0 * static_cast<double>(missing) / static_cast<double>(data) : 0.0, intact,
                sentPerFrame.size(), dataBytes != 0u ? static_cast<double>(checkBytes) / static_cast<double>(dataBytes) : 0.0);
    JBXVStmProcReleaseOneRecvChnMgnt(kRoadDec);
}

void PrintRecoveryTable()
{
    // The buffer sizes the memory file gives (the packer and the give-back paths read them).
    JBXV_GetQueueTblPtr()[JBXV_BUFFER_QIEE].BufSize = 1536000u;
    // Both sizes equal the length RoadGet reports for its blocks.
    JBXV_GetQueueTblPtr()[JBXV_BUFFER_QSEE].BufSize = kRoadBuf;
    JBXV_GetQueueTblPtr()[JBXV_BUFFER_QSDE].BufSize = kRoadBuf;
    // The channel tables must be set up before a run asks for an idle channel.
    JbxvStmProcInitChnTables();
    (void)JBXVStmProcAdaptSmCreate(&g_stVidSec6DecSem, 0, 1u);
    JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlFns());
    JbxvStmProcSetDynRsFns(JbxvStmSecDynRsFns());
    // Installed before capture is switched on below, so that WireSink receives the stream from its
    // first packet.
    JbxvStmProcSeamSetCaptureSink(WireSink);
    (void)JBXVStmProcSetCaptureSwitch(9500u, 1u);
    const Road roads[] = {{1u, 66u, "TND"}, {2u, 66u, "STND"}, {3u, 66u, "RS static"}, {3u, 100u, "RS dynamic"},
                          {5u, 100u, "SEC6"}};
    constexpr uint64_t kSeed = 117u;
    std::printf("recovery figures, seed %llu, %u frames of %u bytes at 2 Mbit/s, 25 frame/s\n",
                static_cast<unsigned long long>(kSeed), kRoadFrames, kRoadSlice);
    // Each scheme prints ten lines: four independent loss rates, then two rates with three burst
    // lengths.
    for (const Road &r : roads) {
        for (double p : {0.01, 0.02, 0.05, 0.10}) {
            uint32_t level = 0u;
            // The rate is passed in 1/100 %, so 0.05 becomes 500. The stream is encoded anew for
            // each model because the report sets the level and with it the redundancy.
            const auto wire = ProtectedStream(r, static_cast<uint32_t>(p * 10000.0), 1u, &level);
            char model[64];
            std::snprintf(model, sizeof model, "Bernoulli %.0f %%", p * 100.0);
            // A model built from the fixed seed for each run makes the losses repeatable and
            // comparable between schemes.
            PrintRoadRecovery(r, model, wire, level, vyratest::Bernoulli(kSeed, p));
        }
        for (double p : {0.02, 0.05}) {
            for (double burst : {2.0, 4.0, 8.0}) {
                uint32_t level = 0u;
                const auto wire = ProtectedStream(r, static_cast<uint32_t>(p * 10000.0),
                                                  static_cast<uint32_t>(burst), &level);
                char model[64];
                std::snprintf(model, sizeof model, "Gilbert-Elliott %.0f %%, bursts of %.0f", p * 100.0, burst);
                PrintRoadRecovery(r, model, wire, level, vyratest::GilbertElliott(kSeed, p, burst));
            }
        }
    }
    JbxvStmProcSeamSetCaptureSink(nullptr);
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The FEC control takes this lock for each packet, so it has to exist, with a count of one,
    // before the benchmarks run.
    if (JBXVStmProcAdaptSmCreate(&g_stVidSecSem, 0, 1u) != 0u) {
        std::fprintf(stderr, "the FEC lock could not be made\n");
        return 1;
    }
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_FecControlProcess", "BM_DirectVidEcProcess",
                        "FEC control per packet (lock, clock, status, statistics) / VidEcEncProcess alone");
    reporter.PrintRatio("BM_FecControlSec6Process", "BM_DirectSec6Process",
                        "FEC control per SEC6 packet (lock, clock, status, statistics) / DoSec6Enc alone");
    // Runs after the timings because it changes process-wide state: buffer sizes, channel tables,
    // FEC functions and the capture switch.
    PrintRecoveryTable();
    return 0;
}
