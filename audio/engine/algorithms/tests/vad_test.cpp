// The recurrent voice-activity detector: activation edges, the front end's frame rules, silence,
// construction under exhausted memory, and the speech-start detector's derived sizes.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine_log_capture.h"
#include "vad_internal.h"
#include "vyra_audio_common.h"

namespace {

struct TanhRow {
    float x;
    float expected;
};

TEST(VadActivation, SaturationAndTableEdges)
{
    const TanhRow rows[] = {
        {8.0f, 1.0f},
        {-8.5f, -1.0f},
        {-8.0f, -1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {100.0f, 1.0f},
        {0.0f, 0.0f},
    };
    for (const TanhRow &row : rows) {
        EXPECT_EQ(VadTanh(row.x), row.expected) << row.x;
    }
    // 0.02 rounds to entry 1 and corrects with t = -0.02 (entry 0 would give exactly 0.02).
    const double y = VadTanhTableEntry(1);
    const double t = -0.02;
    const double want = y + t * (1.0 - y * y) * (1.0 - y * t);
    EXPECT_NEAR(VadTanh(0.02f), want, 1e-7);
    EXPECT_NE(VadTanh(0.02f), 0.02f);
    EXPECT_NEAR(VadTanh(-0.02f), -want, 1e-7);
    EXPECT_EQ(VadTanhTableEntry(200), static_cast<float>(std::tanh(8.0)));
    EXPECT_EQ(VadSigmoid(0.0f), 0.5f);
    EXPECT_EQ(VadSigmoid(16.0f), 1.0f);
    EXPECT_EQ(VadSigmoid(-17.0f), 0.0f);
    // The approximation stays close to tanh everywhere inside the table.
    for (float x = -7.99f; x < 7.99f; x += 0.0137f) {
        ASSERT_NEAR(VadTanh(x), std::tanh(x), 1e-5) << x;
    }
}

// A layer's activations taken side by side give the same bits as one at a time: the edges of
// the saturation, both zeros, a NaN, the table's rounding points and a sweep past both ends, in a
// count that leaves a remainder for the scalar tail.
TEST(VadActivation, ALayerAtOnceGivesTheSameBitsAsOneByOne)
{
    std::vector<float> x = {8.0f, -8.0f, 7.9999995f, -7.9999995f, 0.0f, -0.0f, 0.02f, -0.02f, 0.06f,
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e-30f, -3.3e38f};
    for (float v = -20.0f; v < 20.0f; v += 0.00731f) {
        x.push_back(v);
    }
    x.push_back(0.5f); // 14 + 5472 + 1 values: not a multiple of eight
    for (bool sigmoid : {false, true}) {
        std::vector<float> all = x;
        sigmoid ? VadSigmoidN(all.data(), static_cast<int>(all.size())) : VadTanhN(all.data(), static_cast<int>(all.size()));
        for (size_t i = 0; i < x.size(); ++i) {
            const float one = sigmoid ? VadSigmoid(x[i]) : VadTanh(x[i]);
            uint32_t a = 0, b = 0;
            std::memcpy(&a, &all[i], 4);
            std::memcpy(&b, &one, 4);
            ASSERT_EQ(a, b) << (sigmoid ? "sigmoid of " : "tanh of ") << x[i];
        }
    }
}

// The rows' products, four rows at a time and one by one, match a double-precision sum on the
// layers' own lengths (257, 128 and 126 inputs; 4, 7 and 384 rows).
TEST(VadActivation, RowProductsMatchADoubleSum)
{
    uint32_t seed = 214u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
    };
    for (int n : {257, 128, 126}) {
        for (int count : {4, 7, 384}) {
            std::vector<float> rows(static_cast<size_t>(n) * count), in(n), out(count);
            for (float &v : rows) v = next();
            for (float &v : in) v = next();
            VadMatVec(rows.data(), in.data(), n, count, out.data());
            for (int i = 0; i < count; ++i) {
                double want = 0.0;
                for (int j = 0; j < n; ++j) {
                    want += static_cast<double>(rows[static_cast<size_t>(i) * n + j]) * in[j];
                }
                ASSERT_NEAR(out[i], want, 1e-4) << n << " inputs, row " << i << " of " << count;
            }
        }
    }
}

// The processor's own conversion (F16C), the oracle for the detector's half-precision helpers.
__attribute__((target("f16c"))) float HardwareHalfToFloat(uint16_t h)
{
    return _cvtsh_ss(h);
}

uint32_t Bits(float v)
{
    uint32_t b = 0;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Every half but the NaNs widens as the processor widens it, and is found again from its float;
// the floats between two neighbouring halves, and those past the halves' range, are refused.
TEST(VadHalfRows, ConversionsAgreeWithTheProcessorsAndRefuseInexactFloats)
{
    if (!VadHalfRowsFast()) {
        GTEST_SKIP() << "no AVX2, FMA and F16C here: the detector keeps float rows";
    }
    for (uint32_t h = 0; h <= 0xffffu; ++h) {
        const auto half = static_cast<uint16_t>(h);
        if ((half & 0x7c00u) == 0x7c00u && (half & 0x3ffu) != 0u) {
            continue;
        }
        const float f = VadHalfToFloat(half);
        ASSERT_EQ(Bits(f), Bits(HardwareHalfToFloat(half))) << std::hex << h;
        uint16_t back = 0;
        if (std::isinf(f)) {
            ASSERT_FALSE(VadFloatToHalfExact(f, &back)) << std::hex << h;
            continue;
        }
        ASSERT_TRUE(VadFloatToHalfExact(f, &back)) << std::hex << h;
        ASSERT_EQ(back, half);
        // A float just beside a non-zero half is no half.
        if (f != 0.0f) {
            ASSERT_FALSE(VadFloatToHalfExact(std::nextafter(f, 0.0f), &back)) << std::hex << h;
            ASSERT_FALSE(VadFloatToHalfExact(std::nextafter(f, 2.0f * f), &back)) << std::hex << h;
        }
    }
    uint16_t out = 0;
    for (float v : {65520.0f, 1e-8f, std::ldexp(1.0f, -25), std::ldexp(3.0f, -26), 1e-40f, 1.0f + std::ldexp(1.0f, -11),
                    std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(VadFloatToHalfExact(v, &out)) << v;
    }
}

// Rows of halves give the same bits as the same rows widened to floats, on the layers' lengths
// and on lengths that leave every tail of the kernel (one to fifteen values past a block).
TEST(VadHalfRows, ProductsGiveTheSameBitsAsFloatRows)
{
    uint32_t seed = 37u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int n : {257, 128, 126, 7, 9, 17, 23, 31}) {
        for (int count : {4, 7, 384}) {
            std::vector<uint16_t> halves(static_cast<size_t>(n) * count);
            std::vector<float> rows(halves.size()), in(n), a(count), b(count);
            for (size_t i = 0; i < halves.size(); ++i) {
                // Exponents 2^-24 .. 2^0, either sign, subnormals included.
                const uint32_t r = next();
                halves[i] = static_cast<uint16_t>((r & 0x8000u) | ((r >> 16) % 16u) << 10 | (r & 0x3ffu));
                rows[i] = VadHalfToFloat(halves[i]);
            }
            for (float &v : in) v = static_cast<float>(static_cast<int32_t>(next()) - (1 << 23)) / static_cast<float>(1 << 20);
            VadMatVecHalf(halves.data(), in.data(), n, count, a.data());
            VadMatVec(rows.data(), in.data(), n, count, b.data());
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(Bits(a[i]), Bits(b[i])) << n << " inputs, row " << i << " of " << count;
            }
        }
    }
}

struct Detector {
    void *handle = nullptr;
    Detector() { EXPECT_EQ(VadInit(&handle), VAD_OK); }
    ~Detector() { VadRelease(handle); }
    VadHandle *Vad() const { return static_cast<VadHandle *>(handle); }
};

std::vector<uint8_t> Snapshot(const VadHandle *vad)
{
    std::vector<uint8_t> bytes(sizeof(VadFrontState) + 3 * kVadGruSize * sizeof(float));
    std::memcpy(bytes.data(), vad->front, sizeof(VadFrontState));
    uint8_t *at = bytes.data() + sizeof(VadFrontState);
    for (const float *v : {vad->rnn->vadGruState1, vad->rnn->vadGruState2, vad->rnn->prevFeat}) {
        std::memcpy(at, v, kVadGruSize * sizeof(float));
        at += kVadGruSize * sizeof(float);
    }
    return bytes;
}

TEST(VadFrontEnd, WrongFrameSizeIsReportedAndLeavesTheStateAlone)
{
    Detector d;
    std::vector<int16_t> pcm(VAD_FRAME_SIZE);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<int16_t>(3000.0 * std::sin(0.3 * static_cast<double>(i)));
    }
    float out[VAD_OUTPUT_NUM];
    VadProcess(pcm.data(), VAD_FRAME_SIZE, d.handle, out);
    const std::vector<uint8_t> before = Snapshot(d.Vad());
    float untouched[VAD_OUTPUT_NUM] = {-3.0f, -3.0f, -3.0f, -3.0f};
    for (uint32_t size : {255u, 257u, 0u, 512u}) {
        testing::internal::CaptureStdout();
        VadProcess(pcm.data(), size, d.handle, untouched);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "The frame size is wrong!\n") << size;
    }
    EXPECT_EQ(Snapshot(d.Vad()), before);
    for (float v : untouched) {
        EXPECT_EQ(v, -3.0f);
    }
    // Null samples or handle: nothing at all, not even the report.
    testing::internal::CaptureStdout();
    VadProcess(nullptr, 255u, d.handle, untouched);
    VadProcess(pcm.data(), VAD_FRAME_SIZE, nullptr, untouched);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Snapshot(d.Vad()), before);
}

