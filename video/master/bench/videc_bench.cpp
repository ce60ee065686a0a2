// The VidEc encoder's hot paths against baselines in the same run: Reed-Solomon parity of a group
// through VidEcEncProcess against ISA-L (one call and incremental, with the same K x n coefficient
// matrix, derived by encoding unit vectors with our code) and a scalar log/antilog loop; TND of
// frames of 6 to 29 packets against a plain exclusive-or of the same bytes. The harness's own copy
// of each packet into a pool buffer, part of every encoder figure, is printed beside them.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "videc_enc_internal.h"
#include "vyra_bench_ratio.h"

namespace {

// Times parity generation for Reed-Solomon groups and TND frames and reports it per payload byte.
// A Group holds the packets, coefficient matrix and ISA-L tables for one K/n pair, while an Enc
// owns one encoder and feeds it packets copied into Pool buffers, which return through Pool::Snd.
// The pool is one process-wide instance because the callbacks are plain functions that receive no
// object pointer. main runs CrossCheck first, then the benchmarks, and finally looks the results
// up by name to print ratios.
constexpr uint32_t kPayload = 1200;
constexpr uint32_t kPktLen = 12 + kPayload;

// Buffers for one channel: a free list the callbacks take from and give back to.
class Pool {
public:
    // One allocation is cut into 256 equal slices. The free list holds raw pointers into it, so
    // mem_ has to outlive any buffer handed out.
    Pool() : mem_(new uint8_t[kBufs * VIDEC_RTP_BUF_SIZE])
    {
        for (unsigned i = 0; i < kBufs; ++i) {
            free_.push_back(mem_.get() + i * VIDEC_RTP_BUF_SIZE);
        }
    }
    // Pops the buffer returned last. The free list must not be empty: Get tests that before
    // calling, while direct callers rely on earlier buffers having been given back.
    uint8_t *Take()
    {
        uint8_t *b = free_.back();
        free_.pop_back();
        return b;
    }
    static Pool &The()
    {
        static Pool p;
        return p;
    }
    // With no buffer left it returns 1 and leaves both outputs untouched; otherwise the caller
    // holds the buffer until it comes back through Snd.
    static int32_t Get(uint32_t, uint8_t **pp, uint32_t *size)
    {
        if (The().free_.empty()) {
            return 1;
        }
        *pp = The().Take();
        *size = VIDEC_RTP_BUF_SIZE;
        return 0;
    }
    // Nothing leaves the process: the length is added to a total and the buffer goes straight back
    // on the free list.
    static int32_t Snd(uint32_t, uint8_t *b, uint32_t len)
    {
        The().sentBytes += len;
        The().free_.push_back(b);
        return 0;
    }
    uint64_t sentBytes = 0;

private:
    static constexpr unsigned kBufs = 256;
    std::unique_ptr<uint8_t[]> mem_;
    std::vector<uint8_t *> free_;
};

// Owns one encoder instance and the memory it runs in. The constructor asks Alloc for the block
// sizes, allocates two blocks, then calls Init and SetRtpBufFunc; ok tells whether both succeeded.
// The destructor calls Free only in that case, and the blocks are released after it because
// members are destroyed once the destructor body has run.
class Enc {
public:
    explicit Enc(const EcEncParams &p)
    {
        fx_ = VidEcEncGetIntfcFxnc();
        TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX] = {};
        fx_->Alloc(&p, tab, VIDEC_MEM_TAB_MAX);
        for (int i = 0; i < 2; ++i) {
            blocks_[i].reset(new uint8_t[tab[i].udwSize + 16]);
            tab[i].pBaseAddr = blocks_[i].get();
            // Adding 16 and clearing the low four bits moves the address up by 1 to 16 bytes,
            // which the 16 extra bytes cover. An address ending in 0x8 moves up 8, and one already
            // aligned moves up a full 16.
            tab[i].pAlignAddr =
                reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(blocks_[i].get()) + 16) & ~uintptr_t{15});
            // The records are kept because Free takes them again at the end.
            mem_[i] = tab[i];
        }
        handle_ = tab[0].pAlignAddr;
        ok = fx_->Init(handle_, &p, tab, 2) == 0 && fx_->SetRtpBufFunc(handle_, Pool::Get, Pool::Snd) == 0;
    }
    ~Enc()
    {
        if (ok) {
            fx_->Free(handle_, mem_);
        }
    }
    // Offers a copy of pkt with sequence number seq.
    void Feed(const std::vector<uint8_t> &pkt, uint16_t seq)
    {
        // The packet is copied into a fresh pool buffer and the sequence number is written into
        // that copy, so the source packet stays constant and can be offered again in the next
        // pass.
        uint8_t *b = Pool::The().Take();
        std::memcpy(b, pkt.data(), pkt.size());
        b[2] = static_cast<uint8_t>(seq >> 8);
        b[3] = static_cast<uint8_t>(seq);
        fx_->Process(handle_, b, static_cast<int32_t>(pkt.size()), VIDEC_REF_NONE);
    }
    bool ok = false;

