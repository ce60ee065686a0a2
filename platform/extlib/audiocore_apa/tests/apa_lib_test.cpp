// The voice library's instance table, frame path, command map and status answers, called
// through its entry points on the real back ends.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apa_d_api.h"
#include "apa_instance.h"
#include "apa_param_record.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

struct Captured {
    uint32_t calls = 0;
    uint32_t badCalls = 0;
    std::vector<int16_t> ch0;
};
Captured g_out;

int32_t Output(uint32_t, uint32_t, const int16_t *samples, uint32_t perChannel, uint32_t channels)
{
    g_out.calls += 1;
    if (perChannel != 384 || channels < 1 || channels > 2) {
        g_out.badCalls += 1;
    }
    g_out.ch0.insert(g_out.ch0.end(), samples, samples + perChannel);
    return 0;
}

void UseBackend(const char *name)
{
    setenv("VYRA_APA_BACKEND", name, 1);
    ASSERT_EQ(ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

std::unique_ptr<AudApaParamRecord> Record()
{
    auto r = std::make_unique<AudApaParamRecord>();
    std::memset(r.get(), 0, sizeof(*r));
    return r;
}

uint32_t Word(const AudApaParamRecord *rec, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(rec) + offset, 4);
    return v;
}

// A frame buffer of the engine's layout.
std::vector<float> Frame()
{
    return std::vector<float>(apa::kMaxSlots * apa::kSlotLen, 0.0f);
}

TEST(ApaInstanceTable, CreateLimitsStaleIdsAndShapes)
{
    UseBackend("passthrough");
    struct Case {
        uint32_t tracks, refs;
        bool made;
    };
    const Case cases[] = {{1, 1, true}, {14, 2, true}, {15, 1, false}, {0, 1, false},
                          {2, 0, false}, {2, 3, false}, {6, 2, true}};
    for (const Case &c : cases) {
        uint32_t h = ApaPreCreate(c.tracks, c.refs, Output);
        EXPECT_EQ(h != 0, c.made) << c.tracks << " tracks, " << c.refs << " refs";
        if (h != 0) {
            EXPECT_EQ(ApaPreDel(h), 0);
        }
    }
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < apa::kMaxInstances; ++i) {
        uint32_t h = ApaPreCreate(1, 1, Output);
        ASSERT_NE(h, 0u) << "instance " << i;
        EXPECT_GE(h, 1u);
        EXPECT_LE(h, apa::kMaxInstances);
        ids.insert(h);
    }
    EXPECT_EQ(ids.size(), apa::kMaxInstances);
    EXPECT_EQ(ApaPreCreate(1, 1, Output), 0u) << "past the limit";
    uint32_t gone = *ids.begin();
    ASSERT_EQ(ApaPreDel(gone), 0);
    auto rec = Record();
    std::vector<float> frame = Frame();
    EXPECT_EQ(ApaPreDel(gone), 1) << "deleted twice";
    EXPECT_EQ(ApaPreControl(gone, APA_CMD_GET_STATUS, rec.get()), 1) << "stale id";
    EXPECT_EQ(ApaPreProcessLen(gone, frame.data(), 384, 14, nullptr), 1) << "stale id";
    EXPECT_EQ(ApaPreProcessLen(0, frame.data(), 384, 14, nullptr), 1);
    EXPECT_EQ(ApaPreProcessLen(apa::kMaxInstances + 1, frame.data(), 384, 14, nullptr), 1);
    for (uint32_t h : ids) {
        ApaPreDel(h);
    }
    // Ids are handed out in turn: the next one is not the one just freed.
    uint32_t a = ApaPreCreate(1, 1, Output);
    ASSERT_EQ(ApaPreDel(a), 0);
    uint32_t b = ApaPreCreate(1, 1, Output);
    EXPECT_NE(a, b);
    ApaPreDel(b);
}

TEST(ApaVersions, OnlyStagesThatExist)
{
    UseBackend("webrtc");
    const char *v[APA_D_VERSION_NUM] = {};
    ASSERT_EQ(ApaGetVersion(v), 0);
    for (int k : {0, 1, 7, 8, 9, 10}) {
        EXPECT_NE(v[k], nullptr) << k;
    }
    for (int k : {2, 3, 4, 5, 6}) {
        EXPECT_EQ(v[k], nullptr) << "no model-backed stage " << k;
    }
    EXPECT_NE(std::strstr(v[10], "webrtc-audio-processing"), nullptr) << v[10];
    EXPECT_EQ(ApaGetVersion(nullptr), 1);
}