TEST(VadFrontEnd, SpectrumOfAnotherBinCountIsIgnored)
{
    Detector d;
    std::vector<float> spectrum(2 * VAD_SPECTRUM_BINS, 1.0f);
    float out[VAD_OUTPUT_NUM] = {-2.0f, -2.0f, -2.0f, -2.0f};
    const std::vector<uint8_t> before = Snapshot(d.Vad());
    VadUpdateSpectrum(d.handle, spectrum.data(), 256u, out);
    VadUpdateSpectrum(d.handle, nullptr, VAD_SPECTRUM_BINS, out);
    VadUpdateSpectrum(nullptr, spectrum.data(), VAD_SPECTRUM_BINS, out);
    VadUpdateSpectrum(d.handle, spectrum.data(), VAD_SPECTRUM_BINS, nullptr);
    EXPECT_EQ(Snapshot(d.Vad()), before);
    for (float v : out) {
        EXPECT_EQ(v, -2.0f);
    }
    VadUpdateSpectrum(d.handle, spectrum.data(), VAD_SPECTRUM_BINS, out);
    for (int k = 0; k < kVadBins; ++k) {
        ASSERT_FLOAT_EQ(d.Vad()->front->magnitudes[k], std::sqrt(2.0f));
    }
    EXPECT_NE(Snapshot(d.Vad()), before);
}

