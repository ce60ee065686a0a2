// The payload packer on a 1080p I-frame (four 50 KB slices, fragments of 1200 bytes): packing
// it into pool buffers against a plain memcpy of the same bytes into 2048-byte buffers, and
// depacketising its packets against copying them into such buffers, from the same run. The send
// task's frame packing (start-code walk of the encoder's record, then the packer) against the
// same memcpy floor, and its start-code walk alone against a memchr-driven scan.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "vyra_video_enc_frame.h"
#include "vyra_bench_ratio.h"
#include "vyra_video_buffer.h"
#include "vyra_test_bytes.h"

namespace {

// Four slices of 50000 bytes make a 200000-byte frame. At 1200 bytes a chunk the memcpy floor
// needs 167 buffers: 166 full ones and a last one of 800 bytes.
constexpr size_t kSlices = 4;
constexpr size_t kSliceLen = 50000;
constexpr size_t kChunk = 1200;
constexpr size_t kPoolNum = 512;

// 2048-byte buffers on a free list; a buffer outside the pool (an input slice) is ignored.
struct Pool {
    std::vector<uint8_t> mem = std::vector<uint8_t>(kPoolNum * RFC3984_RTP_BUF_SIZE);
    // These pointers lead into mem, so mem must not be resized and a Pool must not be copied; a
    // copy's list would still point into the first object's memory.
    std::vector<uint8_t *> free;
    Pool()
    {
        for (size_t i = 0; i < kPoolNum; ++i) {
            free.push_back(mem.data() + i * RFC3984_RTP_BUF_SIZE);
        }
    }
    bool Owns(const uint8_t *p) const { return p >= mem.data() && p < mem.data() + mem.size(); }
    // Takes the buffer returned last, so a loop that gives back what it took keeps reusing the
    // same memory. The list must not be empty here: every buffer handed out has to come back
    // through Put.
    uint8_t *Get()
    {
        uint8_t *p = free.back();
        free.pop_back();
        return p;
    }
    void Put(uint8_t *p)
    {
        if (Owns(p)) {
            free.push_back(p);
        }
    }
};

Pool &ThePool()
{
    static Pool pool;
    return pool;
}

std::vector<std::vector<uint8_t>> *g_keep = nullptr; // packets recorded while set

// Get, Rtn and Snd are the callbacks that Channel installs. Buffers leave the pool through Get and
// come back through Rtn or Snd, so these two must both end in Put. A return value of 0 reports
// success.
int32_t Get(uint32_t, uint8_t **buf, uint32_t *size)
{
    *buf = ThePool().Get();
    *size = RFC3984_RTP_BUF_SIZE;
    return 0;
}

int32_t Rtn(uint32_t, uint8_t *buf, int32_t)
{
    ThePool().Put(buf);
    return 0;
}

int32_t Snd(uint32_t, uint8_t *buf, int32_t len, uint32_t)
{
    if (buf != nullptr) {
        if (g_keep != nullptr && len > 0) {
            // The bytes are copied before the buffer goes back to the pool, since the next Get may
            // hand out the same memory to be overwritten. Empty packets are not kept, which lets
            // BM_MemcpyPackets read the byte at size() - 1.
            g_keep->emplace_back(buf, buf + len);
        }
        benchmark::DoNotOptimize(buf[0]);
        ThePool().Put(buf);
    }
    return 0;
}

std::vector<uint8_t> &Frame()
{
    static std::vector<uint8_t> f = [] {
        std::vector<uint8_t> v(kSlices * kSliceLen);
        // A fixed seed gives the same pseudo-random bytes in every run. The top byte of the 32-bit
        // state is used because the low bits of such a generator repeat with short periods.
        uint32_t x = 12345u;
        for (uint8_t &b : v) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 24);
        }
        for (size_t s = 0; s < kSlices; ++s) {
            // 0x65 is an H.264 NAL header: the low five bits give type 5, a slice of an IDR
            // picture, and the two bits above them give reference importance 3.
            v[s * kSliceLen] = 0x65u;
        }
        return v;
    }();
    return f;
}

// Opens a packing or an unpacking channel with the pool callbacks attached. The caller owns the
// handle and has to pass it to Rfc3984FreeHandle.
void *Channel(uint32_t type)
{
    // The queue's buffer size is set to 1 MiB (1048576 bytes) before the handle is created.
    JBXV_GetQueueTblPtr()[JBXV_BUFFER_QIEE].BufSize = 1u << 20;
    Rfc3984ChnParam p{};
    p.udwChn = type == RFC3984_CHN_PACK ? 0u : 12u;
    p.udwChnSwitch = 1u;
    p.eChnType = type;
    p.eInType = type == RFC3984_CHN_PACK ? RFC3984_IN_NALU : RFC3984_IN_RTP;
    p.udwProtocol = 2u;
    p.udwPackFrmRate = 30u;
    // 1200 bytes of payload plus the 12-byte fixed RTP header give 1212, the same amount the
    // memcpy floor writes for a full chunk.
    p.udwMaxPackSize = kChunk + 12u;
    p.udwPayload = 96u;
    p.udwRfcMode = JBXV_RFC_MODE_FUA_SINGLE;
    void *h = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    (void)g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(h, Get, Rtn, Snd);
    return h;
}