// A back end of webrtc's 10 ms block that leaves the signal as it is: the glue's re-blocking
// alone.
struct Block480 final : apa::Backend {
    const char *Name() const override { return "t"; }
    uint32_t Block() const override { return 480; }
    int Process(float *const *, const float *const *) override { return 0; }
    void Apply(const apa::BackendSettings &) override {}
    apa::BackendSettings Query() const override { return {}; }
    void ResetEcho() override {}
    apa::BackendReport Report() override { return {}; }
};

void MakeBlock480(apa::Instance &inst, uint32_t chans)
{
    inst.chans = chans;
    inst.refs = 1;
    inst.id = 1;
    inst.gain.fill(1.0f);
    inst.out = Output;
    inst.backend = std::make_unique<Block480>();
    apa::ResetFifos(inst);
}

// Random frames in, exactly 384 out per call, and the output the input one frame later,
// sample for sample, on every output channel.
TEST(ApaReblocking, ExactFramesConstantLatency)
{
    for (uint32_t chans : {1u, 2u, 6u}) {
        apa::Instance inst;
        MakeBlock480(inst, chans);
        g_out = Captured{};
        std::mt19937 rng(7 + chans);
        std::uniform_int_distribution<int> dist(-20000, 20000);
        std::vector<float> frame = Frame();
        std::vector<float> sent;
        const uint32_t calls = 203;
        for (uint32_t n = 0; n < calls; ++n) {
            for (uint32_t i = 0; i < 384; ++i) {
                frame[i] = static_cast<float>(dist(rng));
            }
            sent.insert(sent.end(), frame.begin(), frame.begin() + 384);
            ASSERT_EQ(apa::ProcessFrame(inst, frame.data(), 384, 14), 0);
        }
        EXPECT_EQ(g_out.calls, calls);
        EXPECT_EQ(g_out.badCalls, 0u);
        ASSERT_EQ(g_out.ch0.size(), static_cast<size_t>(calls) * 384);
        for (size_t i = 0; i < g_out.ch0.size(); ++i) {
            float want = i < 384 ? 0.0f : sent[i - 384];
            ASSERT_EQ(g_out.ch0[i], static_cast<int16_t>(want)) << chans << " channels, sample " << i;
        }
    }
    // Through webrtc itself: one call out per call in, 384 samples, the first frame silent.
    UseBackend("webrtc");
    uint32_t h = ApaPreCreate(2, 2, Output);
    ASSERT_NE(h, 0u);
    g_out = Captured{};
    std::vector<float> frame = Frame();
    std::fill(frame.begin(), frame.end(), 3000.0f);
    for (int n = 0; n < 50; ++n) {
        ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
    }
    EXPECT_EQ(g_out.calls, 50u);
    EXPECT_EQ(g_out.badCalls, 0u);
    EXPECT_TRUE(std::all_of(g_out.ch0.begin(), g_out.ch0.begin() + 384, [](int16_t v) { return v == 0; }));
    ApaPreDel(h);
}

TEST(ApaReblocking, FifoStateRepeatsOverLongRuns)
{
    apa::Instance inst;
    MakeBlock480(inst, 2);
    inst.out = nullptr;
    std::vector<float> frame = Frame();
    uint32_t in0 = inst.capIn.Fill();
    uint32_t out0 = inst.capOut.Fill();
    uint32_t maxOut = 0;
    for (uint32_t n = 1; n <= 100000; ++n) {
        ASSERT_EQ(apa::ProcessFrame(inst, frame.data(), 384, 14), 0);
        maxOut = std::max(maxOut, inst.capOut.Fill());
        ASSERT_LT(inst.capIn.Fill(), 480u);
    }
    EXPECT_EQ(inst.capIn.Fill(), in0);
    EXPECT_EQ(inst.capOut.Fill(), out0);
    EXPECT_LE(maxOut, 480u) << "never more than 10 ms held back";
    EXPECT_EQ(apa::ProcessFrame(inst, frame.data(), 480, 14), 1) << "only the 8 ms frame";
    EXPECT_EQ(apa::ProcessFrame(inst, frame.data(), 384, 25), 1);
    EXPECT_EQ(apa::ProcessFrame(inst, frame.data(), 384, 1), 1) << "fewer slots than channels";
}

