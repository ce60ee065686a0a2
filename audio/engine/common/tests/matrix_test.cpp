// The port routing matrix on a small matrix (4 inputs, 2 outputs) with recording outputs, the
// vector kernels against the scalar rules, and lent buffers counted by a fake pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "acm_matrix.h"
#include "acm_matrix_mix.h"

namespace {

// Expected texts and sizes below rely on this being 384: the log line with WritePos[384] and the
// 2400 - 384 + 1 fill both spell that number out.
constexpr uint32_t N = ACM_MATRIX_FRAME_LEN;
using Frame = std::vector<int16_t>;

// The text is copied into strings, so a row can search it after the call that printed it has
// returned.
std::vector<std::string> g_lines;
void Print(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const char *text = va_arg(ap, const char *); // the matrix hands each line as "%s"
    va_end(ap);
    EXPECT_STREQ(format, "%s");
    g_lines.emplace_back(text);
}
// Substring match, so an expectation can leave out whatever prefix the matrix puts before the
// text.
bool Logged(const std::string &text)
{
    for (const std::string &l : g_lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}
void *Alloc(uint32_t size) { return std::malloc(size); }
void Free(void *p) { std::free(p); }

// The lambda initialises a function-local static, so it runs once per process however many Rigs
// are built. That matters because the registration itself works once: the second call inside is
// expected to be refused. Trace levels 0 to 2 are switched on here, and 3 is the first level
// refused.
void RegisterOnce()
{
    static const bool done = [] {
        EXPECT_EQ(AcmMatrix_RegMemFunc(Alloc, Free, Print), 0u);
        EXPECT_EQ(AcmMatrix_RegMemFunc(Alloc, Free, Print), ACM_MATRIX_ERR_PARAM);
        for (uint32_t l = 0; l < 3; ++l) {
            EXPECT_EQ(AcmMatrix_SetTrace(l, 1u), 0u);
        }
        EXPECT_EQ(AcmMatrix_SetTrace(3u, 1u), ACM_MATRIX_ERR_PARAM);
        return true;
    }();
    (void)done;
}

// The outputs' owner: one buffer per port, every sent frame kept.
std::map<uint32_t, Frame> g_outBuf;
// Keyed by output port id, not by index: with the default Rig the keys are 0 and 2. The Rig
// constructor clears it, so read or copy the frames before building the next Rig.
std::map<uint32_t, std::vector<Frame>> g_sent;
// The buffer is prefilled with 0x5A5A, so a sample the matrix forgets to write shows up as 23130
// instead of passing for silence. The pointer stays good until the same port asks again, because
// map nodes do not move when other ports are added.
int32_t GetBuf(uint32_t id, int16_t **buf, uint32_t len)
{
    Frame &f = g_outBuf[id];
    f.assign(len, 0x5A5A);
    *buf = f.data();
    return 0;
}
// Copies the samples, since GetBuf overwrites the port's buffer in the next cycle.
int32_t Send(uint32_t id, int16_t *buf, uint32_t len)
{
    g_sent[id].emplace_back(buf, buf + len);
    return 0;
}

// Gain in dB to a fixed-point factor where 8192 is unity, truncated and not rounded: 0 dB gives
// 8192, and -6 dB gives 0.50119 * 8192 = 4105.7, so 4105.
int32_t Q13(float db) { return static_cast<int32_t>(std::trunc(std::pow(10.0, db / 20.0) * 8192.0)); }

// A fake frame pool: lent buffers are counted out and back.
struct Pool {
    std::map<void *, int> out; // buffer -> times released
    std::vector<Frame> frames;
    std::vector<uint32_t> modes;
};
// Release dereferences this without a check, so it must point at a live Pool whenever the matrix
// may call back.
Pool *g_pool = nullptr;
// Runs for lent buffers and also with a null buffer when a port has a callback but nothing lent.
// The mode is recorded either way; the release count and the check of arg, the 77 that Fill
// passes, apply to real buffers alone.
void Release(uint32_t, uint32_t mode, void *buf, uint32_t len, uintptr_t arg)
{
    EXPECT_EQ(len, N);
    g_pool->modes.push_back(mode);
    if (buf != nullptr) {
        EXPECT_EQ(arg, 77u);
        ++g_pool->out[buf];
    }
}

// Owns one matrix from construction to destruction and wraps its control calls. The default ids
// are deliberate test data: input 99 and outputs 0 and 2 are treated specially in the shift state,
// and id 99 at index 3 keeps ids and indexes from being confused.
struct Rig {
    AcmMatrix *m = nullptr;
    std::vector<uint32_t> inIds;
    std::vector<uint32_t> outIds;

    explicit Rig(std::vector<uint32_t> in = {0, 1, 2, 99}, std::vector<uint32_t> out = {0, 2},
                 std::vector<float> outDb = {})
        : inIds(in), outIds(out)
    {
        RegisterOnce();
        // Cleared per Rig, so g_sent[0][0] is the first frame this matrix sent on output 0.
        g_sent.clear();
        // The parameter block holds its port tables by value, with room for 190 inputs and 106
        // outputs, so it is kept on the heap. Zeroing it leaves the unused rows defined.
        auto p = std::make_unique<AcmMatrixParam>();
        std::memset(p.get(), 0, sizeof(*p));
        p->enSampleRate = 5;
        p->ulFrameLen = N;
        p->inputNum = static_cast<uint32_t>(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            // Positional initialisers: they must follow the order in which the port struct
            // declares its fields.
            p->inputs[i] = {in[i], 0, 1, 0, 0, 0, 0.0f, nullptr, nullptr, {}};
            snprintf(p->inputs[i].name, ACM_MATRIX_NAME_LEN, "in%u", in[i]);
        }
        p->outputNum = static_cast<uint32_t>(out.size());
        for (size_t j = 0; j < out.size(); ++j) {
            // outDb may be shorter than the output list; outputs past its end start at 0 dB.
            p->outputs[j] = {out[j], 1, 1, 0, 0, 0, j < outDb.size() ? outDb[j] : 0.0f, GetBuf, Send, {}};
            snprintf(p->outputs[j].name, ACM_MATRIX_NAME_LEN, "out%u", out[j]);
        }
        EXPECT_EQ(AcmMatrix_Create(&m, p.get()), 0u);
        // Puts all ports into a known configuration with no mute bypass; a row that needs bypass
        // calls Configure again.
        Configure(std::vector<uint32_t>(in.size(), 0u));
    }
    ~Rig() { AcmMatrix_Delete(m); }

    // bypass needs one entry per input, in the order of inIds, as it is indexed without a check.
    // outMute applies to all outputs alike; SetOutMute mutes a single one.
    void Configure(std::vector<uint32_t> bypass, uint32_t outMute = 0)
    {
        std::vector<AcmMatrixPortConfig> ic, oc;
        for (size_t i = 0; i < inIds.size(); ++i) {
            ic.push_back({0, inIds[i], 1, 0, 0, bypass[i]});
        }
        for (uint32_t id : outIds) {
            oc.push_back({1, id, 1, 0, outMute, 0});
        }
        AcmMatrixPortConfigList l = {static_cast<uint32_t>(ic.size()), static_cast<uint32_t>(oc.size()), ic.data(),
                                     oc.data()};
        EXPECT_EQ(AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_PORT_CONFIG, &l), 0u);
    }
    // map[out][in] values by index.
    uint32_t Map(const std::vector<std::vector<int32_t>> &values)
    {
        // values needs one row per output and one column per input. Pairs go to the matrix by port
        // id, so column 3 of the default Rig means input 99. The status is returned, not checked,
        // so the caller has to assert it.
        std::vector<AcmMatrixOutPortMap> maps(outIds.size());
        for (size_t j = 0; j < outIds.size(); ++j) {
            maps[j].outPortId = outIds[j];
            maps[j].pairNum = static_cast<uint32_t>(inIds.size());
            for (size_t i = 0; i < inIds.size(); ++i) {
                maps[j].pairs[i] = {inIds[i], values[j][i]};
            }
        }
        AcmMatrixMapTable t = {static_cast<uint32_t>(maps.size()), maps.data()};
        return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_MAP, &t);
    }
    // Sends one entry whose length is the frame's own size, so an oversized frame can be tried. A
    // mode 0 frame may be destroyed once the call returns, as the random-map test does. A frame
    // lent with mode 2 must stay alive until Release has been called for it.
    uint32_t Fill(uint32_t id, Frame &f, uint32_t mode = 0, AcmMatrixReleaseFunc rel = nullptr)
    {
        auto d = std::make_unique<AcmMatrixInData>();
        std::memset(d.get(), 0, sizeof(*d));
        d->entryNum = 1;
        d->entries[0] = {id, f.data(), static_cast<uint32_t>(f.size()), mode, rel, 77u};
        return AcmMatrix_FillData(m, d.get());
    }
    // The struct works both ways: portId selects the port and the call fills in the rest.
    AcmMatrixInPortStatus In(uint32_t id)
    {
        AcmMatrixInPortStatus s = {};
        s.portId = id;
        EXPECT_EQ(AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_GET_IN_STATUS, &s), 0u);
        return s;
    }
    void SetOutGain(uint32_t id, float db)
    {
        AcmMatrixOutPortStatus s = {};
        s.portId = id;
        s.gainLevel = db;
        EXPECT_EQ(AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_OUT_GAIN, &s), 0u);
    }
    void SetOutMute(uint32_t id, uint32_t mute)
    {
        AcmMatrixOutPortStatus s = {};
        s.portId = id;
        s.mute = mute;
        EXPECT_EQ(AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_OUT_MUTE, &s), 0u);
    }
};

