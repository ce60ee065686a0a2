// The sliding-window FEC's inner loops against baselines in the same run: the row multiply-add
// over a 1500-byte row against ISA-L gf_vect_mad and a scalar log/antilog loop, and one frame's
// parity (K = 24, 8 parity rows, W = 5, 1200-byte slots) against ISA-L ec_encode_data over the
// same 120 x 8 Cauchy block and a scalar evaluation; and the SEC6 encoder's cost per group of a
// 4 Mbit/s 1080p30 stream (groups of k = 8, 16, 24 and 32 packets of 1200 bytes, 8 checks, W 3)
// against ISA-L ec_encode_data over the same 3k x 8 block of 1500-byte slots and the memcpy floor
// of forwarding the packets (a code column holds at most 24 information rows: the encoder runs
// k 32 as groups of 24, and its baseline is that group's block), and against the job a user sees,
// ISA-L protecting the k packets with 8 checks;
// the SEC6 decoder per group of the same stream with no loss and with 5 % random loss, against
// solving the same erasures with ISA-L (gf_invert_matrix + ec_encode_data) and with a scalar
// Cauchy RS; and a receiving channel's start, reset and end against a group's decoding.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sec6/cauchy_rs.h"
#include "sec6/matrix_codec.h"
#include "sec6/sec6_dec_adapt.h"
#include "sec6/sec6_enc_adapt.h"
#include "sec6/sec6_format.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr int32_t kRow = 1500;
constexpr uint32_t kSlot = 1200;
constexpr uint32_t kK = 24;
constexpr uint32_t kR = 24;
constexpr uint32_t kW = 5;
constexpr uint32_t kChecks = 8;

std::vector<uint8_t> Random(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) {
        b = static_cast<uint8_t>(rng());
    }
    return v;
}

uint8_t ScalarMul(const sec6::GfTables &t, uint8_t a, uint8_t b)
{
    return (a == 0 || b == 0) ? 0 : static_cast<uint8_t>(t.gfExp[(t.gfLog[a] + t.gfLog[b]) % 255]);
}

void BM_Sec6MulAdd(benchmark::State &state)
{
    const sec6::CauchyRS rs(8);
    const auto c = static_cast<uint8_t>(state.range(0));
    std::vector<uint8_t> src = Random(kRow, 1);
    std::vector<uint8_t> dst = Random(kRow, 2);
    for (auto _ : state) {
        rs.matrix_multiply_add_list(dst.data(), c, src.data(), kRow);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRow);
}

