/*
 * The time-domain concealment buffer: its codes, the silence it starts with, the fade and the
 * period growth of a long loss, the stretch rules, the buffer invariants at every rate, the
 * stretch on real speech, and per-state randomness across threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "audio_metrics.h"
#include "tplc_api.h"
#include "vyra_test_paths.h"

namespace {

std::unique_ptr<TplcState> Make(int32_t rate)
{
    auto st = std::make_unique<TplcState>();
    EXPECT_EQ(TPLC_Init(st.get(), rate), TPLC_OK);
    return st;
}

std::vector<int16_t> Tone(int32_t rate, double hz, size_t n, size_t start = 0, double peak = 12000.0)
{
    std::vector<int16_t> x(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = static_cast<int16_t>(peak * std::sin(2.0 * M_PI * hz * static_cast<double>(start + i) / rate));
    }
    return x;
}

void CheckInvariants(const TplcState &st)
{
    const int32_t h = static_cast<int32_t>(32.5 * (st.sampleRate / 1000.0));
    ASSERT_EQ(st.readPos, st.buffer + h);
    ASSERT_EQ(st.writePos, st.readPos + st.bufLen);
    ASSERT_GE(st.bufLen, 0);
    ASSERT_LE(st.bufLen, st.capacity);
    ASSERT_LE(h + st.capacity, TPLC_BUF_MAX);
}

TEST(Tplc, VersionInitAndCodes)
{
    char text[32] = {};
    EXPECT_EQ(TPLC_GetVersion(text, sizeof(text)), TPLC_OK);
    EXPECT_STREQ(text, "JBX TPLC version 1.0.0");
    EXPECT_EQ(TPLC_GetVersion(text, 22), TPLC_ERR_NULL);
    TplcState raw{};
    EXPECT_EQ(TPLC_Init(nullptr, 8000), TPLC_ERR_NULL);
    EXPECT_EQ(TPLC_Init(&raw, 7999), TPLC_ERR_RATE);
    EXPECT_EQ(TPLC_Init(&raw, 48001), TPLC_ERR_RATE);

    auto st = Make(16000);
    EXPECT_EQ(st->bufLen, 16 * 35);
    EXPECT_EQ(st->bufDep, 16 * 35);
    CheckInvariants(*st);
    std::vector<int16_t> in(320), out(640);
    int16_t outLen = 0;
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(st.get()),
                                      reinterpret_cast<uint8_t *>(st.get()) + sizeof(TplcState));
    struct Case {
        TplcState *state;
        const int16_t *in;
        int16_t len, mode, smooth;
        int32_t code;
    } cases[] = {
        {nullptr, nullptr, 320, 2, 0, TPLC_ERR_MODE},    /* the mode comes first, even with nulls */
        {st.get(), in.data(), 320, 0, 0, TPLC_ERR_MODE},
        {st.get(), nullptr, 320, 3, 0, TPLC_ERR_NULL},   /* a lost frame still needs an input pointer */
        {nullptr, in.data(), 320, 1, 0, TPLC_ERR_NULL},
        {st.get(), in.data(), 240, 1, 0, TPLC_ERR_LEN},
        {st.get(), in.data(), 0, 1, 0, TPLC_ERR_LEN},
        {st.get(), in.data(), 160, 1, 2, TPLC_ERR_SMOOTH},
        {st.get(), in.data(), 160, 1, -1, TPLC_ERR_SMOOTH},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TPLC_process(c.state, c.in, out.data(), c.len, &outLen, c.mode, c.smooth), c.code);
    }
    /* Refused calls change nothing. */
    EXPECT_EQ(std::memcmp(before.data(), st.get(), sizeof(TplcState)), 0);

    struct Depth {
        int16_t depth;
        int16_t code;
        int16_t kept;
    } depths[] = {{16 * 35 + 1, TPLC_ERR_DEPTH, 16 * 35}, {-1, TPLC_ERR_DEPTH, 16 * 35}, {200, 0, 200},
                  {0, 0, 0},                             {16 * 35, 0, 16 * 35}};
    for (const Depth &d : depths) {
        EXPECT_EQ(TPLC_SetBufDepth(st.get(), d.depth), d.code) << d.depth;
        int16_t got = 0;
        EXPECT_EQ(TPLC_GetBufDepth(st.get(), &got), 0);
        EXPECT_EQ(got, d.kept);
    }
    int16_t len = 0;
    EXPECT_EQ(TPLC_GetBufLen(st.get(), &len), 0);
    EXPECT_EQ(len, 16 * 35);
}

