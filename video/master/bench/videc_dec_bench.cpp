// The VidEc decoder's recovery against baselines in the same run: Reed-Solomon erasure decoding
// of a group (K = 20 packets of 1200 bytes, as many erasures as check rows) through
// VidEcDecProcess against ISA-L (matrix inversion and ec_encode_data over the surviving rows)
// and a scalar Gaussian elimination with log/antilog tables; TND decoding of 30 groups with one
// loss each against our encoder on the same frames.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/loss_model.h"
#include "vyra_bench_ratio.h"
#include "vyra_video_videc.h"

namespace {

// Times loss recovery by the decoder against two matrix-based baselines, then measures how much
// loss remains under random channels. Frames makes packets, Encode turns them into the wire
// sequence by capturing what the encoder sends, and selected wire packets are fed to a Dec.
// Encoder and decoder share one Pool, whose capture pointer and delivered counter are the way
// results get out of the callbacks. The baselines skip the wire and work on a Survivors set with
// the same erasure pattern.
constexpr uint32_t kPayload = 1200;
constexpr unsigned kK = 20;

// A free list of 512 buffers behind static callbacks, used by encoder and decoder alike. A buffer
// given to a callback other than Get goes back on the list at once, so its contents must be copied
// first if they are needed later.
class Pool {
public:
    Pool() : mem_(new uint8_t[kBufs * VIDEC_RTP_BUF_SIZE])
    {
        for (unsigned i = 0; i < kBufs; ++i) {
            free_.push_back(mem_.get() + i * VIDEC_RTP_BUF_SIZE);
        }
    }
    static Pool &The()
    {
        static Pool p;
        return p;
    }
    // Requires a free buffer; Get checks for one first, while the feeding loops rely on earlier
    // buffers having come back.
    uint8_t *Take()
    {
        uint8_t *b = free_.back();
        free_.pop_back();
        return b;
    }
    static int32_t Get(uint32_t, uint8_t **pp, uint32_t *size)
    {
        if (The().free_.empty()) {
            return 1;
        }
        *pp = The().Take();
        *size = VIDEC_RTP_BUF_SIZE;
        return 0;
    }
    // Returns a buffer without counting it, unlike DecSnd, so delivered reflects just the packets
    // handed on by the decoder.
    static int32_t Rtn(uint32_t, uint8_t *b, uint32_t)
    {
        The().free_.push_back(b);
        return 0;
    }
    static int32_t EncSnd(uint32_t, uint8_t *b, uint32_t len)
    {
        // The packet is copied before its buffer is recycled. With capture null, as in
        // BM_TndEncBase, no copy is made and the encoder timing stays free of it.
        if (The().capture != nullptr && len != 0) {
            The().capture->emplace_back(b, b + len);
        }
        The().free_.push_back(b);
        return 0;
    }
    static int32_t DecSnd(uint32_t, uint8_t *b, uint32_t, uint32_t)
    {
        ++The().delivered;
        The().free_.push_back(b);
        return 0;
    }
    std::vector<std::vector<uint8_t>> *capture = nullptr;
    uint64_t delivered = 0;

private:
    static constexpr unsigned kBufs = 512;
    std::unique_ptr<uint8_t[]> mem_;
    std::vector<uint8_t *> free_;
};

std::vector<uint8_t> Packet(uint16_t seq, uint32_t ts, bool marker, uint32_t seed)
{
    // Twelve bytes of RTP header followed by 0x61 as the first payload byte. The filler loop
    // therefore starts at 1, giving 12 + 1200 bytes in total.
    std::vector<uint8_t> p = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | 96), static_cast<uint8_t>(seq >> 8),
                              static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                              static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 1, 2, 3, 4, 0x61};
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 1; i < kPayload; ++i) {
        x = x * 1103515245u + 12345u;
        p.push_back(static_cast<uint8_t>(x >> 16));
    }
    return p;
}

std::vector<std::vector<uint8_t>> Frames(unsigned frames, unsigned per)
{
    std::vector<std::vector<uint8_t>> in;
    for (unsigned f = 0; f < frames; ++f) {
        for (unsigned i = 0; i < per; ++i) {
            // The sequence number is the packet's index in the whole list, so it runs on across
            // frames. Packets of a frame share a timestamp and the last one has the marker. The
            // seed f * 97 + i differs for every packet as long as a frame has at most 97.
            in.push_back(Packet(static_cast<uint16_t>(in.size()), 3003 * f, i + 1 == per, f * 97 + i));
        }
    }
    return in;
}