void BM_MemcpyFloor(benchmark::State &state)
{
    std::vector<uint8_t> &f = Frame();
    for (auto _ : state) {
        for (size_t at = 0; at < f.size(); at += kChunk) {
            uint8_t *b = ThePool().Get();
            const size_t n = std::min(kChunk, f.size() - at);
            // Writes 12 bytes in place of an RTP header, so the floor touches as much memory per
            // packet as a packer that adds one.
            std::memset(b, 0x80, 12);
            std::memcpy(b + 12, f.data() + at, n);
            benchmark::DoNotOptimize(b[12 + n - 1]);
            ThePool().Put(b);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size()));
}

void BM_PackFrame(benchmark::State &state)
{
    std::vector<uint8_t> &f = Frame();
    void *h = Channel(RFC3984_CHN_PACK);
    uint32_t ts = 0u;
    for (auto _ : state) {
        // Each slice is a separate call, and only the last one (s = 3) passes 1 in the argument
        // after the timestamp, which marks the end of the frame.
        for (size_t s = 0; s < kSlices; ++s) {
            (void)g_rfc3984IntfcFxns.Rfc3984Process(h, f.data() + s * kSliceLen, static_cast<int32_t>(kSliceLen), ts,
                                                    s + 1 == kSlices ? 1u : 0u, 0u);
        }
        // One frame at 30 per second on RTP's 90 kHz video clock: 90000 / 30 = 3000 ticks.
        ts += 3000u;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size()));
    (void)Rfc3984FreeHandle(h);
}

std::vector<std::vector<uint8_t>> &Packets()
{
    // Packs the frame once and keeps the packets, so the two benchmarks that read them work on
    // identical input and the packing is not timed.
    static std::vector<std::vector<uint8_t>> pkts = [] {
        std::vector<std::vector<uint8_t>> out;
        void *h = Channel(RFC3984_CHN_PACK);
        g_keep = &out;
        for (size_t s = 0; s < kSlices; ++s) {
            (void)g_rfc3984IntfcFxns.Rfc3984Process(h, Frame().data() + s * kSliceLen, static_cast<int32_t>(kSliceLen),
                                                    0u, s + 1 == kSlices ? 1u : 0u, 0u);
        }
        // Recording must stop before out leaves this function. Otherwise Snd would go on appending
        // through a stale pointer and would add a copy to every packet timed later.
        g_keep = nullptr;
        (void)Rfc3984FreeHandle(h);
        return out;
    }();
    return pkts;
}

void BM_MemcpyPackets(benchmark::State &state)
{
    const auto &pkts = Packets();
    size_t bytes = 0;
    for (auto _ : state) {
        for (const auto &p : pkts) {
            uint8_t *b = ThePool().Get();
            std::memcpy(b, p.data(), p.size());
            benchmark::DoNotOptimize(b[p.size() - 1]);
            ThePool().Put(b);
            bytes += p.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pkts.size()),
                                                     benchmark::Counter::kIsRate);
}

void BM_UnpackFrame(benchmark::State &state)
{
    const auto &pkts = Packets();
    void *h = Channel(RFC3984_CHN_UNPACK);
    uint16_t seq = 0u;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const auto &p : pkts) {
            // Makes the same take and copy as BM_MemcpyPackets, so the difference between the two
            // is the depacketising. The kept packet stays unchanged because only the pool copy
            // gets a new sequence number.
            uint8_t *b = ThePool().Get();
            std::memcpy(b, p.data(), p.size());
            b[2] = static_cast<uint8_t>(seq >> 8); // a continuous stream across iterations
            // Bytes 2 and 3 hold the RTP sequence number, high byte first. The 16-bit counter
            // wraps from 65535 to 0, as RTP sequence numbers do.
            b[3] = static_cast<uint8_t>(seq++);
            (void)g_rfc3984IntfcFxns.Rfc3984Process(h, b, static_cast<int32_t>(p.size()), 0u, 0u, 0u);
            // There is no Put in this loop: the buffer now belongs to the channel, which gives it
            // back through the callbacks.
            bytes += p.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pkts.size()),
                                                     benchmark::Counter::kIsRate);
    (void)Rfc3984FreeHandle(h);
}