void BM_Sec6IsalMad(benchmark::State &state)
{
    const auto c = static_cast<unsigned char>(state.range(0));
    std::vector<uint8_t> src = Random(kRow, 1);
    std::vector<uint8_t> dst = Random(kRow, 2);
    unsigned char tbl[32];
    gf_vect_mul_init(c, tbl);
    for (auto _ : state) {
        gf_vect_mad(kRow, 1, 0, tbl, src.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRow);
}

void BM_Sec6ScalarMulAdd(benchmark::State &state)
{
    const sec6::GfTables &t = sec6::SharedGfTables();
    const auto c = static_cast<uint8_t>(state.range(0));
    std::vector<uint8_t> src = Random(kRow, 1);
    std::vector<uint8_t> dst = Random(kRow, 2);
    for (auto _ : state) {
        for (int32_t k = 0; k < kRow; ++k) {
            dst[k] ^= ScalarMul(t, c, src[k]);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRow);
}

// The frame's information: W columns of K rows.
struct Frame {
    Frame() : data(kW * kK)
    {
        for (uint32_t i = 0; i < kW * kK; ++i) {
            data[i] = Random(kSlot, 10 + i);
        }
    }
    std::vector<std::vector<uint8_t>> data;
};

void BM_Sec6FrameEncode(benchmark::State &state)
{
    int32_t result = -1;
    sec6::TCodec codec({{"CodecType", "matrix_fr"}, {"GaloisFieldExtensionDegree", "8"},
                        {"InfoPacketsPerFrame", "24"}, {"ParityPacketsPerFrame", "24"}, {"WindowSize", "5"},
                        {"BackwardSteps", "4"}},
                       result);
    sec6::TCircleVoidBuffer3D buf;
    uint32_t err = 0;
    buf.init(9, kK + kR, kSlot, &err);
    const Frame f;
    for (uint32_t s = 0; s < kW; ++s) {
        for (uint32_t i = 0; i < kK; ++i) {
            std::memcpy(buf.slot(s, i), f.data[s * kK + i].data(), kSlot);
        }
    }
    for (auto _ : state) {
        for (uint32_t r = 0; r < kChecks; ++r) {
            std::memset(buf.slot(0, kK + r), 0, kSlot);
        }
        codec.encode(&buf, kSlot, kChecks);
        benchmark::DoNotOptimize(buf.slot(0, kK));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kW * kK * kSlot);
}

void BM_Sec6IsalEncode(benchmark::State &state)
{
    const sec6::CauchyRS rs(8);
    // The same coefficients: parity r of section 0 over the window's K*W information rows.
    std::vector<unsigned char> coef(kChecks * kW * kK);
    for (uint32_t r = 0; r < kChecks; ++r) {
        for (uint32_t y = 0; y < kW * kK; ++y) {
            coef[r * kW * kK + y] = sec6::CauchyCoefficient(rs, r, y);
        }
    }
    std::vector<unsigned char> tbls(32 * coef.size());
    ec_init_tables(static_cast<int>(kW * kK), static_cast<int>(kChecks), coef.data(), tbls.data());
    Frame f;
    std::vector<unsigned char *> src;
    for (auto &d : f.data) {
        src.push_back(d.data());
    }
    std::vector<std::vector<uint8_t>> out(kChecks, std::vector<uint8_t>(kSlot));
    std::vector<unsigned char *> dst;
    for (auto &o : out) {
        dst.push_back(o.data());
    }
    for (auto _ : state) {
        ec_encode_data(static_cast<int>(kSlot), static_cast<int>(kW * kK), static_cast<int>(kChecks), tbls.data(),
                       src.data(), dst.data());
        benchmark::DoNotOptimize(dst[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kW * kK * kSlot);
}

void BM_Sec6ScalarEncode(benchmark::State &state)
{
    const sec6::CauchyRS rs(8);
    const sec6::GfTables &t = sec6::SharedGfTables();
    const Frame f;
    std::vector<std::vector<uint8_t>> out(kChecks, std::vector<uint8_t>(kSlot));
    for (auto _ : state) {
        for (uint32_t r = 0; r < kChecks; ++r) {
            std::memset(out[r].data(), 0, kSlot);
            for (uint32_t y = 0; y < kW * kK; ++y) {
                const uint8_t g = sec6::CauchyCoefficient(rs, r, y);
                for (uint32_t b = 0; b < kSlot; ++b) {
                    out[r][b] ^= ScalarMul(t, g, f.data[y][b]);
                }
            }
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kW * kK * kSlot);
}

// The encoder's send side: buffers come from and go back to a small free list, as from a pool.
std::vector<uint8_t *> g_free;

int32_t BenchGetBuf(uint32_t, uint8_t **buf, uint32_t *size)
{
    if (g_free.empty()) {
        return 1;
    }
    *buf = g_free.back();
    g_free.pop_back();
    *size = 2048;
    return 0;
}

int32_t BenchSndBuf(uint32_t, uint8_t *buf, uint32_t len)
{
    benchmark::DoNotOptimize(len);
    g_free.push_back(buf);
    return 0;
}

void BenchTrace(const char *, ...) {}

constexpr uint32_t kGroupPkts = 24;
constexpr uint32_t kPktLen = 1200;
constexpr uint32_t kGroupChecks = 8;

std::vector<uint8_t> StreamPacket(uint16_t seq, uint32_t ts, bool marker)
{
    std::vector<uint8_t> p = Random(kPktLen, seq);
    p[0] = 0x80;
    p[1] = static_cast<uint8_t>(96 | (marker ? 0x80 : 0));
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    p[4] = static_cast<uint8_t>(ts >> 24);
    p[5] = static_cast<uint8_t>(ts >> 16);
    p[6] = static_cast<uint8_t>(ts >> 8);
    p[7] = static_cast<uint8_t>(ts);
    p[12] = 0x61; // P slice
    return p;
}

// The group size the encoder runs with when asked for k.
uint32_t EncGroupSize(uint32_t k) { return k < sec6::kSec6GroupMax ? k : sec6::kSec6GroupMax; }

// range(0) is k, the data packets a group is asked for.
void BM_Sec6EncGroup(benchmark::State &state)
{
    const auto groupPkts = static_cast<uint32_t>(state.range(0));
    std::vector<std::vector<uint8_t>> store(96, std::vector<uint8_t>(2048));
    g_free.clear();
    for (auto &b : store) {
        g_free.push_back(b.data());
    }
    sec6::JbxvSec6EncAdapt enc;
    sec6::TagSec6EncInitialParam ip{0, 3, 1, BenchTrace};
    if (enc.InitSec6Enc(&ip) != 0 || enc.SetRtpBufFunc(BenchGetBuf, BenchSndBuf) != 0) {
        state.SkipWithError("encoder init failed");
        return;
    }
    sec6::TagSec6EncControlParam cp{};
    cp.isOpenFlag = 1;
    for (uint32_t k = 0; k < 6; ++k) {
        cp.dataNum[k] = EncGroupSize(groupPkts);
        cp.chkNum[k] = kGroupChecks;
        cp.cutLen[k] = 1400;
    }
    enc.SetSec6Param(&cp);
    uint16_t seq = 1;
    // Frames of 14 packets (4 Mbit/s at 30 frames/s); groups cross frame ends.
    std::vector<std::vector<uint8_t>> pkts;
    for (uint32_t i = 0; i < 14 * 12; ++i) {
        pkts.push_back(StreamPacket(static_cast<uint16_t>(i), (i / 14) * 3000, i % 14 == 13));
    }
    size_t next = 0;
    uint64_t failed = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < groupPkts; ++i) {
            const std::vector<uint8_t> &src = pkts[next];
            next = (next + 1) % pkts.size();
            uint8_t *buf = nullptr;
            uint32_t size = 0;
            BenchGetBuf(0, &buf, &size);
            std::memcpy(buf, src.data(), kPktLen);
            buf[2] = static_cast<uint8_t>(seq >> 8);
            buf[3] = static_cast<uint8_t>(seq);
            ++seq;
            failed += enc.DoSec6Enc(buf, kPktLen, 5) == 2 ? 1 : 0;
        }
    }
    enc.DeleteSec6Enc();
    state.counters["failed_groups"] = static_cast<double>(failed); // must stay 0
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * groupPkts * kPktLen);
}

// ISA-L's ec_encode_data of `sources` random rows of `rowBytes` into the 8 checks, with the
// Cauchy coefficients of the first sources; an iteration counts `items`.
void IsalCauchyEncode(benchmark::State &state, uint32_t sources, int rowBytes, int64_t items, uint64_t seed)
{
    const sec6::CauchyRS rs(8);
    std::vector<unsigned char> coef(kGroupChecks * sources);
    for (uint32_t r = 0; r < kGroupChecks; ++r) {
        for (uint32_t y = 0; y < sources; ++y) {
            coef[r * sources + y] = sec6::CauchyCoefficient(rs, r, y);
        }
    }
    std::vector<unsigned char> tbls(32 * coef.size());
    ec_init_tables(static_cast<int>(sources), static_cast<int>(kGroupChecks), coef.data(), tbls.data());
    std::vector<std::vector<uint8_t>> data;
    std::vector<unsigned char *> src;
    for (uint32_t i = 0; i < sources; ++i) {
        data.push_back(Random(static_cast<size_t>(rowBytes), seed + i));
        src.push_back(data.back().data());
    }
    std::vector<std::vector<uint8_t>> out(kGroupChecks, std::vector<uint8_t>(static_cast<size_t>(rowBytes)));
    std::vector<unsigned char *> dst;
    for (auto &o : out) {
        dst.push_back(o.data());
    }
    for (auto _ : state) {
        ec_encode_data(rowBytes, static_cast<int>(sources), static_cast<int>(kGroupChecks), tbls.data(), src.data(),
                       dst.data());
        benchmark::DoNotOptimize(dst[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * items);
}

// ISA-L over the window of the group the encoder runs for k = range(0): 3 of its columns.
void BM_Sec6IsalGroup(benchmark::State &state)
{
    const uint32_t groupPkts = EncGroupSize(static_cast<uint32_t>(state.range(0)));
    IsalCauchyEncode(state, 3 * groupPkts, kRow, static_cast<int64_t>(groupPkts) * kPktLen, 100);
}

// The job as a user meets it, whatever the code: the group's k packets of 1200 bytes protected
// by 8 check packets, as a plain systematic RS does it with ISA-L (the same Cauchy coefficients
// over the group alone). The sliding window's extra columns are the encoder's own cost.
void BM_Sec6IsalUserJob(benchmark::State &state)
{
    const auto groupPkts = static_cast<uint32_t>(state.range(0));
    IsalCauchyEncode(state, groupPkts, static_cast<int>(kPktLen), static_cast<int64_t>(groupPkts) * kPktLen, 200);
}

// range(0) packets forwarded by memcpy.
void BM_Sec6ForwardFloor(benchmark::State &state)
{
    const auto groupPkts = static_cast<uint32_t>(state.range(0));
    std::vector<std::vector<uint8_t>> pkts;
    for (uint32_t i = 0; i < groupPkts; ++i) {
        pkts.push_back(StreamPacket(static_cast<uint16_t>(i), 0, false));
    }
    std::vector<uint8_t> buf(2048);
    for (auto _ : state) {
        for (const auto &p : pkts) {
            std::memcpy(buf.data(), p.data(), kPktLen);
            benchmark::DoNotOptimize(buf.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * groupPkts * kPktLen);
}

// The encoder's output for 120 groups of the stream above, made once.
const std::vector<std::vector<uint8_t>> &EncodedStream()
{
    static std::vector<std::vector<uint8_t>> out;
    if (!out.empty()) {
        return out;
    }
    static std::vector<std::vector<uint8_t>> *sink = &out;
    struct Cb {
        static int32_t Get(uint32_t, uint8_t **buf, uint32_t *size)
        {
            *buf = new uint8_t[2048];
            *size = 2048;
            return 0;
        }
        static int32_t Snd(uint32_t, uint8_t *buf, uint32_t len)
        {
            if (len != 0) {
                sink->emplace_back(buf, buf + len);
            }
            delete[] buf;
            return 0;
        }
    };
    sec6::JbxvSec6EncAdapt enc;
    sec6::TagSec6EncInitialParam ip{0, 3, 1, BenchTrace};
    enc.InitSec6Enc(&ip);
    enc.SetRtpBufFunc(Cb::Get, Cb::Snd);
    sec6::TagSec6EncControlParam cp{};
    cp.isOpenFlag = 1;
    for (uint32_t k = 0; k < 6; ++k) {
        cp.dataNum[k] = kGroupPkts;
        cp.chkNum[k] = kGroupChecks;
        cp.cutLen[k] = 1400;
    }
    enc.SetSec6Param(&cp);
    for (uint32_t i = 0; i < 14 + kGroupPkts * 120; ++i) {
        std::vector<uint8_t> p = StreamPacket(static_cast<uint16_t>(i), (i / 14) * 3000, i % 14 == 13);
        auto *buf = new uint8_t[2048];
        std::memcpy(buf, p.data(), p.size());
        enc.DoSec6Enc(buf, static_cast<uint32_t>(p.size()), 5);
    }
    enc.DeleteSec6Enc();
    return out;
}

// The receive side's pool: received copies and rebuilt packets come from a free list.
std::vector<uint8_t *> g_decFree;
uint64_t g_decSent = 0;

int32_t DecGet(uint32_t, uint8_t **buf, uint32_t *len)
{
    if (g_decFree.empty()) {
        return 1;
    }
    *buf = g_decFree.back();
    g_decFree.pop_back();
    *len = 2048;
    return 0;
}
int32_t DecRet(uint32_t, uint8_t *buf, uint32_t)
{
    g_decFree.push_back(buf);
    return 0;
}
int32_t DecSend(uint32_t, uint8_t *buf, uint32_t, uint32_t)
{
    ++g_decSent;
    g_decFree.push_back(buf);
    return 0;
}

// The receiving channel's parameters, the same in both decoder benchmarks.
sec6::JbxvSec6DecAdaptParams DecParams()
{
    sec6::JbxvSec6DecAdaptParams p{};
    p.sec7.WS = 3;
    p.sec7.RS = 8;
    p.sec7.MAXRC = 24;
    p.sec7.MAXOC = 24;
    p.protocol = 2;
    return p;
}

// Packets of one group (24 data, 8 checks) go through the decoder per iteration; range(0) is
// the loss in percent (independent, seeded). At the end of the stream the channel starts over.
void BM_Sec6DecGroup(benchmark::State &state)
{
    const std::vector<std::vector<uint8_t>> &stream = EncodedStream();
    std::vector<std::vector<uint8_t>> store(400, std::vector<uint8_t>(2048));
    g_decFree.clear();
    for (auto &b : store) {
        g_decFree.push_back(b.data());
    }
    std::mt19937_64 rng(6);
    std::vector<bool> drop(stream.size());
    for (size_t i = 14; i < stream.size(); ++i) { // the first frame goes out before protection
        drop[i] = static_cast<int64_t>(rng() % 100) < state.range(0);
    }
    sec6::JbxvSec6DecAdapt dec;
    sec6::TagSec6DecCallBackFuncs cb{DecGet, DecRet, DecSend, BenchTrace};
    const sec6::JbxvSec6DecAdaptParams p = DecParams();
    const auto start = [&] {
        dec.Sec6DecChannelDelete();
        dec.Sec6SetRtpBufFunc(&cb);
        dec.Sec6DecChannelInit(&p);
        dec.Sec6SetPreSendRealSeq(static_cast<uint16_t>((stream[0][2] << 8) | stream[0][3]));
    };
    start();
    size_t next = 0;
    uint64_t sentBefore = g_decSent, delivered = 0, fed = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kGroupPkts + kGroupChecks; ++i) {
            if (next == stream.size()) {
                state.PauseTiming();
                start();
                next = 0;
                state.ResumeTiming();
            }
            const std::vector<uint8_t> &pkt = stream[next];
            if (drop[next]) {
                ++next;
                continue;
            }
            ++next;
            ++fed;
            uint8_t *buf = nullptr;
            uint32_t len = 0;
            if (DecGet(0, &buf, &len) != 0) {
                state.SkipWithError("pool ran dry: buffers kept");
                return;
            }
            std::memcpy(buf, pkt.data(), pkt.size());
            dec.Sec6RtpPackRecover(buf, static_cast<uint32_t>(pkt.size()));
        }
    }
    delivered = g_decSent - sentBefore;
    dec.Sec6DecChannelDelete();
    state.counters["delivered_per_fed"] = fed != 0 ? static_cast<double>(delivered) / static_cast<double>(fed) : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroupPkts * kPktLen);
}

// The same erasures solved per group by a plain systematic RS over the group's 24 rows: the
// inverse of the rows that arrived (gf_invert_matrix) and the lost rows rebuilt from it
// (ec_encode_data). With 5 % loss over 32 packets a group loses 1.6 on average: 2 here.
void BM_Sec6IsalRepair(benchmark::State &state)
{
    const sec6::CauchyRS rs(8);
    constexpr int kD = static_cast<int>(kGroupPkts);
    constexpr int kLost = 2;
    std::vector<unsigned char> full(static_cast<size_t>((kD + kGroupChecks) * kD));
    for (int r = 0; r < kD; ++r) {
        full[static_cast<size_t>(r * kD + r)] = 1;
    }
    for (uint32_t r = 0; r < kGroupChecks; ++r) {
        for (int y = 0; y < kD; ++y) {
            full[static_cast<size_t>((kD + static_cast<int>(r)) * kD + y)] = sec6::CauchyCoefficient(rs, r, static_cast<uint32_t>(y));
        }
    }
    std::vector<std::vector<uint8_t>> rows;
    for (int i = 0; i < kD; ++i) {
        rows.push_back(Random(kRow, 300 + static_cast<uint64_t>(i)));
    }
    std::vector<unsigned char *> src;
    for (auto &r : rows) {
        src.push_back(r.data());
    }
    std::vector<std::vector<uint8_t>> out(kLost, std::vector<uint8_t>(kRow));
    std::vector<unsigned char *> dst = {out[0].data(), out[1].data()};
    std::vector<unsigned char> b(static_cast<size_t>(kD * kD)), inv(static_cast<size_t>(kD * kD));
    std::vector<unsigned char> dm(static_cast<size_t>(kLost * kD)), tbls(static_cast<size_t>(32 * kLost * kD));
    for (auto _ : state) {
        // Rows 3 and 17 lost: the first two parity rows take their place.
        for (int r = 0, k = 0; r < kD + 2 && k < kD; ++r) {
            if (r == 3 || r == 17) {
                continue;
            }
            std::memcpy(&b[static_cast<size_t>(k++ * kD)], &full[static_cast<size_t>(r * kD)], static_cast<size_t>(kD));
        }
        gf_invert_matrix(b.data(), inv.data(), kD);
        std::memcpy(&dm[0], &inv[static_cast<size_t>(3 * kD)], static_cast<size_t>(kD));
        std::memcpy(&dm[static_cast<size_t>(kD)], &inv[static_cast<size_t>(17 * kD)], static_cast<size_t>(kD));
        ec_init_tables(kD, kLost, dm.data(), tbls.data());
        ec_encode_data(kRow, kD, kLost, tbls.data(), src.data(), dst.data());
        benchmark::DoNotOptimize(dst[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroupPkts * kPktLen);
}

// The same two rows rebuilt with scalar log/antilog products from 24 rows.
void BM_Sec6ScalarRepair(benchmark::State &state)
{
    const sec6::CauchyRS rs(8);
    const sec6::GfTables &t = sec6::SharedGfTables();
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t i = 0; i < kGroupPkts; ++i) {
        rows.push_back(Random(kRow, 300 + i));
    }
    std::vector<std::vector<uint8_t>> out(2, std::vector<uint8_t>(kRow));
    for (auto _ : state) {
        for (uint32_t l = 0; l < 2; ++l) {
            std::memset(out[l].data(), 0, kRow);
            for (uint32_t y = 0; y < kGroupPkts; ++y) {
                const uint8_t g = sec6::CauchyCoefficient(rs, l, y);
                for (int32_t k = 0; k < kRow; ++k) {
                    out[l][static_cast<size_t>(k)] ^= ScalarMul(t, g, rows[y][static_cast<size_t>(k)]);
                }
            }
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroupPkts * kPktLen);
}

// A receiving channel's start, reset and end, as a fresh decoder pays them (its rings, codecs and
// packet copies made, zeroed and given back), counted in the bytes of one group so that the
// ratio against a group's decoding says how many groups a start costs.
void BM_Sec6DecChannelStart(benchmark::State &state)
{
    sec6::TagSec6DecCallBackFuncs cb{DecGet, DecRet, DecSend, BenchTrace};
    const sec6::JbxvSec6DecAdaptParams p = DecParams();
    for (auto _ : state) {
        sec6::JbxvSec6DecAdapt dec;
        dec.Sec6SetRtpBufFunc(&cb);
        if (dec.Sec6DecChannelInit(&p) != 0) {
            state.SkipWithError("channel start failed");
            return;
        }
        dec.Sec6DecSetOpenFlag(0);
        dec.Sec6DecChannelDelete();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroupPkts * kPktLen);
}

} // namespace

BENCHMARK(BM_Sec6MulAdd)->Arg(0)->Arg(1)->Arg(0x53);
BENCHMARK(BM_Sec6IsalMad)->Arg(0)->Arg(1)->Arg(0x53);
BENCHMARK(BM_Sec6ScalarMulAdd)->Arg(0)->Arg(1)->Arg(0x53);
BENCHMARK(BM_Sec6FrameEncode);
BENCHMARK(BM_Sec6IsalEncode);
BENCHMARK(BM_Sec6ScalarEncode);
void GroupSizes(benchmark::internal::Benchmark *b)
{
    for (int k : {8, 16, 24, 32}) {
        b->Arg(k);
    }
}
BENCHMARK(BM_Sec6EncGroup)->Apply(GroupSizes);
BENCHMARK(BM_Sec6IsalGroup)->Apply(GroupSizes);
BENCHMARK(BM_Sec6IsalUserJob)->Apply(GroupSizes);
BENCHMARK(BM_Sec6ForwardFloor)->Apply(GroupSizes);
BENCHMARK(BM_Sec6DecGroup)->Arg(0)->Arg(5);
BENCHMARK(BM_Sec6DecChannelStart);
BENCHMARK(BM_Sec6IsalRepair);
BENCHMARK(BM_Sec6ScalarRepair);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    vyra::bench::PrintLoadAverage("before");
    // The kernels timed are the ones this processor gets at start-up.
    static const char *const kLevels[] = {"plain", "AVX2 split-nibble", "AVX-512 split-nibble", "AVX-512 GFNI"};
    std::printf("GF(256) kernels: %s\n", kLevels[static_cast<int>(sec6::GfSimdLevel())]);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    for (const char *c : {"0", "1", "83"}) {
        const std::string ours = std::string("BM_Sec6MulAdd/") + c;
        reporter.PrintRatio(ours, std::string("BM_Sec6IsalMad/") + c,
                            (std::string("row multiply-add c=") + c + " / ISA-L gf_vect_mad").c_str());
        reporter.PrintRatio(ours, std::string("BM_Sec6ScalarMulAdd/") + c,
                            (std::string("row multiply-add c=") + c + " / scalar log-antilog").c_str());
    }
    reporter.PrintRatio("BM_Sec6FrameEncode", "BM_Sec6IsalEncode", "frame parity K24 x W5 -> 8 / ISA-L ec_encode_data");
    reporter.PrintRatio("BM_Sec6FrameEncode", "BM_Sec6ScalarEncode", "frame parity K24 x W5 -> 8 / scalar Cauchy RS");
    for (const char *k : {"8", "16", "24", "32"}) {
        const std::string ours = std::string("BM_Sec6EncGroup/") + k;
        const std::string runs = std::to_string(EncGroupSize(static_cast<uint32_t>(std::stoul(k))));
        reporter.PrintRatio(ours, std::string("BM_Sec6IsalGroup/") + k,
                            (std::string("SEC6 encoder k ") + k + " (groups of " + runs +
                             ") x 1200, 8 checks, W3 / ISA-L ec_encode_data")
                                .c_str());
        reporter.PrintRatio(ours, std::string("BM_Sec6IsalUserJob/") + k,
                            (std::string("SEC6 encoder k ") + k +
                             " / ISA-L on the user's job (k x 1200 -> 8 checks, no window)")
                                .c_str());
        reporter.PrintRatio(ours, std::string("BM_Sec6ForwardFloor/") + k,
                            (std::string("SEC6 encoder k ") + k + " / memcpy forwarding floor").c_str());
    }
    reporter.PrintRatio("BM_Sec6DecGroup/5", "BM_Sec6DecGroup/0", "SEC6 decoder per group, 5 % loss / no loss (intake and forwarding only)");
    reporter.PrintRatio("BM_Sec6DecGroup/5", "BM_Sec6IsalRepair", "SEC6 decoder per group, 5 % loss / ISA-L invert + ec_encode_data of 2 rows");
    reporter.PrintRatio("BM_Sec6DecGroup/5", "BM_Sec6ScalarRepair", "SEC6 decoder per group, 5 % loss / scalar Cauchy RS of 2 rows");
    reporter.PrintRatio("BM_Sec6DecGroup/0", "BM_Sec6ForwardFloor/24", "SEC6 decoder per group, no loss / memcpy forwarding floor");
    reporter.PrintRatio("BM_Sec6DecChannelStart", "BM_Sec6DecGroup/0",
                        "SEC6 decoder channel start, reset and end / a group's decoding, no loss");
    benchmark::Shutdown();
    return 0;
}