/* Right after init a loss plays 5 ms of the buffered silence and synthesises nothing until the
 * buffer falls below 12.5 ms. */
TEST(Tplc, StartsWithSilenceAndSynthesisesOnlyBelowTarget)
{
    auto st = Make(8000);
    std::vector<int16_t> in(80, 0), out(400);
    int16_t outLen = 0;
    for (int call = 0; call < 4; ++call) {
        ASSERT_EQ(TPLC_process(st.get(), in.data(), out.data(), 0, &outLen, TPLC_MODE_LOST, 0), 0);
        EXPECT_EQ(outLen, 40);
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 40, [](int16_t v) { return v == 0; }));
        EXPECT_EQ(st->cycles, 0);
        EXPECT_EQ(st->bufLen, 280 - 40 * (call + 1));
        CheckInvariants(*st);
    }
    /* 15 ms left: the next loss still takes from the buffer; below 12.5 ms synthesis starts. */
    ASSERT_EQ(TPLC_process(st.get(), in.data(), out.data(), 0, &outLen, TPLC_MODE_LOST, 0), 0);
    EXPECT_EQ(st->cycles, 0);
    ASSERT_EQ(TPLC_process(st.get(), in.data(), out.data(), 0, &outLen, TPLC_MODE_LOST, 0), 0);
    EXPECT_GT(st->cycles, 0);
}

/* A long loss after a 200 Hz tone: the period is found, grows by one sample per period from the
 * seventh period on, and the gain ramp reaches zero after 1092 synthesised samples: exact zeros
 * from then on. */
TEST(Tplc, LongLossFadesToZeroAndPeriodsGrow)
{
    constexpr int32_t kRate = 8000;
    auto st = Make(kRate);
    std::vector<int16_t> out(400);
    int16_t outLen = 0;
    size_t t = 0;
    for (int f = 0; f < 10; ++f) {
        const std::vector<int16_t> in = Tone(kRate, 200.0, 160, t);
        t += 160;
        ASSERT_EQ(TPLC_process(st.get(), in.data(), out.data(), 160, &outLen, TPLC_MODE_GOOD, 0), 0);
    }
    const int32_t buffered = st->bufLen;
    std::vector<int16_t> lossOut;
    while (lossOut.size() < static_cast<size_t>(buffered) + 1600) {
        ASSERT_EQ(TPLC_process(st.get(), out.data(), out.data(), 0, &outLen, TPLC_MODE_LOST, 0), 0);
        ASSERT_EQ(outLen, 40);
        lossOut.insert(lossOut.end(), out.begin(), out.begin() + 40);
        CheckInvariants(*st);
        if (st->cycles == 0) {
            continue;
        }
        const int32_t synth = static_cast<int32_t>(lossOut.size()) + st->bufLen - buffered;
        const int32_t ramp = synth <= 1093 ? 32767 - 30 * synth : 0; /* 7, then -23 for one sample, then 0 */
        ASSERT_EQ(st->gain, ramp) << synth;
        if (st->cycles <= 6) {
            ASSERT_EQ(st->period, 40) << st->cycles; /* 5 ms at 8 kHz: one period of the tone */
        } else if (st->cycles <= 12) {
            ASSERT_EQ(st->period, 40 + st->cycles - 6) << st->cycles;
        }
    }
    int lastNonZero = -1;
    for (size_t i = static_cast<size_t>(buffered); i < lossOut.size(); ++i) {
        if (lossOut[i] != 0) {
            lastNonZero = static_cast<int>(i - buffered);
        }
    }
    EXPECT_LT(lastNonZero, 1093);
    EXPECT_GT(lastNonZero, 200);
    EXPECT_EQ(st->gain, 0);
}