// Every switch reaches the back end; read back through the back end's own queries.
TEST(ApaCommandMap, SwitchesReachTheBackEnd)
{
    for (const char *backend : {"webrtc", "speex"}) {
        UseBackend(backend);
        uint32_t h = ApaPreCreate(2, 1, Output);
        ASSERT_NE(h, 0u) << backend;
        struct Case {
            uint8_t ns, dyn, nlp, res, hp;
            uint32_t mode;
        };
        const Case cases[] = {{1, 0, 1, 1, 1, 0}, {0, 1, 0, 0, 0, 3}, {1, 1, 1, 0, 1, 2}};
        for (const Case &c : cases) {
            auto rec = Record();
            rec->nsSwitch = c.ns;
            rec->nsDynGain = c.dyn;
            rec->nlpSwitch = c.nlp;
            rec->resSwitch = c.res;
            rec->hpSwitch = c.hp;
            rec->nsMode = c.mode;
            ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_PARAMS, rec.get()), 0);
            apa::BackendSettings s = apa::QuerySettings(h);
            EXPECT_EQ(s.ns, c.ns != 0) << backend;
            EXPECT_EQ(s.agc, c.dyn != 0) << backend;
            EXPECT_EQ(s.nsLevel, static_cast<int>(c.mode)) << backend;
            if (std::strcmp(backend, "webrtc") == 0) {
                EXPECT_EQ(s.hpf, c.hp != 0);
                int want = (c.nlp || c.res) ? ((c.nlp && c.res) ? 2 : 1) : 0;
                EXPECT_EQ(s.suppression, want);
            }
        }
        auto rec = Record();
        rec->nsMode = 2;
        ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_NOISE_MODE, rec.get()), 0);
        EXPECT_EQ(apa::QuerySettings(h).nsLevel, 2);
        rec->nsDynGain = 1;
        ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_DYN_GAIN, rec.get()), 0);
        EXPECT_TRUE(apa::QuerySettings(h).agc);
        rec->nsDynGain = 0;
        ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_DYN_GAIN, rec.get()), 0);
        EXPECT_FALSE(apa::QuerySettings(h).agc);
        for (uint32_t cmd : {APA_CMD_SET_LEVEL, APA_CMD_SET_MAEC_EQ, APA_CMD_SET_INPUT_LEVEL, APA_CMD_RESET_AEC,
                             APA_CMD_SET_MUTE_GAIN, APA_CMD_SET_MOTOR, APA_CMD_SET_AI_LEVEL, APA_CMD_SET_AI_LEVEL2,
                             APA_CMD_SET_CHECK_MODE, APA_CMD_SET_CHANNELS, APA_CMD_GET_STATUS,
                             APA_CMD_GET_AEC_STATUS, APA_CMD_GET_COST}) {
            auto r = Record();
            EXPECT_EQ(ApaPreControl(h, cmd, r.get()), 0) << "command " << cmd;
        }
        for (uint32_t cmd : {APA_CMD_GET_COEF, APA_CMD_SET_COEF, 0u, 99u}) {
            auto r = Record();
            EXPECT_EQ(ApaPreControl(h, cmd, r.get()), 1) << "command " << cmd;
        }
        EXPECT_EQ(ApaPreControl(h, APA_CMD_GET_STATUS, nullptr), 1);
        ApaPreDel(h);
    }
}

std::vector<int16_t> g_both;
int32_t BothOut(uint32_t, uint32_t, const int16_t *s, uint32_t n, uint32_t ch)
{
    g_both.assign(s, s + n * ch);
    return 0;
}

TEST(ApaCommandMap, MuteAndGainApplyPerChannel)
{
    UseBackend("passthrough");
    uint32_t h = ApaPreCreate(2, 1, Output);
    auto rec = Record();
    rec->chnMute[0] = 1;
    rec->chnGain[1] = 0.5f;
    ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_MUTE_GAIN, rec.get()), 0);
    ApaPreDel(h);
    h = ApaPreCreate(2, 1, BothOut);
    ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_MUTE_GAIN, rec.get()), 0);
    std::vector<float> frame = Frame();
    for (uint32_t i = 0; i < 384; ++i) {
        frame[i] = 1000.0f;
        frame[960 + i] = 1000.0f;
    }
    ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
    ASSERT_EQ(g_both.size(), 768u);
    EXPECT_EQ(g_both[10], 0) << "channel 0 muted";
    EXPECT_EQ(g_both[384 + 10], 500) << "channel 1 at half gain";
    ApaPreDel(h);
}