// Memory and handle for one encoder (two blocks) or decoder (three blocks). Destroying it releases
// the memory without calling the library's Free, so the user has to call that first, passing tab.
template <class Params, class Fx> struct Blocks {
    std::unique_ptr<uint8_t[]> mem[3];
    TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX] = {};
    void *h = nullptr;
    bool Make(const Fx *fx, const Params &p, int n)
    {
        fx->Alloc(&p, tab, VIDEC_MEM_TAB_MAX);
        for (int i = 0; i < n; ++i) {
            mem[i].reset(new uint8_t[tab[i].udwSize + 16]);
            tab[i].pBaseAddr = mem[i].get();
            // The address moves up by 1 to 16 bytes to a multiple of 16, which is why 16 bytes
            // more than requested are allocated.
            tab[i].pAlignAddr = reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(mem[i].get()) + 16) & ~uintptr_t{15});
        }
        h = tab[0].pAlignAddr;
        return fx->Init(h, &p, tab, n) == 0;
    }
};

EcEncParams EncParams(uint32_t mode, unsigned chk)
{
    EcEncParams p{};
    p.udwChanNo = 1;
    p.udwOpenFlag = 1;
    p.eVidPtl = VIDEC_PTL_H264;
    p.eEcMode = mode;
    p.eTndMatIdx = 2;
    p.udwVidBand = 2000000;
    p.uwSliceCutFlag = 1;
    p.uwSliceLen = 1456;
    p.uwMultiFrm = 1;
    p.ucStndMatSat = 100;
    p.udwEncOutType = 2;
    // Every reference row gets the same K and check count, so the group shape does not depend on
    // which row the encoder picks.
    for (auto &row : p.astRsRef) {
        row = EcEncRsRefRow{kK, chk, 1456};
    }
    return p;
}

// Runs a whole encoder lifetime and returns the packets it sent, data and check, in order. The
// result is empty if Init fails.
std::vector<std::vector<uint8_t>> Encode(const EcEncParams &p, const std::vector<std::vector<uint8_t>> &in)
{
    const VidEcIntfcFxns *fx = VidEcEncGetIntfcFxnc();
    Blocks<EcEncParams, VidEcIntfcFxns> b;
    std::vector<std::vector<uint8_t>> wire;
    if (!b.Make(fx, p, 2)) {
        return wire;
    }
    fx->SetRtpBufFunc(b.h, Pool::Get, Pool::EncSnd);
    Pool::The().capture = &wire;
    for (const auto &pkt : in) {
        uint8_t *buf = Pool::The().Take();
        std::memcpy(buf, pkt.data(), pkt.size());
        fx->Process(b.h, buf, static_cast<int32_t>(pkt.size()), VIDEC_REF_NONE);
    }
    // Free runs while capture is still set, so anything sent during it would be recorded too. The
    // pointer is then cleared because it refers to a local vector, and later encoders use the same
    // callback.
    fx->Free(b.h, b.tab);
    Pool::The().capture = nullptr;
    return wire;
}

// Recognises a check packet by an H.264 SEI NAL header (0x06) followed by the given payload type.
// The size test comes first so that bytes 12 and 13 exist.
bool IsCheck(const std::vector<uint8_t> &p, uint8_t type) { return p.size() > 14 && p[12] == 0x06 && p[13] == type; }

// The wire of many groups and, per group, the packets to feed (data erasures left out).
struct Stream {
    std::vector<std::vector<uint8_t>> wire;
    std::vector<std::vector<size_t>> groups; // wire indices to feed, per group
};

Stream RsStream(unsigned chk, unsigned groups)
{
    Stream s;
    s.wire = Encode(EncParams(VIDEC_MODE_RS, chk), Frames(groups, kK));
    std::vector<size_t> cur;
    unsigned dataInGroup = 0;
    bool lastCheck = false;
    for (size_t i = 0; i < s.wire.size(); ++i) {
        const bool c = IsCheck(s.wire[i], 172);
        // The first data packet after a check packet opens a new group.
        if (!c && lastCheck) {
            s.groups.push_back(cur);
            cur.clear();
            dataInGroup = 0;
        }
        // As many data erasures as check rows, spread over the group.
        if (!c && dataInGroup++ % (kK / chk) == 0 && dataInGroup <= chk * (kK / chk)) {
            // lastCheck must be updated for a dropped packet as well. The first data packet of a
            // group is always dropped, and without this the next one would look like another group
            // start.
            lastCheck = c;
            continue;
        }
        cur.push_back(i);
        lastCheck = c;
    }
    // No data follows the last group's check packets, so that group has to be added here.
    s.groups.push_back(cur);
    return s;
}