TEST(VadFrontEnd, SilenceGivesFiniteProbabilities)
{
    Detector d;
    const std::vector<int16_t> silence(VAD_FRAME_SIZE, 0);
    for (int frame = 0; frame < 50; ++frame) {
        float out[VAD_OUTPUT_NUM] = {-1.0f, -1.0f, -1.0f, -1.0f};
        VadProcess(silence.data(), VAD_FRAME_SIZE, d.handle, out);
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
        }
        ASSERT_LT(out[1], 0.5f) << "silence is not speech";
    }
    for (int k = 0; k < kVadBins; ++k) {
        ASSERT_EQ(d.Vad()->front->magnitudes[k], 0.0f);
    }
}

TEST(VadFrontEnd, FirstFrameSeesAZeroPreviousHalf)
{
    Detector d;
    std::vector<int16_t> pcm(VAD_FRAME_SIZE, 1000);
    float out[VAD_OUTPUT_NUM];
    VadProcess(pcm.data(), VAD_FRAME_SIZE, d.handle, out);
    const VadFrontState *f = d.Vad()->front;
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(f->windowed[i], 0.0f);
    }
    const float w300 = static_cast<float>(0.4283017 - 0.3648496 * std::cos(2.0 * 3.14159265358979323846 * 300 / 511.0));
    EXPECT_FLOAT_EQ(f->windowed[300], 1000.0f * w300 / 32767.0f);
    for (int i = 400; i < kVadFft; ++i) {
        ASSERT_EQ(f->windowed[i], 0.0f);
    }
    EXPECT_EQ(f->sampleRate, 16000);
    EXPECT_EQ(f->frameSize, 256);
    EXPECT_EQ(f->windowLen, 400);
}