// The echo-cancelled output callback the engine sets with the channel command: called once per
// frame after the output callback with every channel (not only the two output ones), 384 samples
// each, as the canceller left them (before the equaliser); never while unset.
struct AecCalls {
    uint32_t calls = 0;
    uint32_t samples = 0;
    int32_t channels = 0;
    std::vector<int16_t> last;
};
AecCalls g_aec;
void AecPost(int16_t *data, uint32_t samples, int32_t channels)
{
    g_aec.calls += 1;
    g_aec.samples = samples;
    g_aec.channels = channels;
    g_aec.last.assign(data, data + size_t(samples) * size_t(std::max(channels, 0)));
}

TEST(ApaCallbacks, EchoCancelledChannelsReachThePostProcess)
{
    UseBackend("passthrough");
    uint32_t h = ApaPreCreate(3, 1, Output);
    ASSERT_NE(h, 0u);
    // A 1 kHz tone per channel (48 samples a period, so every frame is the same), its own level.
    std::vector<float> frame = Frame();
    auto sample = [](uint32_t c, uint32_t i) {
        return float(std::lround(3000.0 * (c + 1) * std::sin(2 * M_PI * 1000.0 * i / 48000.0)));
    };
    for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t i = 0; i < 384; ++i) {
            frame[c * apa::kSlotLen + i] = sample(c, i);
        }
    }
    g_aec = AecCalls{};
    ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
    EXPECT_EQ(g_aec.calls, 0u) << "no callback set";

    auto rec = Record();
    rec->aecPostProcess = reinterpret_cast<ApaRecordCallback>(AecPost);
    ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_CHANNELS, rec.get()), 0);
    // An equaliser on the output does not reach what the post-process sees.
    int32_t freqs[1] = {1000};
    float gains[1] = {6.0f};
    auto eq = Record();
    eq->eqSwitch = 1;
    eq->eqMap[0] = ApaRecordEqMap{0.0f, 1, freqs, gains};
    ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_PARAMS, eq.get()), 0);
    g_out = Captured{};
    for (int f = 0; f < 20; ++f) {
        ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
    }
    EXPECT_EQ(g_aec.calls, 20u);
    ASSERT_EQ(g_out.ch0.size(), 20u * 384u);
    double ei = 0, eo = 0;
    for (uint32_t i = 0; i < 384; ++i) {
        ei += double(sample(0, i)) * sample(0, i);
        eo += double(g_out.ch0[19 * 384 + i]) * g_out.ch0[19 * 384 + i];
    }
    EXPECT_GT(10 * std::log10(eo / ei), 4.0) << "the equaliser lifts the output";
    EXPECT_EQ(g_aec.samples, 384u);
    EXPECT_EQ(g_aec.channels, 3);
    ASSERT_EQ(g_aec.last.size(), 3u * 384u);
    for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t i = 0; i < 384; ++i) {
            ASSERT_EQ(g_aec.last[c * 384 + i], int16_t(sample(c, i))) << "channel " << c << " sample " << i;
        }
    }
    ApaPreDel(h);
}

TEST(ApaStatus, AddressesNullCostRingNewestLast)
{
    UseBackend("speex");
    uint32_t h = ApaPreCreate(1, 1, Output);
    std::vector<float> frame = Frame();
    for (int n = 0; n < 20; ++n) {
        ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
    }
    auto rec = Record();
    std::memset(rec.get(), 0xA5, sizeof(*rec));
    ASSERT_EQ(ApaPreControl(h, APA_CMD_GET_STATUS, rec.get()), 0);
    EXPECT_EQ(rec->coefListA, nullptr);
    EXPECT_EQ(rec->coefListB, nullptr);
    EXPECT_EQ(rec->vadPostProcess, nullptr);
    EXPECT_EQ(rec->aecPostProcess, nullptr);
    EXPECT_EQ(rec->slaveEnhancer, nullptr);
    EXPECT_EQ(rec->nullCallback, nullptr);
    EXPECT_EQ(rec->extProc, nullptr);
    EXPECT_EQ(rec->inEqFreqs, nullptr);
    EXPECT_EQ(rec->inEqGains, nullptr);
    for (const ApaRecordEqMap &m : rec->eqMap) {
        EXPECT_EQ(m.freqs, nullptr);
        EXPECT_EQ(m.gains, nullptr);
    }
    EXPECT_EQ(Word(rec.get(), 164), 20u) << "frame counter";
    EXPECT_EQ(rec->aiResSwitch, 0) << "unsupported switches answer 0";
    EXPECT_EQ(rec->aiDenoise, 0);
    EXPECT_EQ(rec->kalmanSwitch, 0);
    // Command 29 writes only the library's words into the engine's parameter record.
    auto param = Record();
    int marker = 0;
    param->coefListA = reinterpret_cast<uint8_t **>(&marker);
    param->nsSwitch = 1;
    ASSERT_EQ(ApaPreControl(h, APA_CMD_GET_COST, param.get()), 0);
    EXPECT_EQ(param->coefListA, reinterpret_cast<uint8_t **>(&marker));
    EXPECT_EQ(param->nsSwitch, 1);
    EXPECT_EQ(Word(param.get(), 164), 20u);
    // The newest cost sits at 232: a new call shifts the ring by one.
    uint32_t before[16];
    for (int k = 0; k < 16; ++k) {
        before[k] = Word(param.get(), 172 + 4 * k);
    }
    ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
    ASSERT_EQ(ApaPreControl(h, APA_CMD_GET_COST, param.get()), 0);
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(Word(param.get(), 172 + 4 * k), before[k + 1]) << k;
    }
    EXPECT_EQ(Word(param.get(), 164), 21u);
    ApaPreDel(h);
}