Frame Const(int16_t v) { return Frame(N, v); }
// Neighbouring samples differ, so a shifted or repeated sample is noticed, which a constant frame
// would hide. Ramp(0) covers 0..383 and Ramp(1000) covers 1000..1383, so the two cannot be mixed
// up.
Frame Ramp(int16_t base)
{
    Frame f(N);
    for (uint32_t i = 0; i < N; ++i) {
        f[i] = static_cast<int16_t>(base + static_cast<int16_t>(i));
    }
    return f;
}

// Shaped for the default Rig, two outputs by four inputs; a Rig with other port counts needs its
// own table.
const std::vector<std::vector<int32_t>> kAllToAll = {{1, 1, 1, 1}, {1, 1, 1, 1}};

struct Case {
    const char *name;
    // Has to return void, because the ASSERT macros leave the function with a plain return. A
    // failed ASSERT therefore ends its own row and the following rows still run.
    std::function<void()> run;
};

const Case kCases[] = {
    {"480 samples or rate code 4 refused",
     [] {
         // This row creates no Rig, so it must register the memory functions and the printer
         // itself.
         RegisterOnce();
         auto p = std::make_unique<AcmMatrixParam>();
         std::memset(p.get(), 0, sizeof(*p));
         AcmMatrix *m = nullptr;
         p->enSampleRate = 5;
         p->ulFrameLen = 480;
         EXPECT_EQ(AcmMatrix_Create(&m, p.get()), ACM_MATRIX_ERR_FORMAT);
         EXPECT_TRUE(Logged("Bad ulFrameLen, default Support 10ms, ulFrameLen[480]"));
         // The length is made valid before the rate code is spoiled, so the second refusal can
         // come from the rate alone.
         p->ulFrameLen = N;
         p->enSampleRate = 4;
         EXPECT_EQ(AcmMatrix_Create(&m, p.get()), ACM_MATRIX_ERR_FORMAT);
         EXPECT_TRUE(Logged("Bad Sample Rate, default Support 48K, enSampleRate[4]"));
     }},
    {"190 x 106 accepted, 191 or 107 refused",
     [] {
         std::vector<uint32_t> in(190), out(106);
         for (uint32_t i = 0; i < 190; ++i) in[i] = i;
         for (uint32_t j = 0; j < 106; ++j) out[j] = j;
         { Rig big(in, out); EXPECT_NE(big.m, nullptr); }
         auto p = std::make_unique<AcmMatrixParam>();
         std::memset(p.get(), 0, sizeof(*p));
         p->enSampleRate = 5;
         p->ulFrameLen = N;
         AcmMatrix *m = nullptr;
         p->inputNum = 191;
         EXPECT_EQ(AcmMatrix_Create(&m, p.get()), ACM_MATRIX_ERR_PARAM);
         // Back to the accepted limit, so that 107 outputs is the one value out of range.
         p->inputNum = 190;
         p->outputNum = 107;
         EXPECT_EQ(AcmMatrix_Create(&m, p.get()), ACM_MATRIX_ERR_PARAM);
         EXPECT_TRUE(Logged("Bad Port Num, InputNum[190] OutputNum[107]"));
     }},
    {"map value 2 does not connect",
     [] {
         Rig r;
         // Had 2 counted as a connection, output 0 would carry 100 + 7 = 107. Output 2 has no
         // connection at all and is still sent a frame of zeros, not the 0x5A5A fill.
         ASSERT_EQ(r.Map({{2, 1, 0, 0}, {0, 0, 0, 0}}), 0u);
         Frame a = Const(100), b = Const(7);
         r.Fill(0, a);
         r.Fill(1, b);
         ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
         EXPECT_EQ(g_sent[0].back(), Const(7));
         EXPECT_EQ(g_sent[2].back(), Const(0));
     }},
    {"mute bypass heard on a muted output",
     [] {
         Rig r;
         r.Configure({1, 0, 0, 0});
         ASSERT_EQ(r.Map(kAllToAll), 0u);
         r.SetOutMute(0, 1);
         Frame a = Const(100), b = Const(7);
         r.Fill(0, a);
         r.Fill(1, b);
         ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
         // Input 0 alone gets through the mute; input 1, without bypass, is dropped. Output 2 is
         // not muted and gets 107, so the bypassed input is not added twice there.
         EXPECT_EQ(g_sent[0].back(), Const(100));
         EXPECT_EQ(g_sent[2].back(), Const(107));
     }},
    {"shift state: outputs 0 and 2 carry only input 99, gain below unity not applied",
     [] {
         // Output 0 starts at -6 dB, which would turn the 9 into 4 (9 * 4105 / 8192 = 4.5,
         // truncated). Seeing 9 shows the gain was left out. Output 5 is the ordinary port and
         // gets 100 + 9.
         Rig r({0, 1, 2, 99}, {0, 2, 5}, {-6.0f, 0.0f, 0.0f});
         ASSERT_EQ(r.Map({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}), 0u);
         AcmMatrixOutsideState st = {0u, nullptr, 3u};
         AcmMatrix_SetOutsideState(r.m, &st);
         Frame a = Const(100), t = Const(9);
         r.Fill(0, a);
         r.Fill(99, t);
         ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
         EXPECT_EQ(g_sent[0].back(), Const(9));
         EXPECT_EQ(g_sent[2].back(), Const(9));
         EXPECT_EQ(g_sent[5].back(), Const(109));
         AcmMatrix_SetOutsideState(r.m, nullptr);
     }},
    {"two fills, one process: first frame out, second kept",
     [] {
         Rig r;
         ASSERT_EQ(r.Map(kAllToAll), 0u);
         Frame a = Ramp(0), b = Ramp(1000);
         r.Fill(0, a);
         r.Fill(0, b);
         ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
         EXPECT_EQ(g_sent[0].back(), a);
         // 768 samples were queued and one cycle took 384; the remaining 384 are the second frame.
         EXPECT_EQ(r.In(0).writePos, N);
         ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
         EXPECT_EQ(g_sent[0].back(), b);
     }},
    {"fill past 2400 refused and counted, earlier samples stay",
     [] {
         Rig r;
         ASSERT_EQ(r.Map(kAllToAll), 0u);
         // 2017 samples on top of the 384 queued make 2401, one more than the port holds.
         Frame a = Ramp(0), big(2400 - 384 + 1, 3);
         r.Fill(0, a);
         r.Fill(0, big);
         const AcmMatrixInPortStatus s = r.In(0);
         EXPECT_EQ(s.fillsRejected, 1u);
         EXPECT_EQ(s.fillsAccepted, 1u);
         // The refusal covers the whole fill: no part of it is queued, so the write position has
         // not moved.
         EXPECT_EQ(s.writePos, N);
         EXPECT_TRUE(Logged("In Port[in0] Buf Is Full, WritePos[384] ulInDataSampleNum[2017]"));
         ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
         EXPECT_EQ(g_sent[0].back(), a);
     }},
    {"output gain unity to 0.5 ramps over one frame, then holds",
     [] {
         Rig r;
         ASSERT_EQ(r.Map(kAllToAll), 0u);
         const float half = static_cast<float>(20.0 * std::log10(0.5));
         r.SetOutGain(0, half);
         const int32_t p = 8192, g = Q13(half);
         // The first pass records the ramp, the second the settled gain.
         for (int f = 0; f < 2; ++f) {
             Frame a = Const(20000);
             r.Fill(0, a);
             ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
         }
         // Taken after both cycles, because another frame appended to the vector could move its
         // elements and leave the reference dangling.
         const Frame &first = g_sent[0][0];
         for (uint32_t i = 0; i < N; ++i) {
             // Dividing by N - 1 makes sample 0 use the old gain and sample 383 exactly the new
             // one. The integer division truncates towards zero: with g near 4096, sample 1 gets
             // 8192 - 10 = 8182, and 20000 * 8182 / 8192 = 19975.6 is sent as 19975.
             const int32_t k = p + static_cast<int32_t>(i) * (g - p) / static_cast<int32_t>(N - 1);
             ASSERT_EQ(first[i], static_cast<int16_t>(20000.0f * (static_cast<float>(k) / 8192.0f))) << i;
         }
         EXPECT_EQ(first.back(), static_cast<int16_t>(20000.0f * (static_cast<float>(g) / 8192.0f)));
         EXPECT_EQ(g_sent[0][1], Const(first.back()));
         EXPECT_EQ(g_sent[2][0], Const(20000));
     }},
    {"set-map with an unknown output id changes no row and marks the map set",
     [] {
         Rig r;
         Frame a = Const(5);
         // Until a map has been set, filling and processing are both refused.
         EXPECT_EQ(r.Fill(0, a), ACM_MATRIX_ERR_NO_MAP);
         EXPECT_EQ(AcmMatrix_Process(r.m), ACM_MATRIX_ERR_NO_MAP);
         AcmMatrixOutPortMap om = {};
         om.outPortId = 77;
         om.pairNum = 1;
         om.pairs[0] = {0, 1};
         AcmMatrixMapTable t = {1, &om};
         // The call reports success although no output has id 77, and it still lifts the
         // missing-map refusal, so the fill and process below go through with no input connected.
         ASSERT_EQ(AcmMatrix_Ctrl(r.m, ACM_MATRIX_CMD_SET_MAP, &t), 0u);
         EXPECT_EQ(r.Fill(0, a), 0u);
         ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
         EXPECT_EQ(g_sent[0].back(), Const(0));
         // t still points at om, so the same row now asks for output 0 and is overwritten with the
         // answer.
         om.outPortId = 0;
         ASSERT_EQ(AcmMatrix_Ctrl(r.m, ACM_MATRIX_CMD_GET_OUT_MAP, &t), 0u);
         // The answer lists the full table of 190 inputs, not just the Rig's four; index 4 is the
         // first slot without a port.
         EXPECT_EQ(om.pairNum, 190u);
         EXPECT_EQ(om.pairs[0].value, 0);
         EXPECT_EQ(om.pairs[4].inPortId, ACM_MATRIX_FREE_PORT);
     }},
    {"a lent buffer is released once by the next process, also unmixed",
     [] {
         Rig r;
         ASSERT_EQ(r.Map({{0, 0, 0, 0}, {0, 0, 0, 0}}), 0u);
         Pool pool;
         g_pool = &pool;
         Frame a = Const(1);
         ASSERT_EQ(r.Fill(1, a, 2, Release), 0u);
         // Lending by itself must not release. This has to come before the lookups below, since
         // operator[] inserts an entry.
         EXPECT_TRUE(pool.out.empty());
         ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
         EXPECT_EQ(pool.out[a.data()], 1);
         ASSERT_EQ(AcmMatrix_Process(r.m), 0u); // no buffer lent: the callback still runs, with none
         EXPECT_EQ(pool.out[a.data()], 1);
         g_pool = nullptr;
     }},
};