// Fails the n-th allocation (counting from 1) and lets every other one through.
int g_failAt = 0;
int g_calls = 0;
void *FailingAlloc(size_t alignment, size_t size, const char *file, uint32_t line)
{
    ++g_calls;
    if (g_calls == g_failAt) {
        return nullptr;
    }
    return AudioMemAlign(alignment, size, file, line);
}

TEST(VadConstruction, ExhaustedMemoryFailsCleanlyAtEveryAllocation)
{
    // Count the allocations a successful construction makes.
    g_failAt = 0;
    g_calls = 0;
    VadSetAllocator(FailingAlloc);
    void *handle = nullptr;
    ASSERT_EQ(VadInit(&handle), VAD_OK);
    const int total = g_calls;
    VadRelease(handle);
    ASSERT_GT(total, 2);
    const std::string prefix = "[RnnoiseInit]Check pointer Failed ! ";
    std::set<std::string> reported;
    for (int n = 1; n <= total; ++n) {
        g_failAt = n;
        g_calls = 0;
        audtest::ClearLog();
        handle = reinterpret_cast<void *>(0x1);
        const int32_t rc = VadInit(&handle);
        // The handle and the state come first: 3; anything of the network: 1.
        EXPECT_EQ(rc, n <= 2 ? VAD_ERR_NO_MEMORY : VAD_ERR_NETWORK) << n;
        EXPECT_EQ(handle, nullptr) << n;
        for (const audtest::LogLine &line : audtest::LogLines()) {
            const size_t at = line.text.find(prefix);
            if (at != std::string::npos) {
                const std::string item = line.text.substr(at + prefix.size());
                reported.insert(item.substr(0, item.find(" is NULL ~!")));
            }
        }
    }
    // Every missing item is named once it is the one that failed.
    EXPECT_EQ(reported, (std::set<std::string>{"st->rnn.model", "st->rnn.model->inputDense",
                                                "st->rnn.model->vadOutput", "st->rnn.model->vadGru1",
                                                "st->rnn.model->vadGru2", "st->rnn.vadGruState1",
                                                "st->rnn.vadGruState2", "st->rnn.prevFeat"}));
    VadSetAllocator(nullptr);
    // Leaks of a partial construction show in the sanitizer's leak check at exit.
}

TEST(VadConstruction, NetworkRefusesOtherShapes)
{
    VadDenseLayer dense = *g_vadModel.inputDense;
    dense.inputs = 256;
    VadModel model = g_vadModel;
    model.inputDense = &dense;
    EXPECT_EQ(VadRnnCreate(&model), nullptr);
    model = g_vadModel;
    model.vadGru2 = nullptr;
    EXPECT_EQ(VadRnnCreate(&model), nullptr);
    void *rnn = RnnoiseInit();
    ASSERT_NE(rnn, nullptr);
    auto *st = static_cast<VadRnnState *>(rnn);
    for (int i = 0; i < kVadGruSize; ++i) {
        ASSERT_EQ(st->vadGruState1[i], 0.0f);
        ASSERT_EQ(st->vadGruState2[i], 0.0f);
        ASSERT_EQ(st->prevFeat[i], 0.0f);
    }
    VadRnnDestroy(st);
}