private:
    const VidEcIntfcFxns *fx_;
    void *handle_;
    TagVidEcMemRec mem_[VIDEC_MEM_TAB_MAX] = {};
    std::unique_ptr<uint8_t[]> blocks_[2];
};

// Builds a 12-byte RTP header, one H.264 NAL header byte and pseudo-random filler. The same seed
// gives the same payload with or without the marker bit. The sequence number is left at zero for
// Feed to fill in.
std::vector<uint8_t> Packet(uint32_t seed, bool marker)
{
    std::vector<uint8_t> p(kPktLen);
    p[0] = 0x80;
    p[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | 96);
    p[7] = 1;
    p[12] = 0x41;
    uint32_t x = seed * 2654435761u + 1;
    // Unsigned overflow wraps by definition here, so the sequence is reproducible. The output is
    // taken from bits 16 to 23 because the low bits of such a generator repeat with short periods.
    for (uint32_t i = 13; i < kPktLen; ++i) {
        x = x * 1103515245u + 12345u;
        p[i] = static_cast<uint8_t>(x >> 16);
    }
    return p;
}

// data and coding hold raw pointers into pkts and parity. They survive growth of pkts, since
// moving an inner vector keeps its heap block, but a copied Group would still point into the one
// it was copied from.
struct Group {
    std::vector<std::vector<uint8_t>> pkts;
    std::vector<uint8_t *> data; // payloads
    std::vector<std::vector<uint8_t>> parity;
    std::vector<uint8_t *> coding;
    std::vector<uint8_t> matrix; // n x K, row = check packet
    std::vector<uint8_t> tables;
    explicit Group(unsigned k, unsigned n) : parity(n, std::vector<uint8_t>(kPayload)), matrix(n * k), tables(32 * k * n)
    {
        for (unsigned i = 0; i < k; ++i) {
            pkts.push_back(Packet(i, false));
            data.push_back(pkts.back().data() + 12);
        }
        for (auto &p : parity) {
            coding.push_back(p.data());
        }
        // The coefficients of our code: encode each unit vector with the encoder's own update.
        auto m = std::make_unique<videc::EcEncMgnt>();
        std::memset(m.get(), 0, sizeof(*m));
        m->uwRsChkNum = static_cast<uint16_t>(n);
        std::memcpy(m->aswRsGen, videc::kRsGen.row[n].g, sizeof(m->aswRsGen));
        // The code is linear, so encoding a payload of 1 at position col and 0 elsewhere yields
        // column col of the matrix. With k = 10 and col = 3, ten one-byte updates run, the fourth
        // carrying the 1, and rows[i] ends as the coefficient of packet 3 in check row i.
        for (unsigned col = 0; col < k; ++col) {
            std::vector<uint8_t> rows(n, 0);
            std::vector<uint8_t *> rp;
            for (unsigned i = 0; i < n; ++i) {
                rp.push_back(&rows[i]);
            }
            // The zero packets must be fed as well: the call takes no packet index, so a packet's
            // position is conveyed just by how many updates come before and after it.
            for (unsigned d = 0; d < k; ++d) {
                const uint8_t one = d == col ? 1 : 0;
                videc::EcEncH264RsParityUpdate(&one, m.get(), 1, 1, rp.data());
            }
            for (unsigned i = 0; i < n; ++i) {
                matrix[i * k + col] = rows[i];
            }
        }
        // ISA-L expands each coefficient into 32 bytes, hence the 32 * k * n size of tables.
        ec_init_tables(static_cast<int>(k), static_cast<int>(n), matrix.data(), tables.data());
    }
};

EcEncParams RsParams(unsigned k, unsigned n)
{
    EcEncParams p{};
    p.udwOpenFlag = 1;
    p.eVidPtl = VIDEC_PTL_H264;
    p.eEcMode = VIDEC_MODE_RS;
    p.udwVidBand = 4000000;
    p.uwMultiFrm = 40;
    // One reference row is set to K data and n check packets; the others stay zero from the value
    // initialisation.
    p.astRsRef[VIDEC_REF_NPF] = EcEncRsRefRow{k, n, 1456};
    return p;
}