TEST(ApaExports, ExactlyTheTable)
{
    std::string cmd = std::string("nm -D --defined-only ") + APA_LIB + " | awk '{print $2, $3}' | sort";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    std::set<std::string> unique;
    char line[512];
    while (std::fgets(line, sizeof(line), p) != nullptr) {
        std::string s(line);
        s.erase(s.find_last_not_of("\n") + 1);
        const size_t sp = s.find(' ');
        if (sp == std::string::npos) {
            continue;
        }
        const std::string type = s.substr(0, sp);
        const std::string name = s.substr(sp + 1);
        if (name.empty() || name.find('@') != std::string::npos || name.rfind("APA", 0) == 0) {
            continue;
        }
        (type == "u" ? unique : names).insert(name);
    }
    pclose(p);
    // Besides the table, only webrtc-audio-processing's option keys, as unique objects that the
    // dynamic linker binds to the library's own: without them APM never sees the options.
    const std::set<std::string> keys = {"_ZZN6webrtc6Config10identifierINS_13DelayAgnosticEEEPvvE14id_placeholder",
                                        "_ZZN6webrtc6Config10identifierINS_14ExtendedFilterEEEPvvE14id_placeholder"};
    EXPECT_EQ(unique, keys);
    const std::set<std::string> want = {
        "ApaComInit", "ApaStatusReset", "ApaRegXpuCallBack", "ApaGetVersion", "ApaPreCreate", "ApaPreControl",
        "ApaPreProcessLen", "ApaPreProcess", "ApaPreDel", "ApaComDebugLogOpen", "ApaComDebugLogClose",
        "ApaComDebugLogValid", "ApaComDebugLogInt16Ap", "HpCreate", "HpProc", "HpDel", "ApaFloatMulA", "ThreeBandAnalysis", "FsShifCreate", "FsShifProcess", "FsShifDel", "AuxCreate", "AuxControl", "AuxProcess", "AuxDel", "CreateDetectFs", "DetectFsProcess", "DelDetectFs"};
    EXPECT_EQ(names, want);
}

}  // namespace