/* 10 ms frames are never stretched; 20 ms frames only below the depth and without smoothing. */
TEST(Tplc, StretchRules)
{
    for (int32_t rate : {8000, 16000}) {
        const int32_t ms = rate / 1000;
        auto st = Make(rate);
        std::vector<int16_t> out(ms * 80);
        int16_t outLen = 0;
        /* Fill with speech-like signal, then drop below the depth by two lost 5 ms. */
        size_t t = 0;
        for (int f = 0; f < 4; ++f) {
            const auto in = Tone(rate, 180.0, ms * 20, t);
            t += ms * 20;
            ASSERT_EQ(TPLC_process(st.get(), in.data(), out.data(), ms * 20, &outLen, TPLC_MODE_GOOD, 0), 0);
        }
        const int16_t atDepth = st->bufLen;
        EXPECT_EQ(atDepth, ms * 35); /* at the depth nothing is stretched */
        ASSERT_EQ(TPLC_process(st.get(), out.data(), out.data(), 0, &outLen, TPLC_MODE_LOST, 0), 0);
        ASSERT_EQ(st->cycles, 0);
        const auto ten = Tone(rate, 180.0, ms * 10, t);
        t += ms * 10;
        ASSERT_EQ(TPLC_process(st.get(), ten.data(), out.data(), ms * 10, &outLen, TPLC_MODE_GOOD, 0), 0);
        EXPECT_EQ(outLen, ms * 10);
        EXPECT_EQ(st->bufLen, ms * 30) << rate;
        /* Smoothing asked for: no stretch either. */
        const auto twenty = Tone(rate, 180.0, ms * 20, t);
        t += ms * 20;
        ASSERT_EQ(TPLC_process(st.get(), twenty.data(), out.data(), ms * 20, &outLen, TPLC_MODE_GOOD, 1), 0);
        EXPECT_LT(st->bufLen, ms * 30);
        const int16_t before = st->bufLen;
        const auto next = Tone(rate, 180.0, ms * 20, t);
        ASSERT_EQ(TPLC_process(st.get(), next.data(), out.data(), ms * 20, &outLen, TPLC_MODE_GOOD, 0), 0);
        EXPECT_EQ(outLen, ms * 20);
        EXPECT_GE(st->bufLen - before, 60) << rate;
        EXPECT_LE(st->bufLen - before, 60 + static_cast<int>(12.5 * ms)) << rate;
    }
    /* Above 24 kHz a 60-sample stretch is below 2.5 ms: frames go in unchanged. */
    auto st = Make(48000);
    std::vector<int16_t> out(48 * 40);
    int16_t outLen = 0;
    ASSERT_EQ(TPLC_process(st.get(), out.data(), out.data(), 0, &outLen, TPLC_MODE_LOST, 0), 0);
    const auto in = Tone(48000, 180.0, 960);
    ASSERT_EQ(TPLC_process(st.get(), in.data(), out.data(), 960, &outLen, TPLC_MODE_GOOD, 0), 0);
    EXPECT_EQ(st->bufLen, 48 * 30);
}