// The compiled model's three large matrices are halves, so the copy holds them as halves (half
// the bytes a frame reads), and a detector so built gives the same bits, frame after frame, as one
// that holds the same weights as floats.
TEST(VadHalfRows, CompiledModelIsHeldAsHalvesWithTheSameOutputs)
{
    if (!VadHalfRowsFast()) {
        GTEST_SKIP() << "no AVX2, FMA and F16C here: the detector keeps float rows";
    }
    Detector halves;
    VadAllowHalfRows(false);
    Detector floats;
    VadAllowHalfRows(true);
    const VadModelCopy *h = halves.Vad()->rnn->model;
    const VadModelCopy *f = floats.Vad()->rnn->model;
    EXPECT_NE(h->inputDense->halfRows, nullptr);
    EXPECT_EQ(h->inputDense->rows, nullptr);
    for (const VadGruCopy *g : {h->vadGru1, h->vadGru2}) {
        EXPECT_NE(g->halfInputRows, nullptr);
        EXPECT_NE(g->halfRecurrentRows, nullptr);
        EXPECT_EQ(g->inputRows, nullptr);
        EXPECT_EQ(g->recurrentRows, nullptr);
    }
    EXPECT_EQ(f->inputDense->halfRows, nullptr);
    EXPECT_EQ(f->vadGru1->halfInputRows, nullptr);
    EXPECT_EQ(f->vadGru2->halfRecurrentRows, nullptr);
    // Voiced frames at several levels, then noise and silence: 600 frames, every state visited.
    uint32_t seed = 5u;
    std::vector<int16_t> pcm(VAD_FRAME_SIZE);
    for (int frame = 0; frame < 600; ++frame) {
        const double level = frame < 400 ? 300.0 * (1 + frame / 50) : (frame < 500 ? 2000.0 : 0.0);
        for (size_t i = 0; i < pcm.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double t = static_cast<double>(frame * VAD_FRAME_SIZE + i) / 16000.0;
            const double voiced = frame < 400 ? std::sin(2.0 * 3.14159265358979 * 150.0 * t) +
                                                    0.5 * std::sin(2.0 * 3.14159265358979 * 450.0 * t)
                                              : 0.0;
            const double noise = (static_cast<double>(seed >> 16) / 65536.0 - 0.5) * 0.3;
            pcm[i] = static_cast<int16_t>(std::lround(level * (voiced + noise)));
        }
        float a[VAD_OUTPUT_NUM], b[VAD_OUTPUT_NUM];
        VadProcess(pcm.data(), VAD_FRAME_SIZE, halves.handle, a);
        VadProcess(pcm.data(), VAD_FRAME_SIZE, floats.handle, b);
        for (uint32_t k = 0; k < VAD_OUTPUT_NUM; ++k) {
            ASSERT_EQ(Bits(a[k]), Bits(b[k])) << "frame " << frame << ", output " << k;
        }
    }
}

TEST(VadSpeechStart, DerivedSizes)
{
    void *vsd = VsdCreate(0.04f, 1.0f, 1.0f, 3, 6.0f, 20.0f, -40.0f, 600.0f);
    ASSERT_NE(vsd, nullptr);
    EXPECT_EQ(VsdFrameLength(vsd), 640);
    EXPECT_EQ(VsdHistoryLength(vsd), 25);
    EXPECT_EQ(VsdRingFrames(vsd), 4);
    VsdSetLimit(vsd, 400.0f);
    VsdSetLimit(nullptr, 400.0f);
    EXPECT_EQ(VsdFrameLength(nullptr), 0);
    VsdDestroy(vsd);
}

} // namespace