namespace {

std::atomic<uint32_t> g_threadOut{0};
int32_t CountOut(uint32_t, uint32_t, const int16_t *, uint32_t n, uint32_t)
{
    if (n == 384) {
        g_threadOut.fetch_add(1);
    }
    return 0;
}

// The 3A thread's frame calls and the frequency-shift worker's replays on one instance.
TEST(ApaThreads, TwoCallersOneInstance)
{
    UseBackend("webrtc");
    uint32_t h = ApaPreCreate(2, 1, CountOut);
    ASSERT_NE(h, 0u);
    g_threadOut = 0;
    const int frames = 400;
    std::atomic<int> failures{0};
    auto run = [&](bool replay) {
        std::vector<float> frame = Frame();
        std::mt19937 rng(replay ? 3 : 4);
        std::uniform_real_distribution<float> dist(-3000.0f, 3000.0f);
        for (int n = 0; n < frames; ++n) {
            for (uint32_t i = 0; i < 384; ++i) {
                frame[i] = dist(rng);
                frame[480 + i] = dist(rng);
            }
            int32_t r = replay ? ApaPreProcess(h, frame.data(), 384, 0)
                               : ApaPreProcessLen(h, frame.data(), 384, 14, nullptr);
            failures += r != 0 ? 1 : 0;
        }
    };
    std::thread a(run, false);
    std::thread b(run, true);
    auto rec = Record();
    for (int n = 0; n < 50; ++n) {
        EXPECT_EQ(ApaPreControl(h, APA_CMD_GET_COST, rec.get()), 0);
    }
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(g_threadOut.load(), 2u * frames);
    ASSERT_EQ(ApaPreControl(h, APA_CMD_GET_STATUS, rec.get()), 0);
    EXPECT_EQ(Word(rec.get(), 164), 2u * frames);
    ApaPreDel(h);
}

// A delete while a caller keeps processing: the caller's calls succeed until the delete and are
// refused after it; nothing is freed under a running call.
TEST(ApaThreads, DeleteRacesProcess)
{
    UseBackend("webrtc");
    for (int round = 0; round < 5; ++round) {
        uint32_t h = ApaPreCreate(1, 1, CountOut);
        ASSERT_NE(h, 0u);
        std::atomic<int> done{0};
        std::atomic<bool> refused{false};
        std::thread caller([&] {
            std::vector<float> frame = Frame();
            while (true) {
                if (ApaPreProcessLen(h, frame.data(), 384, 14, nullptr) != 0) {
                    refused = true;
                    return;
                }
                done.fetch_add(1);
            }
        });
        while (done.load() < 10 + round * 7) {
            std::this_thread::yield();
        }
        EXPECT_EQ(ApaPreDel(h), 0);
        caller.join();
        EXPECT_TRUE(refused.load());
        std::vector<float> frame = Frame();
        EXPECT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 1);
    }
}

}  // namespace