TEST(AcmMatrix, EdgeCasesAsRows)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Without this, Logged could be satisfied by a line an earlier row produced.
        g_lines.clear();
        c.run();
    }
}

TEST(AcmMatrix, LentBuffersGoBackReplacedOrHeldAtDelete)
{
    Pool pool;
    g_pool = &pool;
    {
        // The inner scope deletes the matrix while g_pool still points at pool; the deletion
        // itself releases c, and the totals after the scope depend on that.
        Rig r;
        ASSERT_EQ(r.Map(kAllToAll), 0u);
        Frame a = Const(10), b = Const(20), c = Const(30);
        // A second lend before the cycle gives the first back; the second is the one mixed.
        ASSERT_EQ(r.Fill(0, a, 2, Release), 0u);
        ASSERT_EQ(r.Fill(0, b, 2, Release), 0u);
        EXPECT_EQ(pool.out[a.data()], 1);
        ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
        EXPECT_EQ(g_sent[0].back(), Const(20));
        EXPECT_EQ(pool.out[b.data()], 1);
        // A lend without a callback cancels the call's earlier entries: nothing is released.
        auto d = std::make_unique<AcmMatrixInData>();
        std::memset(d.get(), 0, sizeof(*d));
        d->entryNum = 2;
        d->entries[0] = {1, c.data(), N, 2, Release, 77u};
        // Frame a was already given back once. Naming it in the refused call must not release it
        // again, which the final loop checks.
        d->entries[1] = {2, a.data(), N, 2, nullptr, 77u};
        EXPECT_EQ(AcmMatrix_FillData(r.m, d.get()), ACM_MATRIX_ERR_PARAM);
        // Input 1's own entry was valid, yet it counts as rejected because the call failed as a
        // whole.
        EXPECT_EQ(r.In(1).fillsRejected, 1u);
        ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
        // count looks without inserting, where operator[] would add c to the map.
        EXPECT_EQ(pool.out.count(c.data()), 0u);
        // Held at delete: given back.
        ASSERT_EQ(r.Fill(99, c, 2, Release), 0u);
    }
    int total = 0;
    for (auto &kv : pool.out) {
        EXPECT_EQ(kv.second, 1) << "released twice";
        total += kv.second;
    }
    EXPECT_EQ(total, 3); // a (replaced), b (processed), c (held at delete)
    g_pool = nullptr;
}