TEST(Tplc, StretchArguments)
{
    std::vector<int16_t> x(640), dst(640);
    int16_t u = 0;
    uint16_t level = 0;
    struct Case {
        int16_t n, f;
        int32_t rate, code;
    } cases[] = {{640, 60, 7999, -5}, {320, 60, 16000, -2}, {640, 39, 16000, -3}, {640, 121, 16000, -3},
                 {640, -41, 16000, -3}, {640, 60, 16000, 0},  {640, -40, 16000, 0}, {320, 20, 8000, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(TplcStretch(x.data(), dst.data(), c.n, &u, c.f, c.rate, &level), c.code) << c.n << "/" << c.f;
    }
    EXPECT_EQ(TplcStretch(nullptr, dst.data(), 640, &u, 60, 16000, &level), -1);
    /* A quiet block shortens by dropping 2 x 2.5 ms worth, with no search. */
    EXPECT_EQ(TplcStretch(x.data(), dst.data(), 640, &u, -40, 16000, &level), 0);
    EXPECT_EQ(u, 320 - 80);
}

/* Random mode sequences at every rate: the buffer's invariants hold after every call. */
TEST(Tplc, RandomModesKeepInvariants)
{
    for (int32_t rate : {8000, 16000, 32000, 48000}) {
        const int32_t ms = rate / 1000;
        auto st = Make(rate);
        std::mt19937 rng(static_cast<uint32_t>(rate));
        std::vector<int16_t> in(ms * 20), out(ms * 40);
        size_t t = 0;
        for (int call = 0; call < 3000; ++call) {
            const uint32_t pick = rng() % 10u;
            int16_t outLen = 0;
            if (call % 500 == 0) {
                ASSERT_EQ(TPLC_SetBufDepth(st.get(), static_cast<int16_t>(ms * (rng() % 36u))), 0);
            }
            if (pick < 3) {
                ASSERT_EQ(TPLC_process(st.get(), in.data(), out.data(), 0, &outLen, TPLC_MODE_LOST, 0), 0);
                ASSERT_EQ(outLen, ms * 5);
            } else {
                const int16_t len = static_cast<int16_t>(ms * (pick < 6 ? 10 : 20));
                const bool noise = (rng() & 1u) != 0u;
                for (int16_t i = 0; i < len; ++i) {
                    in[i] = noise ? static_cast<int16_t>(rng() % 20000u) - 10000
                                  : static_cast<int16_t>(9000.0 * std::sin(2.0 * M_PI * 150.0 * (t + i) / rate));
                }
                t += len;
                ASSERT_EQ(TPLC_process(st.get(), in.data(), out.data(), len, &outLen, TPLC_MODE_GOOD,
                                       static_cast<int16_t>(rng() % 2u)),
                          0);
                ASSERT_LE(outLen, len);
            }
            CheckInvariants(*st);
        }
    }
}

/* Stretching voiced speech adds 60 to 60 + 12.5 ms with no seam step above twice the clean
 * signal's largest step. */
TEST(Tplc, StretchOnVoicedSpeech)
{
    constexpr int32_t kRate = 16000;
    const audio_metrics::Pcm speech =
        audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_" + std::to_string(kRate) + ".raw");
    ASSERT_GT(speech.size(), static_cast<size_t>(kRate));
    /* The five loudest 40 ms blocks that do not overlap are voiced. */
    std::vector<std::pair<double, size_t>> blocks;
    for (size_t at = 320; at + 960 < speech.size(); at += 640) {
        blocks.emplace_back(audio_metrics::Energy(speech.data() + at, 640), at);
    }
    std::sort(blocks.rbegin(), blocks.rend());
    for (size_t b = 0; b < 5; ++b) {
        const size_t at = blocks[b].second;
        std::vector<int16_t> dst(640);
        int16_t u = 0;
        uint16_t level = 0;
        ASSERT_EQ(TplcStretch(speech.data() + at, dst.data(), 640, &u, 60, kRate, &level), 0);
        const int added = u - 320;
        EXPECT_GE(added, 60);
        EXPECT_LE(added, 60 + 200);
        /* The stream as played: the block's first 20 ms, the stretched frame, the next 20 ms. */
        std::vector<int16_t> played(speech.begin() + at, speech.begin() + at + 320);
        played.insert(played.end(), dst.begin(), dst.begin() + u);
        played.insert(played.end(), speech.begin() + at + 640, speech.begin() + at + 960);
        int cleanStep = 0;
        for (size_t i = at + 1; i < at + 960; ++i) {
            cleanStep = std::max(cleanStep, std::abs(speech[i] - speech[i - 1]));
        }
        int step = 0;
        for (size_t i = 1; i < played.size(); ++i) {
            step = std::max(step, std::abs(played[i] - played[i - 1]));
        }
        EXPECT_LE(step, 2 * cleanStep) << "block at " << at;
    }
}

/* Each state draws from its own generator: two buffers on two threads give what they give one
 * after the other. */
TEST(Tplc, StatesAreIndependentAcrossThreads)
{
    auto run = [](std::vector<int16_t> *result) {
        auto st = Make(8000);
        std::vector<int16_t> out(400);
        int16_t outLen = 0;
        for (int round = 0; round < 20; ++round) {
            const auto in = Tone(8000, 210.0, 160, static_cast<size_t>(round) * 160);
            TPLC_process(st.get(), in.data(), out.data(), 160, &outLen, TPLC_MODE_GOOD, 0);
            result->insert(result->end(), out.begin(), out.begin() + outLen);
            for (int lost = 0; lost < 30; ++lost) {
                TPLC_process(st.get(), in.data(), out.data(), 0, &outLen, TPLC_MODE_LOST, 0);
                result->insert(result->end(), out.begin(), out.begin() + outLen);
            }
        }
    };
    std::vector<int16_t> alone1, alone2, par1, par2;
    run(&alone1);
    run(&alone2);
    std::thread a(run, &par1);
    std::thread b(run, &par2);
    a.join();
    b.join();
    EXPECT_EQ(alone1, alone2);
    EXPECT_EQ(par1, alone1);
    EXPECT_EQ(par2, alone1);
}

}  // namespace