namespace {

void Dump(const int16_t *s, uint32_t n, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    ApaComDebugLogInt16Ap(s, n, format, &ap);
    va_end(ap);
}

// Dumps land under the folder given, 0600, appended; a name that climbs out or a link in the
// folder's place is refused.
TEST(ApaDumps, UnderTheGivenFolderOnly)
{
    vyra::test::TempDir dir("apa_dump");
    vyra::test::TempDir other("apa_dump_other");
    const int16_t samples[4] = {1, -2, 3, -4};
    Dump(samples, 4, "early_%u.pcm", 1u);
    EXPECT_EQ(ApaComDebugLogValid(), 0u);
    ApaComDebugLogOpen(dir.path().c_str());
    EXPECT_NE(ApaComDebugLogValid() & 0xFF, 0u);
    Dump(samples, 4, "outbuf_%u.pcm", 3u);
    Dump(samples, 2, "outbuf_%u.pcm", 3u);
    Dump(samples, 4, "../%s", "escape.pcm");
    ASSERT_EQ(symlink((other / "target.pcm").c_str(), (dir / "link.pcm").c_str()), 0);
    Dump(samples, 4, "link.pcm");
    ApaComDebugLogClose();
    EXPECT_EQ(ApaComDebugLogValid(), 0u);
    struct stat st {};
    ASSERT_EQ(stat((dir / "outbuf_3.pcm").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 12);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(access((dir / "early_1.pcm").c_str(), F_OK), 0);
    EXPECT_NE(access((dir / "../escape.pcm").c_str(), F_OK), 0);
    EXPECT_NE(access((other / "target.pcm").c_str(), F_OK), 0) << "written through a link";
}

// Bad samples are silence, full scale at most: never a NaN into the back end.
TEST(ApaFramePath, NonNumbersAreSilence)
{
    UseBackend("speex");
    uint32_t h = ApaPreCreate(1, 1, Output);
    g_out = Captured{};
    std::vector<float> frame = Frame();
    for (uint32_t i = 0; i < 384; ++i) {
        frame[i] = (i % 3 == 0) ? NAN : (i % 3 == 1 ? INFINITY : 1e30f);
        frame[480 + i] = -INFINITY;
    }
    for (int n = 0; n < 10; ++n) {
        ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
    }
    EXPECT_EQ(g_out.calls, 10u);
    auto rec = Record();
    ASSERT_EQ(ApaPreControl(h, APA_CMD_GET_AEC_STATUS, rec.get()), 0);
    uint32_t saturated;
    std::memcpy(&saturated, rec->rsv492, 4);  // the word that was at 492 before the addresses grew
    EXPECT_EQ(saturated, 10u * 128) << "the full-scale samples are counted as saturated";
    ApaPreDel(h);
}

}  // namespace

namespace {

// The built library opened by name from its own folder, as the engine's bridge opens it: every
// entry point resolves on its handle and an instance runs frames.
TEST(ApaExports, OpensAndRunsThroughDlopen)
{
    void *lib = dlopen(APA_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto init = reinterpret_cast<decltype(&ApaComInit)>(dlsym(lib, "ApaComInit"));
    auto create = reinterpret_cast<decltype(&ApaPreCreate)>(dlsym(lib, "ApaPreCreate"));
    auto process = reinterpret_cast<decltype(&ApaPreProcessLen)>(dlsym(lib, "ApaPreProcessLen"));
    auto del = reinterpret_cast<decltype(&ApaPreDel)>(dlsym(lib, "ApaPreDel"));
    auto detect = reinterpret_cast<decltype(&DetectFsProcess)>(dlsym(lib, "DetectFsProcess"));
    ASSERT_TRUE(init && create && process && del && detect);
    EXPECT_EQ(dlsym(lib, "McseCreate"), nullptr) << "model-backed entry points stay absent";
    EXPECT_EQ(dlsym(lib, "BFCreate"), nullptr);
    EXPECT_EQ(dlsym(lib, "ApaThreadPreProcess"), nullptr);
    setenv("VYRA_APA_BACKEND", "webrtc", 1);
    ASSERT_EQ(init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    g_out = Captured{};
    uint32_t h = create(2, 1, Output);
    ASSERT_NE(h, 0u);
    std::vector<float> frame = Frame();
    for (int n = 0; n < 10; ++n) {
        ASSERT_EQ(process(h, frame.data(), 384, 14, nullptr), 0);
    }
    EXPECT_EQ(g_out.calls, 10u);
    EXPECT_EQ(del(h), 0);
    EXPECT_EQ(detect(0, nullptr, nullptr), 10000.0f) << "a float result in its register";
    dlclose(lib);
}

}  // namespace

namespace {

// The equaliser switch with a gain map: a +6 dB band at 1 kHz lifts a 1 kHz tone by 6 dB and
// leaves 100 Hz alone; switched off, the output is the input.
TEST(ApaEqualiser, GainMapShapesTheOutput)
{
    UseBackend("passthrough");
    int32_t freqs[2] = {1000, 30000};
    float gains[2] = {6.0f, 12.0f};  // the second band lies outside the audio band: left out
    struct Case {
        uint8_t on;
        double hz, wantDb;
    };
    const Case cases[] = {{1, 1000, 6.0}, {1, 100, 0.0}, {0, 1000, 0.0}};
    for (const Case &c : cases) {
        uint32_t h = ApaPreCreate(1, 1, Output);
        auto rec = Record();
        rec->eqSwitch = c.on;
        rec->eqMap[0] = ApaRecordEqMap{0.0f, 2, freqs, gains};
        ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_PARAMS, rec.get()), 0);
        g_out = Captured{};
        std::vector<float> frame = Frame();
        std::vector<float> sent;
        for (int f = 0; f < 100; ++f) {
            for (uint32_t i = 0; i < 384; ++i) {
                frame[i] = static_cast<float>(8000.0 * std::sin(2 * M_PI * c.hz * (f * 384 + i) / 48000.0));
            }
            sent.insert(sent.end(), frame.begin(), frame.begin() + 384);
            ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
        }
        double ei = 0;
        double eo = 0;
        for (size_t i = 48000 / 2; i < sent.size(); ++i) {
            ei += static_cast<double>(sent[i]) * sent[i];
            eo += static_cast<double>(g_out.ch0[i]) * g_out.ch0[i];
        }
        EXPECT_NEAR(10 * std::log10(eo / ei), c.wantDb, 0.2) << c.hz << " Hz, switch " << int(c.on);
        ApaPreDel(h);
    }
}

}  // namespace

namespace {

// The echo-path check's copy: only the chosen channel is processed, the others are silent.
TEST(ApaCommandMap, CheckModeKeepsTheChosenChannel)
{
    UseBackend("passthrough");
    uint32_t h = ApaPreCreate(2, 1, BothOut);
    auto rec = Record();
    rec->checkMode = 1;
    rec->checkChn[0] = 1;
    ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_CHECK_MODE, rec.get()), 0);
    std::vector<float> frame = Frame();
    for (uint32_t i = 0; i < 384; ++i) {
        frame[i] = 700.0f;
        frame[960 + i] = 900.0f;
    }
    ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
    ASSERT_EQ(g_both.size(), 768u);
    EXPECT_EQ(g_both[5], 0) << "channel 0 is not the checked one";
    EXPECT_EQ(g_both[384 + 5], 900);
    rec->checkMode = 0;
    ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_CHECK_MODE, rec.get()), 0);
    ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
    EXPECT_EQ(g_both[5], 700) << "check mode off: every channel again";
    ApaPreDel(h);
}

}  // namespace