void BM_RsOurs(benchmark::State &state)
{
    const unsigned k = static_cast<unsigned>(state.range(0));
    const unsigned n = static_cast<unsigned>(state.range(1));
    Group g(k, n);
    Enc e(RsParams(k, n));
    if (!e.ok) {
        state.SkipWithError("init");
        return;
    }
    uint16_t seq = 0;
    for (auto _ : state) {
        // One pass feeds exactly K packets, which is one group. The sequence number runs on across
        // passes and wraps at 65536.
        for (unsigned i = 0; i < k; ++i) {
            e.Feed(g.pkts[i], seq++);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k * kPayload);
    // Items are payload bytes here, so ratios between benchmarks compare time per byte.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k * kPayload);
}

// What BM_RsOurs spends outside the encoder: each packet copied into a pool buffer and given
// back, as the encoder's send would.
void BM_RsFeedFloor(benchmark::State &state)
{
    const unsigned k = static_cast<unsigned>(state.range(0));
    // The check count is fixed at 2 because just the packets are used. The benchmark is still
    // registered with both arguments so that its name lines up with the others, as in
    // BM_RsFeedFloor/10/4.
    Group g(k, 2);
    for (auto _ : state) {
        for (unsigned i = 0; i < k; ++i) {
            uint8_t *b = Pool::The().Take();
            std::memcpy(b, g.pkts[i].data(), g.pkts[i].size());
            // Without this the compiler could drop a copy whose result is never read.
            benchmark::DoNotOptimize(b);
            Pool::Snd(0, b, kPktLen);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k * kPayload);
}

void BM_RsIsal(benchmark::State &state)
{
    const unsigned k = static_cast<unsigned>(state.range(0));
    const unsigned n = static_cast<unsigned>(state.range(1));
    Group g(k, n);
    for (auto _ : state) {
        ec_encode_data(static_cast<int>(kPayload), static_cast<int>(k), static_cast<int>(n), g.tables.data(),
                       g.data.data(), g.coding.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k * kPayload);
}

void BM_RsIsalUpdate(benchmark::State &state)
{
    const unsigned k = static_cast<unsigned>(state.range(0));
    const unsigned n = static_cast<unsigned>(state.range(1));
    Group g(k, n);
    for (auto _ : state) {
        // The incremental call XORs each packet's contribution into the parity rows, so they have
        // to start at zero in every pass.
        for (auto &p : g.parity) {
            std::memset(p.data(), 0, kPayload);
        }
        for (unsigned i = 0; i < k; ++i) {
            ec_encode_data_update(static_cast<int>(kPayload), static_cast<int>(k), static_cast<int>(n),
                                  static_cast<int>(i), g.tables.data(), g.data[i], g.coding.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k * kPayload);
}

void BM_RsScalar(benchmark::State &state)
{
    const unsigned k = static_cast<unsigned>(state.range(0));
    const unsigned n = static_cast<unsigned>(state.range(1));
    Group g(k, n);
    for (auto _ : state) {
        for (unsigned i = 0; i < n; ++i) {
            uint8_t *out = g.coding[i];
            std::memset(out, 0, kPayload);
            for (unsigned d = 0; d < k; ++d) {
                // A product is the exponential of the sum of two logs. Zero has no log and is
                // marked by a negative entry, hence the test on both factors below. Logs run from
                // 0 to 254, so the sum can reach 508, and exp is indexed without a modulo.
                const int lc = videc::kGf.log[g.matrix[i * k + d]];
                const uint8_t *in = g.data[d];
                for (uint32_t j = 0; j < kPayload; ++j) {
                    const int ld = videc::kGf.log[in[j]];
                    out[j] ^= (lc < 0 || ld < 0) ? 0 : videc::kGf.exp[lc + ld];
                }
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k * kPayload);
}

// Registers nine K/n pairs. main spells the same pairs out as strings to find the results, so the
// two lists have to change together.
void RsArgs(benchmark::internal::Benchmark *b)
{
    for (int k : {10, 20, 40}) {
        for (int n : {2, 4, 12}) {
            b->Args({k, n});
        }
    }
}
BENCHMARK(BM_RsOurs)->Apply(RsArgs);
BENCHMARK(BM_RsIsal)->Apply(RsArgs);
BENCHMARK(BM_RsIsalUpdate)->Apply(RsArgs);
BENCHMARK(BM_RsScalar)->Apply(RsArgs);
BENCHMARK(BM_RsFeedFloor)->Apply(RsArgs);

// ---- TND: 30 frames of 6 to 29 packets --------------------------------------------------------

constexpr unsigned kFrames = 30;

// Gives 6, 13, 20, 27, 10, 17 for the first six frames. As 7 and 24 share no factor, 24 successive
// frames take each size from 6 to 29 once; frames 24 to 29 repeat the first six sizes, which makes
// 513 packets per pass.
unsigned FramePkts(unsigned f) { return 6 + (f * 7) % 24; }

void BM_TndOurs(benchmark::State &state)
{
    EcEncParams p{};
    p.udwOpenFlag = 1;
    p.eVidPtl = VIDEC_PTL_H264;
    p.eEcMode = VIDEC_MODE_TND;
    p.eTndMatIdx = 6; // TND_29_6
    Enc e(p);
    std::vector<std::vector<uint8_t>> last, mid;
    // 29 is the largest frame size FramePkts returns. Each packet exists with and without the
    // marker so that no header has to be rebuilt inside the timed loop.
    for (unsigned i = 0; i < 29; ++i) {
        mid.push_back(Packet(i, false));
        last.push_back(Packet(i, true));
    }
    uint16_t seq = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (unsigned f = 0; f < kFrames; ++f) {
            const unsigned n = FramePkts(f);
            for (unsigned i = 0; i < n; ++i) {
                // The last packet of a frame carries the marker. The timestamp is the same in all
                // these packets, so the marker is what sets one frame apart from the next.
                e.Feed(i + 1 == n ? last[i] : mid[i], seq++);
            }
            bytes += n * kPayload;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_TndOurs);

void BM_TndXorFloor(benchmark::State &state)
{
    std::vector<std::vector<uint8_t>> pkts;
    for (unsigned i = 0; i < 29; ++i) {
        pkts.push_back(Packet(i, false));
    }
    std::vector<uint8_t> acc(kPktLen);
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (unsigned f = 0; f < kFrames; ++f) {
            const unsigned n = FramePkts(f);
            for (unsigned i = 0; i < n; ++i) {
                // Starts at 12 to leave out the RTP header. acc is never reset between frames, as
                // its value does not matter, just the work of producing it.
                for (uint32_t j = 12; j < kPktLen; ++j) {
                    acc[j] ^= pkts[i][j];
                }
            }
            bytes += n * kPayload;
        }
        benchmark::DoNotOptimize(acc.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_TndXorFloor);

// Our parity equals ISA-L's over the same matrix (else the figures compare different work).
bool CrossCheck()
{
    for (unsigned n : {2u, 4u, 12u}) {
        const unsigned k = 20;
        Group g(k, n);
        auto m = std::make_unique<videc::EcEncMgnt>();
        std::memset(m.get(), 0, sizeof(*m));
        m->uwRsChkNum = static_cast<uint16_t>(n);
        std::memcpy(m->aswRsGen, videc::kRsGen.row[n].g, sizeof(m->aswRsGen));
        std::vector<std::vector<uint8_t>> rows(n, std::vector<uint8_t>(kPayload, 0));
        std::vector<uint8_t *> rp;
        for (auto &r : rows) {
            rp.push_back(r.data());
        }
        for (unsigned d = 0; d < k; ++d) {
            videc::EcEncH264RsParityUpdate(g.data[d], m.get(), kPayload, kPayload, rp.data());
        }
        ec_encode_data(static_cast<int>(kPayload), static_cast<int>(k), static_cast<int>(n), g.tables.data(),
                       g.data.data(), g.coding.data());
        for (unsigned i = 0; i < n; ++i) {
            // coding points into parity, so g.parity holds what ISA-L has just written. The matrix
            // came from one-byte payloads, and this compares full 1200-byte rows.
            if (rows[i] != g.parity[i]) {
                std::printf("parity differs from ISA-L: n %u row %u\n", n, i);
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // A mismatch does not stop the run: the figures are still printed, followed by the verdict,
    // and the exit code becomes 1.
    const bool same = CrossCheck();
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    vyra::bench::PrintLoadAverage("before");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    std::printf("parity bit-exact with ISA-L ec_encode_data: %s\n", same ? "yes" : "NO");
    // Each string is appended to a benchmark name, giving for example BM_RsOurs/10/2, and must
    // match the registered arguments exactly.
    for (const char *args : {"10/2", "10/4", "10/12", "20/2", "20/4", "20/12", "40/2", "40/4", "40/12"}) {
        const std::string ours = std::string("BM_RsOurs/") + args;
        const char *bases[][2] = {{"BM_RsIsal/", "ISA-L ec_encode_data"},
                                  {"BM_RsIsalUpdate/", "ISA-L ec_encode_data_update"},
                                  {"BM_RsScalar/", "scalar log/antilog"},
                                  {"BM_RsFeedFloor/", "the harness's copy of the packets (included in ours)"}};
        for (const auto &b : bases) {
            const std::string label = std::string("RS K/n ") + args + " VidEcEncProcess / " + b[1];
            reporter.PrintRatio(ours, std::string(b[0]) + args, label.c_str());
        }
    }
    reporter.PrintRatio("BM_TndOurs", "BM_TndXorFloor", "TND 30 frames of 6-29 packets / plain XOR");
    benchmark::Shutdown();
    return same ? 0 : 1;
}