// Owns one decoder on pool buffers. ok is set once Init and the callback registration have both
// succeeded.
class Dec {
public:
    Dec()
    {
        EcDecParams p{};
        p.udwChanNo = 2;
        p.udwOpenFlag = 1;
        p.udwVidPtl = VIDEC_PTL_H264;
        p.TraceLevel = 2;
        ok = b_.Make(VidEcDecGetIntfcFxnc(), p, 3) &&
             VidEcDecSetRtpBufFunc(b_.h, Pool::Get, Pool::Rtn, Pool::DecSnd) == 0;
    }
    ~Dec() { VidEcDecFree(b_.h, b_.tab); }
    void Feed(const std::vector<uint8_t> &pkt)
    {
        // Process works on a pool copy, so the captured wire packet stays unchanged and can be fed
        // again to a later decoder.
        uint8_t *buf = Pool::The().Take();
        std::memcpy(buf, pkt.data(), pkt.size());
        VidEcDecProcess(b_.h, buf, static_cast<int32_t>(pkt.size()));
    }
    bool ok = false;

private:
    Blocks<EcDecParams, VidEcDecIntfcFxns> b_;
};

void BM_RsDecOurs(benchmark::State &state)
{
    const unsigned chk = static_cast<unsigned>(state.range(0));
    const Stream s = RsStream(chk, 64);
    auto dec = std::make_unique<Dec>();
    size_t g = 1;
    for (auto _ : state) {
        // Groups 1 to 63 are fed to one decoder, one per pass. When they run out, a fresh decoder
        // replaces it with the clock paused, because replaying the wire would repeat sequence
        // numbers the old one has already seen.
        if (g == s.groups.size()) {
            state.PauseTiming();
            dec = std::make_unique<Dec>();
            g = 1;
            state.ResumeTiming();
        }
        for (size_t i : s.groups[g]) {
            dec->Feed(s.wire[i]);
        }
        ++g;
    }
    // Counts the payload of all 20 data packets, though fewer are fed, so the figure has the same
    // unit as the baselines.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kK * kPayload);
}

// The code as a generator matrix (data rows, then check row k: the coefficient of degree
// C' - 1 - k of the data polynomial modulo prod (x + alpha^i)).
std::vector<uint8_t> Generator(unsigned d, unsigned c)
{
    std::vector<uint8_t> g(c + 1, 0);
    // The product is built one factor at a time, lowest degree first. For c = 2 it goes from 1 to
    // x + 2 and then, with a = 4, to x^2 + 6x + 8, stored as 8, 6, 1.
    g[0] = 1;
    uint8_t a = 1;
    for (unsigned i = 1; i <= c; ++i) {
        a = gf_mul(a, 2);
        std::vector<uint8_t> ng(c + 1, 0);
        for (unsigned k = 0; k <= c; ++k) {
            ng[k] = static_cast<uint8_t>((k > 0 ? g[k - 1] : 0) ^ gf_mul(g[k], a));
        }
        g = ng;
    }
    const unsigned n = d + c;
    std::vector<uint8_t> m(n * d, 0);
    // Data packet i stands for x^(n-1-i): with 20 data and 4 check rows, packet 0 is x^23 and
    // packet 19 is x^4. Its remainder gives column i of the check rows.
    for (unsigned i = 0; i < d; ++i) {
        m[i * d + i] = 1;
        std::vector<uint8_t> r(n, 0);
        r[n - 1 - i] = 1;
        for (int deg = static_cast<int>(n) - 1; deg >= static_cast<int>(c); --deg) {
            // f is saved before the inner loop because the step k = c clears r[deg] itself: the
            // leading coefficient of g is 1, so f is XORed with f. When the outer loop ends, just
            // the c lowest coefficients can be nonzero.
            const uint8_t f = r[deg];
            for (unsigned k = 0; f != 0 && k <= c; ++k) {
                r[deg - c + k] ^= gf_mul(f, g[k]);
            }
        }
        for (unsigned k = 0; k < c; ++k) {
            // The remainder is read from its highest degree down, so check row 0 takes r[c - 1].
            m[(d + k) * d + i] = r[c - 1 - k];
        }
    }
    return m;
}