// Runs both kernel sets on identical random data and demands bit-exact equality, so a vector
// kernel may not differ even in rounding or saturation.
TEST(AcmMatrix, VectorKernelsEqualScalarRules)
{
    const acm_mix::Kernels &s = acm_mix::Scalar();
    const acm_mix::Kernels &v = acm_mix::Vector();
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    // Gains reach 70000 / 8192, about 8.5 times unity, so many products leave the 16-bit range and
    // saturation is exercised.
    std::uniform_int_distribution<int> gainDist(0, 70000);
    for (int round = 0; round < 400; ++round) {
        // Every fourth round uses a length from 1 to 384, which reaches the leftover samples that
        // do not fill a whole vector.
        const uint32_t n = round % 4 == 0 ? 1u + static_cast<uint32_t>(rng() % N) : N;
        Frame in(n), out(n);
        for (uint32_t i = 0; i < n; ++i) {
            in[i] = static_cast<int16_t>(sample(rng));
            out[i] = static_cast<int16_t>(sample(rng));
        }
        // Every fifth round uses exactly unity, a value the random draw would rarely hit.
        const int32_t g = round % 5 == 0 ? 8192 : gainDist(rng);
        const int32_t p = gainDist(rng);
        // a and b carry through all three kernels, so each kernel starts from the previous one's
        // output, and the ASSERTs guarantee both start equal.
        Frame a = out, b = out;
        s.addSat(a.data(), in.data(), n);
        v.addSat(b.data(), in.data(), n);
        ASSERT_EQ(a, b) << "addSat round " << round;
        s.addScaled(a.data(), in.data(), g, n);
        v.addScaled(b.data(), in.data(), g, n);
        ASSERT_EQ(a, b) << "addScaled round " << round << " gain " << g;
        s.ramp(a.data(), p, g, n);
        v.ramp(b.data(), p, g, n);
        ASSERT_EQ(a, b) << "ramp round " << round << " " << p << "->" << g;
    }
}