namespace {

// The echo path's watch on frame energies of a talker-like far end (phones of 24 to 64 ms in
// words with pauses, seeded): an echo `lag` frames behind at ERL 6 dB, what the canceller leaves of it
// (`left`: 1 keeps all of it), and an independent near-end talker of `near` times the echo.
struct WatchRun {
    uint32_t restarts = 0;
    uint32_t firstRestart = 0;
    uint32_t delay = 0;
};
WatchRun Watch(const std::vector<uint32_t> &lags, uint32_t switchAt, const std::vector<double> &left, double near)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto talker = [&](uint32_t frames) {
        std::vector<double> e(frames);
        double level = 0;
        uint32_t left = 0;
        for (uint32_t f = 0; f < frames; ++f) {
            if (left == 0) {
                left = 3 + static_cast<uint32_t>(u(rng) * 5);
                level = u(rng) < 0.75 ? 1e9 * std::pow(10.0, -2.0 * u(rng)) : 0.0;
            }
            left -= 1;
            e[f] = level + 1e3;
        }
        return e;
    };
    const uint32_t frames = 2000;
    const std::vector<double> far = talker(frames);
    const std::vector<double> other = talker(frames);
    apa::PathWatch w;
    WatchRun run;
    for (uint32_t f = 0; f < frames; ++f) {
        const uint32_t lag = f < switchAt ? lags[0] : lags[1];
        // After a restart the canceller holds the echo of the far end as delayed.
        const double echo = f >= lag ? 0.25 * far[f - lag] : 0.0;
        const double mic = echo + near * 0.25 * other[f];
        const double kept = (f < switchAt ? left[0] : (run.restarts != 0 ? left[0] : left[1]));
        const double out = echo * kept + near * 0.25 * other[f] + 1e3;
        if (w.Frame(far[f], mic, out)) {
            run.restarts += 1;
            run.firstRestart = run.firstRestart == 0 ? f : run.firstRestart;
        }
    }
    run.delay = w.Delay();
    return run;
}

// A canceller that held the echo at 15 frames and loses it when the echo moves to 25: the far end
// is delayed by the new lag less the margin, once, within 2 s of the jump (the new lag must
// lead the 2 s the envelopes are compared over).
TEST(ApaPathWatch, JumpedDelayMovesTheFarEndOnce)
{
    const WatchRun r = Watch({15, 25}, 1000, {0.001, 1.0}, 0.0);
    EXPECT_EQ(r.restarts, 1u);
    EXPECT_GE(r.firstRestart, 1000u);
    EXPECT_LE(r.firstRestart, 1250u);
    EXPECT_EQ(r.delay, 17u);
}

// Table of what must never move the far end: a canceller that keeps holding, one whose echo
// stays where it held it, double talk over a held path, and a short path never held (below
// the reach at which the canceller cannot start).
TEST(ApaPathWatch, NothingElseMovesTheFarEnd)
{
    struct Row {
        const char *what;
        std::vector<uint32_t> lags;
        std::vector<double> left;
        double near;
    } rows[] = {
        {"held across the jump", {15, 25}, {0.001, 0.001}, 0.0},
        {"lost at the same lag", {15, 15}, {0.001, 1.0}, 0.0},
        {"double talk at the held lag", {15, 15}, {0.001, 0.001}, 4.0},
        {"never held, 120 ms", {15, 15}, {1.0, 1.0}, 0.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const WatchRun r = Watch(row.lags, 1000, row.left, row.near);
        EXPECT_EQ(r.restarts, 0u);
        EXPECT_EQ(r.delay, 0u);
    }
}

// A path never held 200 ms behind: after 3 s of far-end speech the far end is delayed.
TEST(ApaPathWatch, PathBeyondReachIsBroughtWithinIt)
{
    const WatchRun r = Watch({25, 25}, 0, {1.0, 1.0}, 0.0);
    EXPECT_GE(r.restarts, 1u);
    EXPECT_EQ(r.delay, 17u);
}

}  // namespace