// The surviving rows of one group (data rows that arrived, then every check row) for the baselines.
struct Survivors {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<unsigned> index; // row of the code
    std::vector<unsigned> lost;  // erased data rows
    std::vector<uint8_t> gen;
};

// Picks the same erasures as RsStream: packets 0, 5, 10, 15 for 4 check rows, packets 0 to 11 for
// 12. Check rows then fill the set up to 20, since a square matrix is needed for inversion. The
// row contents are constant filler, not a real codeword, so the recovered bytes have no meaning
// and just the timing counts.
Survivors MakeSurvivors(unsigned chk)
{
    Survivors s;
    s.gen = Generator(kK, chk);
    for (unsigned i = 0; i < kK; ++i) {
        if (i % (kK / chk) == 0 && i / (kK / chk) < chk) {
            s.lost.push_back(i);
            continue;
        }
        s.rows.emplace_back(kPayload, static_cast<uint8_t>(i * 31));
        s.index.push_back(i);
    }
    for (unsigned k = 0; s.rows.size() < kK; ++k) {
        s.rows.emplace_back(kPayload, static_cast<uint8_t>(k * 17 + 5));
        s.index.push_back(kK + k);
    }
    return s;
}

void BM_RsDecIsal(benchmark::State &state)
{
    const unsigned chk = static_cast<unsigned>(state.range(0));
    Survivors s = MakeSurvivors(chk);
    std::vector<uint8_t> b(kK * kK), inv(kK * kK), coef(chk * kK), tbls(32 * kK * chk);
    std::vector<std::vector<uint8_t>> out(chk, std::vector<uint8_t>(kPayload));
    std::vector<uint8_t *> src(kK), dst(chk);
    for (unsigned i = 0; i < kK; ++i) {
        src[i] = s.rows[i].data();
    }
    for (unsigned e = 0; e < chk; ++e) {
        dst[e] = out[e].data();
    }
    // Inversion and table setup are inside the timed loop because they depend on which rows were
    // lost.
    for (auto _ : state) {
        for (unsigned i = 0; i < kK; ++i) {
            // The matrix is copied again in every pass because gf_invert_matrix overwrites its
            // input.
            std::memcpy(&b[i * kK], &s.gen[s.index[i] * kK], kK);
        }
        gf_invert_matrix(b.data(), inv.data(), kK);
        for (unsigned e = 0; e < chk; ++e) {
            // Row r of the inverse expresses data packet r in terms of the survivors, so just the
            // rows of the lost packets are needed. Its columns follow the order of s.index, which
            // src has to share.
            std::memcpy(&coef[e * kK], &inv[s.lost[e] * kK], kK);
        }
        ec_init_tables(kK, static_cast<int>(chk), coef.data(), tbls.data());
        ec_encode_data(kPayload, kK, static_cast<int>(chk), tbls.data(), src.data(), dst.data());
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kK * kPayload);
}

// Log and antilog tables for GF(256) with generator 2 and polynomial 0x11D, the field ISA-L's
// gf_mul uses, so they fit the matrix from Generator. exp runs past one period of 255, so a sum of
// two logs, at most 508, needs no modulo.
struct Gf {
    uint8_t exp[512];
    int log[256];
    Gf()
    {
        unsigned x = 1;
        for (int i = 0; i < 512; ++i) {
            exp[i] = static_cast<uint8_t>(x);
            x <<= 1;
            if (x & 0x100) {
                x ^= 0x11D;
            }
        }
        log[0] = -1;
        // Stops at 254 because exp[255] is 1 again; going further would overwrite log[1] = 0 with
        // 255.
        for (int i = 0; i < 255; ++i) {
            log[exp[i]] = i;
        }
    }
    // Zero is tested before the lookup because its log of -1 is just a marker.
    uint8_t Mul(uint8_t a, uint8_t b) const { return a == 0 || b == 0 ? 0 : exp[log[a] + log[b]]; }
};