// The frame as the codec task hands it over: the 660-byte header, then the slices behind 4-byte
// start codes (their bytes kept free of zero so that no start code appears inside).
std::vector<uint8_t> &Record()
{
    static std::vector<uint8_t> r = [] {
        VyraVideoEncFrameHead h{};
        std::vector<uint8_t> data;
        for (size_t s = 0; s < kSlices; ++s) {
            data.insert(data.end(), {0u, 0u, 0u, 1u});
            const uint8_t *slice = Frame().data() + s * kSliceLen;
            for (size_t i = 0; i < kSliceLen; ++i) {
                // Setting the lowest bit turns 0x00 into 0x01 and leaves no zero byte in a slice.
                // A start code needs zeros, so only the four inserted above can match.
                data.push_back(static_cast<uint8_t>(slice[i] | 0x01u));
            }
            data[data.size() - kSliceLen] = 0x65u;
        }
        // Each slice takes 4 + 50000 bytes, so the payload length is 200016.
        h.payloadLen = static_cast<uint32_t>(data.size());
        std::vector<uint8_t> out(sizeof h);
        std::memcpy(out.data(), &h, sizeof h);
        vyra::test::Append(out, data);
        return out;
    }();
    return r;
}

void BM_PackRecord(benchmark::State &state)
{
    std::vector<uint8_t> &rec = Record();
    static StmProcSendChn chn{};
    // The benchmark library may call this function several times while it settles on an iteration
    // count. Each call therefore opens a new handle and frees it at the end.
    chn.pRfc3984Handle = Channel(RFC3984_CHN_PACK);
    for (auto _ : state) {
        const uint32_t rc = JBXVStmProcPackH264RawStm(&chn, rec.data(), static_cast<int32_t>(rec.size()));
        benchmark::DoNotOptimize(rc);
    }
    // The frame header is left out of the byte count, since it is not packed payload.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (rec.size() - VYRA_VIDEO_ENC_FRAME_HEAD_LEN)));
    (void)Rfc3984FreeHandle(chn.pRfc3984Handle);
}

void BM_StartCodeWalk(benchmark::State &state)
{
    std::vector<uint8_t> &rec = Record();
    const uint8_t *data = rec.data() + VYRA_VIDEO_ENC_FRAME_HEAD_LEN;
    const auto len = static_cast<int32_t>(rec.size() - VYRA_VIDEO_ENC_FRAME_HEAD_LEN);
    for (auto _ : state) {
        size_t found = 0;
        // The walk starts at 4, behind the first start code. Each step skips the distance to the
        // next code and the code itself: from 4 over 50000 + 4 bytes to 50008, the first byte of
        // the second slice.
        for (int32_t at = 4; at < len;) {
            uint32_t sc = 0u;
            const int32_t off = JBXVStmProcFindNaluLength(data + at, len - at, &sc);
            if (off < 0) {
                break;
            }
            at += off + static_cast<int32_t>(sc);
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * static_cast<size_t>(len)));
}

void BM_StartCodeMemchr(benchmark::State &state)
{
    std::vector<uint8_t> &rec = Record();
    const uint8_t *data = rec.data() + VYRA_VIDEO_ENC_FRAME_HEAD_LEN;
    const size_t len = rec.size() - VYRA_VIDEO_ENC_FRAME_HEAD_LEN;
    for (auto _ : state) {
        size_t found = 0;
        // Starts behind the first start code like the walk above, so both scans look for the
        // remaining three.
        const uint8_t *p = data + 4;
        const uint8_t *end = data + len;
        while (p < end) {
            const auto *one = static_cast<const uint8_t *>(std::memchr(p, 1, static_cast<size_t>(end - p)));
            if (one == nullptr) {
                break;
            }
            // Looks for the last byte of 00 00 01 and checks the two before it, which also matches
            // the 4-byte form. Slice bytes 0x00 and 0x01 both became 0x01 in Record, so roughly
            // one byte in 128 is a hit that this test rejects.
            if (one - data >= 2 && one[-1] == 0u && one[-2] == 0u) {
                ++found;
            }
            p = one + 1;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
}

// These have no arguments or real-time option, so their reported names carry no suffix and main
// can use the plain function names.
BENCHMARK(BM_MemcpyFloor);
BENCHMARK(BM_PackFrame);
BENCHMARK(BM_MemcpyPackets);
BENCHMARK(BM_UnpackFrame);
BENCHMARK(BM_PackRecord);
BENCHMARK(BM_StartCodeWalk);
BENCHMARK(BM_StartCodeMemchr);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_PackFrame", "BM_MemcpyFloor", "pack a 200 KB I-frame / memcpy into 2048-byte buffers");
    reporter.PrintRatio("BM_UnpackFrame", "BM_MemcpyPackets", "depacketise its packets / copy them into buffers");
    reporter.PrintRatio("BM_PackRecord", "BM_MemcpyFloor", "send task: walk and pack the frame record / memcpy floor");
    reporter.PrintRatio("BM_StartCodeWalk", "BM_StartCodeMemchr", "start-code walk / memchr-driven scan");
    return 0;
}