TEST(AcmMatrix, VectorMatrixEqualsScalarMatrixOverRandomMaps)
{
    std::mt19937 rng(99);
    std::vector<uint32_t> in(24), out(8);
    for (uint32_t i = 0; i < 24; ++i) in[i] = i + 90; // includes 99
    for (uint32_t j = 0; j < 8; ++j) out[j] = j;      // includes 0 and 2
    std::vector<std::vector<std::vector<Frame>>> sent(2);
    for (int mode = 0; mode < 2; ++mode) {
        AcmMatrixUseScalarKernels(mode == 0);
        // Reseeded in each pass, so both kernel sets see the same map, gains and samples. The
        // number and order of draws must not depend on mode, or the passes would drift apart.
        std::mt19937 r2(7);
        Rig r(in, out);
        std::vector<std::vector<int32_t>> map(8, std::vector<int32_t>(24));
        for (auto &row : map) for (auto &v : row) v = (r2() % 3 == 0) ? 1 : 0;
        ASSERT_EQ(r.Map(map), 0u);
        for (uint32_t i = 0; i < 24; ++i) {
            AcmMatrixInPortStatus st = {};
            st.portId = in[i];
            // Every third input stays at unity and the others get whole steps from -25 to 14 dB,
            // so attenuation, unity and amplification are mixed together.
            st.gainLevel = i % 3 == 0 ? 0.0f : static_cast<float>(static_cast<int>(r2() % 40) - 25);
            ASSERT_EQ(AcmMatrix_Ctrl(r.m, ACM_MATRIX_CMD_SET_IN_GAIN, &st), 0u);
        }
        int16_t aux[2 * N];
        for (int frame = 0; frame < 12; ++frame) {
            if (frame % 4 == 1) {
                // In frames 1, 5 and 9 each output gets a new gain from -20 to 9 dB, so gain ramps
                // run as well as steady frames.
                for (uint32_t j = 0; j < 8; ++j) r.SetOutGain(j, static_cast<float>(static_cast<int>(r2() % 30) - 20));
            }
            // The two state values change with periods of 3 and 5 frames, so over the 12 frames
            // they are seen together (frame 0), singly and both off.
            AcmMatrixOutsideState st = {frame % 3 == 0 ? 1u : 0u, aux, frame % 5 == 0 ? 1u : 0u};
            AcmMatrix_SetOutsideState(r.m, &st);
            for (uint32_t i = 0; i < 24; ++i) {
                Frame f(N);
                for (auto &x : f) x = static_cast<int16_t>(static_cast<int>(r2() % 65536) - 32768);
                r.Fill(in[i], f);
            }
            ASSERT_EQ(AcmMatrix_Process(r.m), 0u);
        }
        // Copied before the next pass, whose Rig clears g_sent.
        for (uint32_t j = 0; j < 8; ++j) sent[mode].push_back(g_sent[j]);
    }
    // The kernel choice outlives the Rig, so the vector kernels are selected again for whatever
    // runs next.
    AcmMatrixUseScalarKernels(false);
    ASSERT_EQ(sent[0].size(), sent[1].size());
    for (size_t j = 0; j < sent[0].size(); ++j) {
        // Checked first, so that two equally short or empty recordings cannot pass as a match.
        ASSERT_EQ(sent[0][j].size(), 12u);
        EXPECT_EQ(sent[0][j], sent[1][j]) << "output " << j;
    }
    (void)rng;
}

}  // namespace