void BM_RsDecScalar(benchmark::State &state)
{
    const unsigned chk = static_cast<unsigned>(state.range(0));
    static const Gf gf;
    Survivors s = MakeSurvivors(chk);
    std::vector<std::vector<uint8_t>> out(chk, std::vector<uint8_t>(kPayload));
    // Twenty rows of forty bytes: B on the left, the identity on the right, which becomes the
    // inverse as B is reduced.
    std::vector<uint8_t> a(kK * 2 * kK);
    for (auto _ : state) {
        // Gauss-Jordan on [B | I] over GF(256).
        for (unsigned i = 0; i < kK; ++i) {
            for (unsigned j = 0; j < kK; ++j) {
                a[i * 2 * kK + j] = s.gen[s.index[i] * kK + j];
                a[i * 2 * kK + kK + j] = i == j ? 1 : 0;
            }
        }
        for (unsigned col = 0; col < kK; ++col) {
            unsigned piv = col;
            // The search has no upper bound and relies on the matrix being invertible, which
            // guarantees a nonzero entry at or below the diagonal.
            while (a[piv * 2 * kK + col] == 0) {
                ++piv;
            }
            for (unsigned j = 0; j < 2 * kK && piv != col; ++j) {
                std::swap(a[piv * 2 * kK + j], a[col * 2 * kK + j]);
            }
            // The inverse of a is the exponential of 255 minus its log. For 1 that is exp[255],
            // which is 1 again.
            const uint8_t inv = gf.exp[255 - gf.log[a[col * 2 * kK + col]]];
            for (unsigned j = 0; j < 2 * kK; ++j) {
                a[col * 2 * kK + j] = gf.Mul(a[col * 2 * kK + j], inv);
            }
            for (unsigned r = 0; r < kK; ++r) {
                // The factor is read once before the row is changed, since the step at j = col
                // turns that very entry into zero.
                const uint8_t f = a[r * 2 * kK + col];
                for (unsigned j = 0; r != col && f != 0 && j < 2 * kK; ++j) {
                    a[r * 2 * kK + j] ^= gf.Mul(f, a[col * 2 * kK + j]);
                }
            }
        }
        for (unsigned e = 0; e < chk; ++e) {
            uint8_t *o = out[e].data();
            std::memset(o, 0, kPayload);
            for (unsigned i = 0; i < kK; ++i) {
                // A zero coefficient gives c = -1, and the condition c >= 0 then skips the whole
                // row.
                const int c = gf.log[a[s.lost[e] * 2 * kK + kK + i]];
                const uint8_t *in = s.rows[i].data();
                for (uint32_t col = 0; c >= 0 && col < kPayload; ++col) {
                    if (in[col] != 0) {
                        o[col] ^= gf.exp[gf.log[in[col]] + c];
                    }
                }
            }
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kK * kPayload);
}

// Both counts are at most K, which the step K / chk requires, and main uses the same two values in
// the result names.
BENCHMARK(BM_RsDecOurs)->Arg(4)->Arg(12);
BENCHMARK(BM_RsDecIsal)->Arg(4)->Arg(12);
BENCHMARK(BM_RsDecScalar)->Arg(4)->Arg(12);

// TND: 30 frames of 10 packets, one data packet of each group lost.
constexpr unsigned kTndFrames = 30;
constexpr unsigned kTndPer = 10;

void BM_TndDecOurs(benchmark::State &state)
{
    const auto wire = Encode(EncParams(VIDEC_MODE_TND, 0), Frames(kTndFrames, kTndPer));
    std::vector<size_t> feed;
    unsigned inGroup = 0;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (IsCheck(wire[i], 169)) {
            inGroup = 0;
        } else if (inGroup++ == 3) {
            continue;
        }
        feed.push_back(i);
    }
    for (auto _ : state) {
        // A fresh decoder per pass is needed because the same wire is replayed. Its setup and
        // teardown are timed, as are the encoder's in BM_TndEncBase.
        Dec dec;
        for (size_t i : feed) {
            dec.Feed(wire[i]);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTndFrames * kTndPer);
}

void BM_TndEncBase(benchmark::State &state)
{
    const auto in = Frames(kTndFrames, kTndPer);
    const VidEcIntfcFxns *fx = VidEcEncGetIntfcFxnc();
    for (auto _ : state) {
        Blocks<EcEncParams, VidEcIntfcFxns> b;
        b.Make(fx, EncParams(VIDEC_MODE_TND, 0), 2);
        fx->SetRtpBufFunc(b.h, Pool::Get, Pool::EncSnd);
        for (const auto &pkt : in) {
            uint8_t *buf = Pool::The().Take();
            std::memcpy(buf, pkt.data(), pkt.size());
            fx->Process(b.h, buf, static_cast<int32_t>(pkt.size()), VIDEC_REF_NONE);
        }
        fx->Free(b.h, b.tab);
    }
    // Items are packets here, 300 per pass on both sides of the TND ratio, not bytes as in the
    // Reed-Solomon runs.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTndFrames * kTndPer);
}

BENCHMARK(BM_TndDecOurs);
BENCHMARK(BM_TndEncBase);

// Recovery under the seeded loss models: the share of the data packets sent that the decoder
// does not deliver, before (the channel's) and after decoding.
template <class Model> void PrintRecovery(const char *scheme, const char *model, uint32_t mode, Model m)
{
    EcEncParams p = EncParams(mode, 4);
    p.ucStndMatIdx = 10; // 24 x 7
    p.eTndMatIdx = 9;    // by frame size
    const auto in = Frames(60, kK);
    const auto wire = Encode(p, in);
    const uint8_t chkType = mode == VIDEC_MODE_TND ? 169 : mode == VIDEC_MODE_STND ? 170 : 172;
    uint64_t data = 0;
    uint64_t lost = 0;
    // The counter also holds deliveries from earlier runs, so the result is taken as a difference.
    const uint64_t before = Pool::The().delivered;
    {
        // The inner scope destroys the decoder before the counter is read again, so packets handed
        // on during its Free are included.
        Dec dec;
        for (const auto &pkt : wire) {
            const bool check = IsCheck(pkt, chkType);
            // The model is stepped for check packets too, so a loss burst can span data and check
            // packets as it would on the wire.
            const bool drop = m.Drop();
            data += check ? 0 : 1;
            lost += !check && drop ? 1 : 0;
            if (!drop) {
                dec.Feed(pkt);
            }
        }
    }
    const uint64_t delivered = Pool::The().delivered - before;
    // Both shares refer to data packets sent. With 1200 sent, 60 dropped and 1188 delivered, the
    // line reads 5.00 % lost and 1.00 % after decoding.
    std::printf("recovery %s %s: %.2f %% of %llu data packets lost, %.2f %% after decoding\n", scheme, model,
                100.0 * static_cast<double>(lost) / static_cast<double>(data), static_cast<unsigned long long>(data),
                100.0 * static_cast<double>(data - delivered) / static_cast<double>(data));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    vyra::bench::PrintLoadAverage("before");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    // The argument completes the registered name, as in BM_RsDecOurs/12, so it must match what was
    // passed to Arg.
    for (const char *arg : {"4", "12"}) {
        const std::string ours = std::string("BM_RsDecOurs/") + arg;
        reporter.PrintRatio(ours, std::string("BM_RsDecIsal/") + arg,
                            (std::string("RS K 20 C' ") + arg + " VidEcDecProcess / ISA-L invert + ec_encode_data").c_str());
        reporter.PrintRatio(ours, std::string("BM_RsDecScalar/") + arg,
                            (std::string("RS K 20 C' ") + arg + " VidEcDecProcess / scalar Gauss-Jordan").c_str());
    }
    reporter.PrintRatio("BM_TndDecOurs", "BM_TndEncBase", "TND 30 groups, one loss each: decoder / our encoder");
    const struct {
        const char *name;
        uint32_t mode;
    } schemes[] = {{"TND", VIDEC_MODE_TND}, {"STND 24x7", VIDEC_MODE_STND}, {"RS 20/4", VIDEC_MODE_RS}};
    // A new model with the same seed is built for each call, so every scheme starts from the same
    // channel state. This runs after the benchmarks and is not timed.
    for (const auto &sc : schemes) {
        PrintRecovery(sc.name, "Bernoulli 5 %", sc.mode, vyratest::Bernoulli(5, 0.05));
        PrintRecovery(sc.name, "Gilbert-Elliott 5 %, bursts of 2", sc.mode, vyratest::GilbertElliott(5, 0.05, 2.0));
    }
    benchmark::Shutdown();
    return 0;
}
