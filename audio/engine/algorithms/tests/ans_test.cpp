// The noise suppressor: its interface (sizes, memory modes, commands, two instances in two
// threads), its signal path on sox sines and espeak-ng speech, its equaliser curves and AEQ, and
// its constant tables.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ans_internal.h"
#include "ans_test_util.h"

namespace {

using namespace ans_test;

// Both vectors carry 64 spare bytes because aligning up can use 15 and the deliberate misalignment
// 8 more, so a returned pointer plus the requested size still ends inside the buffer. The vectors
// are never resized, and the pointers stay valid only while this object lives.
struct CallerAreas {
    std::vector<uint8_t> work;
    std::vector<uint8_t> state;
    explicit CallerAreas(size_t workSize) : work(workSize + 64), state(ANS_STATE_SIZE + 64) {}
    uint8_t *Work(size_t misalign = 0)
    {
        // Adding 15 and clearing the low four bits rounds up to a multiple of 16: an address
        // ending in 0x8 moves to the next one ending in 0x0, and an aligned one stays. The offset
        // is added after that, so misalign 8 gives exactly 8 mod 16 wherever the vector was
        // allocated.
        auto p = reinterpret_cast<uintptr_t>(work.data());
        return reinterpret_cast<uint8_t *>((p + 15u) & ~uintptr_t{15u}) + misalign;
    }
    uint8_t *State(size_t misalign = 0)
    {
        auto p = reinterpret_cast<uintptr_t>(state.data());
        return reinterpret_cast<uint8_t *>((p + 15u) & ~uintptr_t{15u}) + misalign;
    }
};

// The sizes passed here are only what ANS_Create is told; the real buffers were sized by the
// CallerAreas constructor. A row can therefore declare an area one byte short while the memory
// behind it stays large enough.
AnsCreateParam CallerParam(CallerAreas &a, uint32_t channels, uint32_t workSize, size_t workMis = 0,
                           size_t stateMis = 0, uint32_t stateSize = ANS_STATE_SIZE)
{
    AnsCreateParam p = {};
    p.workArea = a.Work(workMis);
    p.workSize = workSize;
    p.stateBlock = a.State(stateMis);
    p.stateSize = stateSize;
    p.channels = channels;
    p.bandMode = ANS_BAND_MODE;
    p.memMode = ANS_MEM_CALLER;
    return p;
}

// Runs the creation errors as a table over one shared pair of areas, then the argument checks of
// the other entry points on a valid handle, and last the curve that a refused equaliser command
// must leave alone.
TEST(AnsInterface, EdgeCasesAsRows)
{
    uint32_t work = 0;
    uint32_t state = 0;
    ASSERT_EQ(ANS_GetChanLen(2, ANS_BAND_MODE, &work, &state), ANS_OK);
    EXPECT_EQ(work, ANS_WORK_SIZE_2CH);
    EXPECT_EQ(state, ANS_STATE_SIZE);
    ASSERT_EQ(ANS_GetChanLen(1, ANS_BAND_MODE, &work, &state), ANS_OK);
    EXPECT_EQ(work, ANS_WORK_SIZE_1CH);
    EXPECT_EQ(ANS_GetChanLen(2, 0, &work, &state), ANS_ERR_BAND_MODE);
    EXPECT_EQ(ANS_GetChanLen(2, ANS_BAND_MODE, nullptr, &state), ANS_ERR_NULL);
    const char *banner = nullptr;
    ASSERT_EQ(ANS_GetVersion(&banner), ANS_OK);
    EXPECT_EQ(std::strncmp(banner, "ANS", 3), 0);
    EXPECT_EQ(ANS_GetVersion(nullptr), ANS_ERR_NULL);

    // Caller areas one byte short, misaligned, missing; other memory modes.
    CallerAreas a(ANS_WORK_SIZE_2CH);
    struct Row {
        const char *name;
        AnsCreateParam p;
        uint32_t err;
    };
    // CallerParam has no argument for these three fields, so each case starts from a valid
    // one-channel parameter set and breaks a single field. The error code then has one possible
    // cause.
    AnsCreateParam mode2 = CallerParam(a, 1, ANS_WORK_SIZE_1CH);
    mode2.memMode = 2;
    AnsCreateParam band0 = CallerParam(a, 1, ANS_WORK_SIZE_1CH);
    band0.bandMode = 0;
    AnsCreateParam nullState = CallerParam(a, 1, ANS_WORK_SIZE_1CH);
    nullState.stateBlock = nullptr;
    const Row rows[] = {
        {"work one byte short", CallerParam(a, 1, ANS_WORK_SIZE_1CH - 1), ANS_ERR_AREA_SIZE},
        {"two channels in a one-channel area", CallerParam(a, 2, ANS_WORK_SIZE_1CH), ANS_ERR_AREA_SIZE},
        {"state one byte short", CallerParam(a, 1, ANS_WORK_SIZE_1CH, 0, 0, ANS_STATE_SIZE - 1), ANS_ERR_AREA_SIZE},
        {"work 8 mod 16", CallerParam(a, 1, ANS_WORK_SIZE_1CH, 8), ANS_ERR_AREA_ALIGN},
        {"state 4 mod 16", CallerParam(a, 1, ANS_WORK_SIZE_1CH, 0, 4), ANS_ERR_AREA_ALIGN},
        {"null state block", nullState, ANS_ERR_NULL},
        {"memory mode 2", mode2, ANS_ERR_MEM_MODE},
        {"band mode 0", band0, ANS_ERR_BAND_MODE},
        {"exact one channel", CallerParam(a, 1, ANS_WORK_SIZE_1CH), ANS_OK},
        {"exact two channels", CallerParam(a, 2, ANS_WORK_SIZE_2CH), ANS_OK},
    };
    // The rows share the same memory, so a row that succeeds has to delete its instance before the
    // next row overwrites the area.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Filling the area with a non-zero pattern first means that zeros found there after
        // ANS_Delete must have been written by the library and are not left from the vector's own
        // initialisation.
        std::memset(a.Work(), 0xA5, ANS_WORK_SIZE_1CH);
        // A starting value that no row expects shows whether ANS_Create writes the code on every
        // path, success included.
        uint32_t err = 12345;
        void *h = ANS_Create(&r.p, &err);
        EXPECT_EQ(err, r.err);
        // A handle has to come back exactly when the expected code is ANS_OK. This is an assertion
        // because the checks below read through the handle.
        ASSERT_EQ(h != nullptr, r.err == ANS_OK);
        if (h != nullptr) {
            EXPECT_EQ(h, r.p.workArea) << "the handle is the start of the work area";
            EXPECT_EQ(*static_cast<uint32_t *>(h), ANS_MAGIC);
            AnsCtrlRecord st = {};
            ASSERT_EQ(ANS_Control(h, ANS_CMD_GET_STATUS, &st), ANS_OK);
            EXPECT_EQ(st.workArea, r.p.workArea);
            EXPECT_EQ(st.stateBlock, r.p.stateBlock);
            EXPECT_EQ(st.memMode, ANS_MEM_CALLER);
            EXPECT_EQ(ANS_Delete(h), ANS_OK);
            // Caller memory is zero-filled and kept.
            const uint8_t *w = static_cast<const uint8_t *>(r.p.workArea);
            // Reading the area after ANS_Delete is legal because the memory still belongs to the
            // CallerAreas object. Index 0 is the first byte of the word that held ANS_MAGIC, so
            // the clearing must include the marker; the step of 997 samples the rest cheaply at
            // varied offsets.
            for (uint32_t i = 0; i < r.p.workSize; i += 997) {
                ASSERT_EQ(w[i], 0) << i;
            }
        }
    }
    // The error pointer is optional: a failing creation with a null one must still return null
    // without writing through it.
    EXPECT_EQ(ANS_Create(&rows[0].p, nullptr), nullptr);
    uint32_t err = 0;
    EXPECT_EQ(ANS_Create(nullptr, &err), nullptr);
    EXPECT_EQ(err, ANS_ERR_NULL);

    void *h = Create(1);
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> in(768, 1000);
    std::vector<int16_t> out(768, 7);
    // One frame is 768 samples, so 384 is refused. The output was filled with 7 beforehand to make
    // any partial write visible.
    EXPECT_EQ(ANS_Process(h, in.data(), out.data(), 384, 1.0f), ANS_ERR_FAILED);
    EXPECT_EQ(out, std::vector<int16_t>(768, 7)) << "a refused frame writes nothing";
    EXPECT_EQ(ANS_Process(h, nullptr, out.data(), 768, 1.0f), ANS_ERR_NULL);
    AnsCtrlRecord rec = {};
    // Levels run from 0 to 5, so 6 is the first value outside the range.
    rec.minGainLevel = 6;
    EXPECT_EQ(ANS_Control(h, ANS_CMD_SET_MIN_GAIN_LEVEL, &rec), ANS_ERR_MIN_GAIN_LEVEL);
    // Command number 15 must return ANS_OK rather than an error.
    EXPECT_EQ(ANS_Control(h, 15, &rec), ANS_OK);
    EXPECT_EQ(ANS_Control(h, ANS_CMD_GET_STATUS, nullptr), ANS_ERR_NULL);
    // The first word differs from ANS_MAGIC, and control, processing and deletion must each refuse
    // such a handle with the same code.
    uint32_t notAns[32] = {0x1234};
    EXPECT_EQ(ANS_Control(notAns, ANS_CMD_GET_STATUS, &rec), ANS_ERR_MAGIC);
    EXPECT_EQ(ANS_Process(notAns, in.data(), out.data(), 768, 1.0f), ANS_ERR_MAGIC);
    EXPECT_EQ(ANS_Delete(notAns), ANS_ERR_MAGIC);
    EXPECT_EQ(ANS_Delete(nullptr), ANS_ERR_NULL);

    // Command 12 with a gain of 20.5 dB at its first point keeps the old curve.
    const std::vector<float> before(AnsDebugState(h)->direct.gain, AnsDebugState(h)->direct.gain + 513);
    // The limit is 20 dB. As the first point is already over it, no segment gets built and the
    // curve must stay bit for bit equal. CurvesAsRows covers the other case, where valid points
    // come before the bad one and part of the curve does change.
    float gains[2] = {20.5f, 0.0f};
    int32_t freqs[2] = {0, 16000};
    rec = {};
    rec.eqGains = gains;
    rec.eqFreqs = freqs;
    rec.eqCount = 2;
    EXPECT_EQ(ANS_Control(h, ANS_CMD_SET_DIRECT_EQ, &rec), ANS_ERR_EQ_GAIN);
    EXPECT_EQ(std::memcmp(before.data(), AnsDebugState(h)->direct.gain, 513 * sizeof(float)), 0);
    rec = {};
    ASSERT_EQ(ANS_Control(h, ANS_CMD_GET_DIRECT_EQ, &rec), ANS_OK);
    // Twenty points ending at 16000 Hz are the default list, so the refused two-point list must
    // not have replaced the stored points either.
    EXPECT_EQ(rec.eqCount, 20u);
    EXPECT_EQ(rec.eqFreqs[19], 16000);
    EXPECT_EQ(ANS_Delete(h), ANS_OK);
}

// The strength passed with each frame is limited to 0.05..4: a run at 10 must equal a run at 4,
// and one at 0.01 a run at 0.05. Each run needs a fresh instance because the suppressor's state
// changes with the frames it has seen.
TEST(AnsInterface, StrengthIsLimited)
{
    const Pcm speech = Signal("ans_speech_48000.raw");
    const Pcm noisy(speech.begin(), speech.begin() + 200 * kFrame);
    struct Row {
        float given;
        float actsAs;
    };
    for (const Row &r : {Row{10.0f, 4.0f}, Row{0.01f, 0.05f}}) {
        SCOPED_TRACE(r.given);
        void *a = Create(1);
        void *b = Create(1);
        EXPECT_EQ(RunAns(a, noisy, r.given), RunAns(b, noisy, r.actsAs));
        ANS_Delete(a);
        ANS_Delete(b);
    }
}

// Checks the creation defaults, then sends commands to one two-channel instance and reads the
// result back through the status command after each one.
TEST(AnsInterface, CommandTableRoundTrip)
{
    void *h = Create(2);
    ASSERT_NE(h, nullptr);
    AnsCtrlRecord st = {};
    ASSERT_EQ(ANS_Control(h, ANS_CMD_GET_STATUS, &st), ANS_OK);
    // The creation defaults.
    EXPECT_EQ(st.ansSwitch, 1u);
    EXPECT_EQ(st.hpSwitch, 1u);
    EXPECT_EQ(st.levelAdaptSwitch, 0u);
    EXPECT_EQ(st.toneNotchSwitch, 1u);
    EXPECT_EQ(st.eqSwitch, 1u);
    EXPECT_EQ(st.aeqSwitch, 1u);
    EXPECT_EQ(st.minGainLevel, 0u);
    EXPECT_EQ(st.levelLow, 70.0f);
    EXPECT_EQ(st.levelHigh, 84.0f);
    EXPECT_EQ(st.switch8Value, 3u);
    EXPECT_EQ(st.channels, 2u);
    EXPECT_EQ(st.workSize, ANS_WORK_SIZE_2CH);
    EXPECT_EQ(st.stateSize, ANS_STATE_SIZE);
    EXPECT_EQ(st.noiseFrame[0], 1u);

    // The set function fills the one field under test in a zeroed record, and check looks at the
    // status afterwards. Both are plain function pointers, so the lambdas in the table must not
    // capture anything.
    struct Row {
        const char *name;
        uint32_t cmd;
        void (*set)(AnsCtrlRecord &);
        uint32_t rc;
        bool (*check)(const AnsCtrlRecord &);
    };
    // The order of the rows matters because the instance is not recreated between them. A refused
    // command must leave what an earlier row set: "suppression 2" still expects the 0 from the row
    // above it, and "min gain level 6" the accepted 5.
    const Row rows[] = {
        {"suppression 0", ANS_CMD_SET_ANS_SWITCH, [](AnsCtrlRecord &r) { r.ansSwitch = 0; }, ANS_OK,
         [](const AnsCtrlRecord &r) { return r.ansSwitch == 0; }},
        {"suppression 2", ANS_CMD_SET_ANS_SWITCH, [](AnsCtrlRecord &r) { r.ansSwitch = 2; }, ANS_ERR_SWITCH,
         [](const AnsCtrlRecord &r) { return r.ansSwitch == 0; }},
        {"level adaptation 1", ANS_CMD_SET_LEVEL_ADAPT_SWITCH, [](AnsCtrlRecord &r) { r.levelAdaptSwitch = 1; },
         ANS_OK, [](const AnsCtrlRecord &r) { return r.levelAdaptSwitch == 1; }},
        {"tone notch 0", ANS_CMD_SET_TONE_NOTCH_SWITCH, [](AnsCtrlRecord &r) { r.toneNotchSwitch = 0; }, ANS_OK,
         [](const AnsCtrlRecord &r) { return r.toneNotchSwitch == 0; }},
        {"tone notch 7", ANS_CMD_SET_TONE_NOTCH_SWITCH, [](AnsCtrlRecord &r) { r.toneNotchSwitch = 7; },
         ANS_ERR_SWITCH, [](const AnsCtrlRecord &r) { return r.toneNotchSwitch == 0; }},
        {"min gain level 5", ANS_CMD_SET_MIN_GAIN_LEVEL, [](AnsCtrlRecord &r) { r.minGainLevel = 5; }, ANS_OK,
         [](const AnsCtrlRecord &r) { return r.minGainLevel == 5; }},
        {"min gain level 6", ANS_CMD_SET_MIN_GAIN_LEVEL, [](AnsCtrlRecord &r) { r.minGainLevel = 6; },
         ANS_ERR_MIN_GAIN_LEVEL, [](const AnsCtrlRecord &r) { return r.minGainLevel == 5; }},
        {"level range 60..90", ANS_CMD_SET_LEVEL_RANGE,
         [](AnsCtrlRecord &r) {
             // These limits stay in force for the next two rows, which are refused and must still
             // read back 60 and 90.
             r.levelLow = 60;
             r.levelHigh = 90;
         },
         ANS_OK, [](const AnsCtrlRecord &r) { return r.levelLow == 60 && r.levelHigh == 90; }},
        {"level range equal", ANS_CMD_SET_LEVEL_RANGE,
         [](AnsCtrlRecord &r) {
             // The low limit must lie strictly below the high one, so equal limits are an error.
             r.levelLow = 80;
             r.levelHigh = 80;
         },
         ANS_ERR_LEVEL_RANGE, [](const AnsCtrlRecord &r) { return r.levelLow == 60 && r.levelHigh == 90; }},
        {"level range negative", ANS_CMD_SET_LEVEL_RANGE,
         [](AnsCtrlRecord &r) {
             // The order of the two limits is right here, so the refusal comes from the negative
             // value alone.
             r.levelLow = -1;
             r.levelHigh = 80;
         },
         ANS_ERR_LEVEL_RANGE, [](const AnsCtrlRecord &r) { return r.levelLow == 60; }},
        {"bin gain mode unchecked", ANS_CMD_SET_BIN_GAIN_MODE, [](AnsCtrlRecord &r) { r.binGainMode = 77; }, ANS_OK,
         [](const AnsCtrlRecord &r) { return r.binGainMode == 77; }},
        {"alternate mode unchecked", ANS_CMD_SET_ALT_MODE, [](AnsCtrlRecord &r) { r.altMode = 9; }, ANS_OK,
         [](const AnsCtrlRecord &r) { return r.altMode == 9; }},
        {"switch 8 with value", ANS_CMD_SET_SWITCH8,
         [](AnsCtrlRecord &r) {
             r.switch8 = 1;
             r.switch8Value = 11;
         },
         ANS_OK, [](const AnsCtrlRecord &r) { return r.switch8 == 1 && r.switch8Value == 11; }},
        {"switch 8 off keeps the value", ANS_CMD_SET_SWITCH8,
         [](AnsCtrlRecord &r) {
             // The value is taken over only together with switch 1. Here 99 is ignored and the 11
             // from the row above stays.
             r.switch8 = 0;
             r.switch8Value = 99;
         },
         ANS_OK, [](const AnsCtrlRecord &r) { return r.switch8 == 0 && r.switch8Value == 11; }},
        {"switch 8 = 2", ANS_CMD_SET_SWITCH8, [](AnsCtrlRecord &r) { r.switch8 = 2; }, ANS_ERR_SWITCH,
         [](const AnsCtrlRecord &r) { return r.switch8 == 0; }},
        {"high-pass 0", ANS_CMD_SET_HP_SWITCH, [](AnsCtrlRecord &r) { r.hpSwitch = 0; }, ANS_OK,
         [](const AnsCtrlRecord &r) { return r.hpSwitch == 0; }},
        {"equaliser 3", ANS_CMD_SET_ANS_EQ, [](AnsCtrlRecord &r) { r.eqSwitch = 3; }, ANS_ERR_SWITCH,
         [](const AnsCtrlRecord &r) { return r.eqSwitch == 1; }},
        {"AEQ any non-zero is on", ANS_CMD_SET_AEQ_SWITCH, [](AnsCtrlRecord &r) { r.aeqSwitch = 5; }, ANS_OK,
         [](const AnsCtrlRecord &r) { return r.aeqSwitch == 1; }},
        {"AEQ 0", ANS_CMD_SET_AEQ_SWITCH, [](AnsCtrlRecord &r) { r.aeqSwitch = 0; }, ANS_OK,
         [](const AnsCtrlRecord &r) { return r.aeqSwitch == 0; }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        AnsCtrlRecord rec = {};
        r.set(rec);
        EXPECT_EQ(ANS_Control(h, r.cmd, &rec), r.rc);
        // The status goes into a fresh record, so the check cannot pass on values left over from
        // the command's own record.
        AnsCtrlRecord got = {};
        ASSERT_EQ(ANS_Control(h, ANS_CMD_GET_STATUS, &got), ANS_OK);
        EXPECT_TRUE(r.check(got));
    }
    // Minimum-gain levels map to their gains; alternate mode 0 restores the level's gain.
    const float expected[6] = {0.5f, 0.3535f, 0.25f, 0.2f, 0.16f, 0.125f};
    // The six levels step from about -6 dB (0.5) to about -18 dB (0.125). One command must reach
    // both channels, and the gains are compared exactly, not within a tolerance.
    for (uint32_t level = 0; level < 6; ++level) {
        ASSERT_EQ(Command(h, ANS_CMD_SET_MIN_GAIN_LEVEL, [&](AnsCtrlRecord &r) { r.minGainLevel = level; }), ANS_OK);
        EXPECT_EQ(AnsDebugState(h)->chan[0].gain.minGain, expected[level]);
        EXPECT_EQ(AnsDebugState(h)->chan[1].gain.minGain, expected[level]);
    }
    // The loop ended at level 5, whose gain is 0.125. Overwriting the state directly stands in for
    // a gain that has drifted from its level, and alternate mode 0 must bring it back, in the
    // second channel too.
    AnsDebugState(h)->chan[1].gain.minGain = 0.9f;
    ASSERT_EQ(Command(h, ANS_CMD_SET_ALT_MODE, [](AnsCtrlRecord &r) { r.altMode = 0; }), ANS_OK);
    EXPECT_EQ(AnsDebugState(h)->chan[1].gain.minGain, 0.125f);
    EXPECT_EQ(ANS_Delete(h), ANS_OK);
}

// Two instances, each in its own thread, both rebuilding their low-frequency curve between their
// frames (command 13): the second one's output is bit for bit what it is when it runs alone.
TEST(AnsInterface, TwoInstancesTwoThreads)
{
    const Pcm speech = Signal("ans_speech_48000.raw");
    const Pcm in(speech.begin(), speech.begin() + 300 * kFrame);
    // Sends command 13 to the given instance, which rebuilds its low-frequency curve. It runs once
    // per frame as the RunAns callback.
    const auto lowGain = [](void *h, float db) {
        EXPECT_EQ(Command(h, ANS_CMD_SET_LOW_FREQ_GAIN, [&](AnsCtrlRecord &r) { r.lowFreqGain = db; }), ANS_OK);
    };
    void *alone = Create(1);
    // The reference run uses the same -3 dB command at every frame as instance b below. The only
    // difference left between the two runs is the other thread.
    const Pcm reference = RunAns(alone, in, [&](size_t) { lowGain(alone, -3.0f); });
    ANS_Delete(alone);

    void *a = Create(1);
    void *b = Create(1);
    Pcm outB;
    std::atomic<int> framesOfB{0};
    std::thread tb([&] {
        outB = RunAns(b, in, [&](size_t) {
            lowGain(b, -3.0f);
            framesOfB.fetch_add(1);
        });
    });
    // Instance a switches between -12 dB and +6 dB at each frame, so a curve or scratch buffer
    // shared between the instances would show up in b's output. Its last frame has the odd index
    // 299, which is why +6 dB (1.9953) is expected at the end.
    std::thread ta([&] { RunAns(a, in, [&](size_t f) { lowGain(a, (f % 2 == 0) ? -12.0f : 6.0f); }); });
    ta.join();
    tb.join();
    // Both threads are joined by now. The count shows that the callback ran for all 300 frames, so
    // the comparison below covers a complete run.
    EXPECT_EQ(framesOfB.load(), 300);
    EXPECT_EQ(outB, reference);
    // Each instance has its own curve.
    EXPECT_NEAR(AnsDebugState(a)->lowFreq.gain[0], std::pow(10.0f, 6.0f / 20.0f), 1e-4);
    EXPECT_NEAR(AnsDebugState(b)->lowFreq.gain[0], std::pow(10.0f, -3.0f / 20.0f), 1e-4);
    ANS_Delete(a);
    ANS_Delete(b);
}

// Two planar channels are two independent suppressors (with the tone notch, which couples them
// through the per-bin minimum, off); the alternate mode changes the result.
TEST(AnsInterface, TwoChannelsArePlanarAndIndependent)
{
    const Pcm speech = Signal("ans_speech_48000.raw");
    const Pcm noise = Signal("ans_pink_48000.raw");
    const size_t frames = 200;
    Pcm a(speech.begin(), speech.begin() + frames * kFrame);
    Pcm b(noise.begin(), noise.begin() + frames * kFrame);
    const auto notchOff = [](void *h) {
        EXPECT_EQ(Command(h, ANS_CMD_SET_TONE_NOTCH_SWITCH, [](AnsCtrlRecord &r) { r.toneNotchSwitch = 0; }), ANS_OK);
    };
    // Two one-channel instances give the reference output for each signal. The two-channel
    // instance st must then reproduce both at once.
    void *ma = Create(1);
    void *mb = Create(1);
    notchOff(ma);
    notchOff(mb);
    const Pcm oa = RunAns(ma, a);
    const Pcm ob = RunAns(mb, b);
    void *st = Create(2);
    notchOff(st);
    // Planar layout: samples 0..767 of the buffer belong to channel 0 and 768..1535 to channel 1.
    // ANS_Process is given the length of one channel, kFrame, not that of the whole buffer.
    std::vector<int16_t> in(2 * kFrame), out(2 * kFrame);
    bool same = true;
    for (size_t f = 0; f < frames; ++f) {
        std::copy(&a[f * kFrame], &a[f * kFrame] + kFrame, in.begin());
        std::copy(&b[f * kFrame], &b[f * kFrame] + kFrame, in.begin() + kFrame);
        ASSERT_EQ(ANS_Process(st, in.data(), out.data(), kFrame, 1.0f), ANS_OK);
        // The result is gathered in one flag so that a mismatch is reported once after the loop
        // and not for each of the 200 frames.
        same = same && std::equal(out.begin(), out.begin() + kFrame, &oa[f * kFrame]) &&
               std::equal(out.begin() + kFrame, out.end(), &ob[f * kFrame]);
    }
    EXPECT_TRUE(same);
    // The input and notch setting are those of the first reference run, so a different output can
    // only come from the alternate mode.
    void *alt = Create(1);
    notchOff(alt);
    ASSERT_EQ(Command(alt, ANS_CMD_SET_ALT_MODE, [](AnsCtrlRecord &r) { r.altMode = 1; }), ANS_OK);
    EXPECT_NE(RunAns(alt, a), oa);
    for (void *h : {ma, mb, st, alt}) {
        EXPECT_EQ(ANS_Delete(h), ANS_OK);
    }
}

// A steady tone in steady noise is notched at its bin once the noise frames have counted its peaks.
TEST(AnsInterface, ToneNotchFindsASteadyTone)
{
    const Pcm white = Signal("ans_white_48000.raw");
    const Pcm tone = audio_metrics::Tone(2000.0, 48000, white.size(), 3000.0);
    Pcm x(white.size());
    for (size_t i = 0; i < x.size(); ++i) {
        // The noise is reduced to an eighth so that the tone stands out. The sum is at most about
        // 4096 + 3000 and always fits 16 bits.
        x[i] = static_cast<int16_t>(white[i] / 8 + tone[i]);
    }
    void *h = Create(1);
    RunAns(h, x);
    const AnsState *st = AnsDebugState(h);
    AnsCtrlRecord r = {};
    ASSERT_EQ(ANS_Control(h, ANS_CMD_GET_STATUS, &r), ANS_OK);
    // Bins are 31.25 Hz apart (bin 512 is 16 kHz), so 2 kHz is bin 64 and 3 kHz bin 96. The second
    // one holds only noise and serves as the control.
    std::printf("tone detector ran on %u frames; tonal factor at 2 kHz %.4f, at 3 kHz %.4f\n", r.toneDetFrames,
                st->chan[0].gain.tonal[64], st->chan[0].gain.tonal[96]);
    EXPECT_GE(r.toneDetFrames, 29u);
    // 0.3548134 is -9 dB as an amplitude factor.
    EXPECT_FLOAT_EQ(st->chan[0].gain.tonal[64], 0.3548134f);
    EXPECT_FLOAT_EQ(st->chan[0].gain.tonal[96], 1.0f);
    // Band 32 covers bins 63 and 64, so the gain of bin 64 is the value of its band times the
    // bin's own tonal factor.
    EXPECT_NEAR(st->chan[0].gain.binGain[64], 0.3548134f * st->chan[0].gain.g[32], 1e-6);
    ANS_Delete(h);
}

// Level adaptation (command 2): on loud steady noise the adaptation factor settles at 0.5 and,
// switched on, lowers the minimum gains with it; a level range above the noise keeps it at 1.
TEST(AnsInterface, LevelAdaptationDeepensTheFloorOnLoudNoise)
{
    const Pcm white = Signal("ans_white_48000.raw");
    const Pcm noise(white.begin(), white.begin() + 250 * kFrame); // 4 s: before the long-silence mode
    struct Row {
        uint32_t adapt;
        float low;
        float high;
        float factor;
    };
    // The first two rows differ only in the switch: the factor falls to 0.5 in both, but only the
    // second may use it. In the third the range starts at 150 dB, far above the noise, and the
    // factor stays at 1.
    for (const Row &r : {Row{0, 70, 84, 0.5f}, Row{1, 70, 84, 0.5f}, Row{1, 150, 160, 1.0f}}) {
        // Gives each row its own number in a failure message: 70, 1070 and 1150.
        SCOPED_TRACE(r.adapt * 1000 + r.low);
        void *h = Create(1);
        ASSERT_EQ(Command(h, ANS_CMD_SET_LEVEL_ADAPT_SWITCH, [&](AnsCtrlRecord &c) { c.levelAdaptSwitch = r.adapt; }),
                  ANS_OK);
        ASSERT_EQ(Command(h, ANS_CMD_SET_LEVEL_RANGE,
                          [&](AnsCtrlRecord &c) {
                              c.levelLow = r.low;
                              c.levelHigh = r.high;
                          }),
                  ANS_OK);
        RunAns(h, noise);
        const AnsGainState &g = AnsDebugState(h)->chan[0].gain;
        std::printf("level adaptation %u, range %.0f..%.0f dB: factor %.3f, band gain %.3f\n", r.adapt, r.low, r.high,
                    g.adapt, g.g[40]);
        EXPECT_NEAR(g.adapt, r.factor, 0.01f) << "the factor follows the noise level in every case";
        // Steady noise drives the band down to its minimum gain, which is 0.5 at the default level
        // 0. The rows therefore expect 0.5, then 0.5 x 0.5 = 0.25, then 0.5 again.
        EXPECT_NEAR(g.g[40], 0.5f * (r.adapt != 0 ? r.factor : 1.0f), 0.03f) << "and acts only when switched on";
        ANS_Delete(h);
    }
}

// ---- signal path ----

TEST(AnsPath, PassThroughIsTheDelayedInput)
{
    const Pcm sine = Signal("ans_sine1000_48000.raw");
    const Pcm speech = Signal("ans_speech_48000.raw");
    // The delay is found once, on speech (a sine's correlation repeats every period).
    size_t delay = 0;
    // Speech has to come first, since the sine's checks use the delay found on it.
    for (const Pcm *sig : {&speech, &sine}) {
        void *h = Create(1);
        Switches(h, 0, 0, 0, 0);
        const Pcm out = RunAns(h, *sig);
        if (sig == &speech) {
            delay = audio_metrics::BestDelay(*sig, out, 1200, 48000);
            EXPECT_EQ(delay, kChainDelay);
        } else {
            // A 1 kHz sine repeats every 48 samples at 48 kHz, so its best match may lie any
            // number of periods away. Only the remainder modulo 48 can be compared.
            EXPECT_EQ(audio_metrics::BestDelay(*sig, out, 1200, 48000) % 48, delay % 48);
        }
        const double snr = audio_metrics::Snr(*sig, out, delay, 4 * kFrame);
        std::printf("pass-through (%s): delay %zu, reconstruction SNR %.1f dB\n", sig == &speech ? "speech" : "1 kHz",
                    delay, snr);
        EXPECT_GE(snr, 40.0);
        ANS_Delete(h);
    }
}

TEST(AnsPath, ResidualCarriesOnlyTheBandAbove16k)
{
    // 1 kHz: the residual (input delayed 88 minus the low band) cancels.
    const Pcm tone = Signal("ans_sine1000_48000.raw");
    void *h = Create(1);
    double resEnergy = 0;
    double toneEnergy = 0;
    RunAns(h, tone, [&](size_t f) {
        // The first ten frames are left out so that the filters' start does not count as residual
        // energy.
        if (f < 10) {
            return;
        }
        const AnsPath &p = AnsDebugState(h)->chan[0].path;
        const float *res = p.residual[p.residualIndex];
        for (size_t i = 0; i < kFrame; ++i) {
            resEnergy += static_cast<double>(res[i]) * res[i];
            // The undelayed input can serve as the reference because a frame holds 768 / 48 = 16
            // whole periods of the tone. Its energy per frame is the same whatever the delay.
            const double x = tone[f * kFrame + i];
            toneEnergy += x * x;
        }
    });
    const double residualDb = 10.0 * std::log10(resEnergy / toneEnergy);
    std::printf("1 kHz residual %.1f dB\n", residualDb);
    EXPECT_LE(residualDb, -50.0);
    ANS_Delete(h);

    // 20 kHz: only the residual carries it, one frame later, times 0.9 x gain[511].
    const Pcm high = Signal("ans_sine20000_48000.raw");
    h = Create(1);
    std::vector<float> c;
    // Records one factor per frame, capped at 1, so that each output frame can be compared with
    // the input scaled by its own factor while the gain is still moving.
    const Pcm out = RunAns(h, high, [&](size_t) {
        c.push_back(std::fmin(1.0f, 0.9f * AnsDebugState(h)->chan[0].gain.binGain[511]));
    });
    double err = 0;
    double sig = 0;
    // Starting at frame 4 (sample 3072) leaves out the start and keeps the index n - kChainDelay
    // from going below zero, which would wrap in size_t, for any delay up to 3072 samples.
    for (size_t f = 4; f < c.size(); ++f) {
        for (size_t i = 0; i < kFrame; ++i) {
            const size_t n = f * kFrame + i;
            const double want = c[f] * high[n - kChainDelay];
            err += (out[n] - want) * (out[n] - want);
            sig += want * want;
        }
    }
    const double fit = 10.0 * std::log10(err / sig);
    std::printf("20 kHz: output against 0.9 x gain[511] x input %zu samples earlier: %.1f dB, c ends %.3f\n",
                kChainDelay, fit, c.back());
    EXPECT_LE(fit, -30.0);
    // A gain of zero would mean the band above 16 kHz is simply muted, so the last factor must be
    // positive.
    EXPECT_GT(c.back(), 0.0f);
    ANS_Delete(h);
}

// Measures the high-pass by itself on sines at 32 kHz, the rate it works at inside the chain, and
// then through the whole chain on speech with a DC offset.
TEST(AnsPath, PreFilterResponse)
{
    struct Row {
        int hz;
        double db;
    };
    for (const Row &r : {Row{69, -3.0}, Row{40, -34.0}, Row{20, -75.0}}) {
        SCOPED_TRACE(r.hz);
        const Pcm x = Signal("ans_sine" + std::to_string(r.hz) + "_32000.raw");
        // One zeroed path per frequency. It is kept across the frames of that signal because the
        // filter's history must carry over from one block of 512 samples to the next.
        AnsPath p = {};
        Pcm y;
        // Only whole blocks are filtered; a remainder shorter than 512 samples is dropped.
        for (size_t f = 0; (f + 1) * 512 <= x.size(); ++f) {
            for (size_t i = 0; i < 512; ++i) {
                p.frame[i] = x[f * 512 + i];
            }
            AnsPathHighPass(&p);
            for (size_t i = 0; i < 512; ++i) {
                y.push_back(static_cast<int16_t>(p.frame[i]));
            }
        }
        // One second at 32 kHz. Input and output are measured over the same part of the signal.
        const size_t skip = 32000; // the filter's start
        const double in = audio_metrics::Goertzel(&x[skip], x.size() - skip, r.hz, 32000);
        const double outp = audio_metrics::Goertzel(&y[skip], y.size() - skip, r.hz, 32000);
        // The Goertzel results are treated as powers, hence 10 and not 20 times the logarithm.
        const double db = 10.0 * std::log10(outp / in);
        std::printf("pre-filter at %d Hz: %.1f dB\n", r.hz, db);
        EXPECT_NEAR(db, r.db, 2.0);
    }
    // DC: removed with the pre-filter on, passed with it off.
    const Pcm speech = Signal("ans_speech_48000.raw");
    Pcm offset(speech.begin(), speech.begin() + 300 * kFrame);
    for (int16_t &s : offset) {
        // Halving the speech first keeps the sum within 16 bits: at most 16383 + 3000 = 19383.
        s = static_cast<int16_t>(s / 2 + 3000);
    }
    // Only the pre-filter switch differs between the two runs; the other three stay off, so it
    // alone decides whether the offset survives.
    for (uint32_t hp : {1u, 0u}) {
        void *h = Create(1);
        Switches(h, 0, hp, 0, 0);
        const Pcm out = RunAns(h, offset);
        double mean = 0;
        // The first 100 frames (1.6 s) give the filter time to settle. The mean is taken over the
        // remaining 200, which averages most of the speech away; the wide tolerance of 150 in the
        // unfiltered case leaves room for the rest.
        for (size_t i = 100 * kFrame; i < out.size(); ++i) {
            mean += out[i];
        }
        mean /= static_cast<double>(out.size() - 100 * kFrame);
        std::printf("DC 3000 with the pre-filter %s: output mean %.1f\n", hp ? "on" : "off", mean);
        if (hp != 0) {
            EXPECT_LT(std::fabs(mean), 30.0);
        } else {
            EXPECT_NEAR(mean, 3000.0, 150.0);
        }
        ANS_Delete(h);
    }
}

TEST(AnsPath, FullScaleWithGainSaturates)
{
    // A full-scale 500 Hz tone with a +6 dB direct curve: clipped at the rails, never wrapped.
    Pcm tone = audio_metrics::Tone(500.0, 48000, 100 * kFrame, 32767.0);
    void *h = Create(1);
    Switches(h, 0, 0, 1, 0);
    float gains[2] = {6.0f, 6.0f};
    int32_t freqs[2] = {0, 16000};
    ASSERT_EQ(Command(h, ANS_CMD_SET_DIRECT_EQ,
                      [&](AnsCtrlRecord &r) {
                          r.eqGains = gains;
                          r.eqFreqs = freqs;
                          r.eqCount = 2;
                      }),
              ANS_OK);
    const Pcm out = RunAns(h, tone);
    int top = 0;
    int bottom = 0;
    // Skips ten frames of start and then compares each output sample with the input sample it came
    // from, kChainDelay earlier.
    for (size_t n = 10 * kFrame; n < out.size(); ++n) {
        const int x = tone[n - kChainDelay];
        top += out[n] == 32767;
        bottom += out[n] == -32768;
        // Above 20000 the doubled value is beyond the 16-bit range: 20000 x 1.995 is about 39900,
        // and wrapped it would become about -25600. A sign that differs from the input's therefore
        // gives a wrap away. Smaller samples near the zero crossings are not judged.
        if (std::abs(x) > 20000) {
            ASSERT_EQ(x > 0, out[n] > 0) << "wrapped at " << n;
        }
    }
    // With a gain of 1.995 about a third of each period clips at either rail, some 23000 of the
    // 69120 samples checked, so 1000 is a loose lower bound.
    EXPECT_GT(top, 1000);
    EXPECT_GT(bottom, 1000);
    ANS_Delete(h);
}

// ---- equalisers ----

std::vector<float> Curve(const float *g)
{
    // Copies all 513 bins. The caller needs its own copy because the next command rewrites the
    // live array in place.
    return std::vector<float>(g, g + 513);
}

// The blocks run on one instance, and each starts from the curve the previous one left. Their
// order therefore matters, as several of them check which bins keep their old values.
TEST(AnsEq, CurvesAsRows)
{
    const auto lin = [](double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); };
    void *h = Create(1);
    AnsState *st = AnsDebugState(h);
    // Rising linearly in amplitude from 1 at bin 0 to 1.9953 at bin 512.
    {
        float gains[2] = {0.0f, 6.0f};
        int32_t freqs[2] = {0, 16000};
        ASSERT_EQ(Command(h, ANS_CMD_SET_DIRECT_EQ,
                          [&](AnsCtrlRecord &r) {
                              r.eqGains = gains;
                              r.eqFreqs = freqs;
                              r.eqCount = 2;
                          }),
                  ANS_OK);
        // The interpolation is linear in amplitude, not in dB: bin 256 gets 1 + 0.9953 / 2 =
        // 1.498, where a ramp in dB would give 1.413.
        for (int k = 0; k <= 512; ++k) {
            ASSERT_NEAR(st->direct.gain[k], 1.0 + k * (lin(6) - 1.0) / 512.0, 1e-4) << k;
        }
        EXPECT_NEAR(st->direct.gain[512], 1.9953, 1e-4);
    }
    // 100 Hz twice with different gains fails there; the earlier segment stays.
    {
        const std::vector<float> old = Curve(st->direct.gain);
        // 100 Hz falls on bin 3 (100 / 31.25 = 3.2, cut to 3). The first segment fills bins 0..3;
        // the second has no width and is dropped, yet the command still returns ANS_OK.
        float gains[3] = {-6.0f, 3.0f, 0.0f};
        int32_t freqs[3] = {0, 100, 100};
        EXPECT_EQ(Command(h, ANS_CMD_SET_DIRECT_EQ,
                          [&](AnsCtrlRecord &r) {
                              r.eqGains = gains;
                              r.eqFreqs = freqs;
                              r.eqCount = 3;
                          }),
                  ANS_OK);
        for (int k = 0; k <= 3; ++k) {
            ASSERT_NEAR(st->direct.gain[k], lin(-6) + k * (lin(3) - lin(-6)) / 3.0, 1e-4) << k;
        }
        // Exact comparison: these bins must not have been touched at all, not merely set to
        // similar values.
        for (int k = 4; k <= 512; ++k) {
            ASSERT_EQ(st->direct.gain[k], old[k]) << k;
        }
    }
    // A point at 24001 Hz fails its segment; bins above the last valid one keep their gains.
    {
        const std::vector<float> old = Curve(st->direct.gain);
        // 0 dB at every point gives a flat 1 up to 8000 Hz, which is bin 256. A bad frequency also
        // ends with ANS_OK, unlike a bad gain.
        float gains[3] = {0.0f, 0.0f, 0.0f};
        int32_t freqs[3] = {0, 8000, 24001};
        EXPECT_EQ(Command(h, ANS_CMD_SET_DIRECT_EQ,
                          [&](AnsCtrlRecord &r) {
                              r.eqGains = gains;
                              r.eqFreqs = freqs;
                              r.eqCount = 3;
                          }),
                  ANS_OK);
        for (int k = 0; k <= 256; ++k) {
            ASSERT_NEAR(st->direct.gain[k], 1.0, 1e-4) << k;
        }
        for (int k = 257; k <= 512; ++k) {
            ASSERT_EQ(st->direct.gain[k], old[k]) << k;
        }
    }
    // Command 13 with -6 dB: 0.501 on bins 0..6, a ramp over 6..8, 1 from bin 8.
    {
        ASSERT_EQ(Command(h, ANS_CMD_SET_LOW_FREQ_GAIN, [](AnsCtrlRecord &r) { r.lowFreqGain = -6.0f; }), ANS_OK);
        for (int k = 0; k <= 6; ++k) {
            ASSERT_NEAR(st->lowFreq.gain[k], lin(-6), 1e-4) << k;
        }
        // Bin 7 lies halfway along the ramp: (0.5012 + 1) / 2 = 0.7506.
        ASSERT_NEAR(st->lowFreq.gain[7], (lin(-6) + 1.0) / 2.0, 1e-4);
        for (int k = 8; k <= 512; ++k) {
            ASSERT_NEAR(st->lowFreq.gain[k], 1.0, 1e-4) << k;
        }
    }
    // A gain above 20 dB after valid points: the curve is rebuilt up to that point, code 0xc200000d.
    {
        // Only the segment from 0 to 1000 Hz is valid. It ends at bin 32 with 12 dB (3.981), so
        // bin 16 halfway has (1 + 3.981) / 2 = 2.49. Although the command reports an error, this
        // part of the curve has changed.
        float gains[3] = {0.0f, 12.0f, 20.5f};
        int32_t freqs[3] = {0, 1000, 2000};
        EXPECT_EQ(Command(h, ANS_CMD_SET_DIRECT_EQ,
                          [&](AnsCtrlRecord &r) {
                              r.eqGains = gains;
                              r.eqFreqs = freqs;
                              r.eqCount = 3;
                          }),
                  ANS_ERR_EQ_GAIN);
        ASSERT_NEAR(st->direct.gain[32], lin(12), 1e-4);
        ASSERT_NEAR(st->direct.gain[16], (1.0 + lin(12)) / 2.0, 1e-4);
        // The old value at bin 64 is 1 because the 24001 Hz block above set bins 0..256 to 0 dB.
        ASSERT_NEAR(st->direct.gain[64], 1.0, 1e-4) << "beyond the invalid point the old curve stays";
    }
    // The default direct curve at its points.
    {
        // Needs a new instance, since the curve of h has been rewritten by the blocks above.
        void *d = Create(1);
        const AnsState *ds = AnsDebugState(d);
        const int hz[] = {0, 32, 88, 125, 176, 250, 350, 500, 700, 1000, 1200, 1400, 1600, 2000, 2800, 4000, 5600, 8000, 11300, 16000};
        const double db[] = {0, 2, 2, 2, 3, 4, 3, 3, 3, 3, 2, 1, -1, -2, -2, -1, 0, 0, 0, 0};
        for (int i = 0; i < 20; ++i) {
            // The bin is the frequency times 0.032 (1 / 31.25 Hz), cut to an integer: 88 Hz gives
            // 2.816, so bin 2, and 11300 Hz gives 361.6, so bin 361.
            EXPECT_NEAR(ds->direct.gain[static_cast<int>(0.032f * hz[i])], lin(db[i]), 1e-4) << hz[i];
        }
        ANS_Delete(d);
    }
    ANS_Delete(h);
}

TEST(AnsEq, AeqConvergesOnWhiteAndStaysInLimitsOnPink)
{
    const Pcm white = Signal("ans_white_48000.raw");
    void *h = Create(1);
    Switches(h, 1, 0, 0, 1);
    // A reference into the live state, so the callback sees the current gains at each frame
    // without fetching them again.
    const AnsAeq &aeq = AnsDebugState(h)->chan[0].aeq;
    std::vector<double> mean(24, 0.0);
    std::vector<double> rel(24, 0.0);
    int frames = 0;
    const size_t total = white.size() / kFrame; // 10 s
    RunAns(h, white, [&](size_t f) {
        // 62 frames of 16 ms are about one second. Averaging over them smooths the frame-to-frame
        // spread of the band levels once the gains have settled.
        if (f + 62 >= total) { // the last second
            double m = 0;
            for (int b = 0; b < 24; ++b) {
                m += aeq.level[b] / 24.0;
            }
            for (int b = 0; b < 24; ++b) {
                mean[b] += aeq.gainDb[b];
                // Levels are taken relative to the mean of all 24 bands in the same frame, so the
                // overall loudness drops out.
                rel[b] += aeq.level[b] - m;
            }
            ++frames;
        }
    });
    const double target[24] = {-24.4, -20.8, -9.4, 6.8, 13.8, 8, 3.9, 1.8, 8.9, 6.9, 10.2, 17.9,
                               19.7, 18.8, 17.8, 5.1, 5.7, 6.5, 8.8, 8, -4.6, -11, -14.1, -12.7};
    for (int b = 0; b < 24; ++b) {
        // The lower twelve bands may move from -3 to +4 dB, the upper twelve from -2 to +3 dB,
        // both before the factor 0.6.
        const double lo = b < 12 ? -3.0 : -2.0;
        const double hi = b < 12 ? 4.0 : 3.0;
        // White noise leaves each band's level near the mean: the gain goes to 0.6 x the limited
        // target. Where the target lies inside the limits, the band's measured offset from the
        // mean (the estimate's own spread over few bins) moves the fixed point with it.
        const double want = 0.6 * std::fmin(hi, std::fmax(lo, target[b]));
        // Band 0: the target -24.4 is limited to -3, which gives -1.8 dB. Band 7: the target 1.8
        // is inside the limits and gives 1.08 dB, but with a measured offset of +0.5 dB it becomes
        // 0.6 x 1.3 = 0.78.
        const double exact = 0.6 * std::fmin(hi, std::fmax(lo, target[b] - rel[b] / frames));
        std::printf("AEQ band %2d: level %+5.2f dB re. mean, gain %+5.2f dB, 0.6 x limited target %+5.2f\n", b,
                    rel[b] / frames, mean[b] / frames, want);
        EXPECT_NEAR(mean[b] / frames, exact, 0.2) << "band " << b;
        // More than 1 dB outside the limits, a small level offset cannot change the limited value,
        // so the plain target must hold as well. Of the 24 bands only 6 (3.9) and 7 (1.8) are left
        // out.
        if (target[b] - 1.0 > hi || target[b] + 1.0 < lo) {
            EXPECT_NEAR(mean[b] / frames, want, 0.2) << "band " << b;
        }
    }
    // Pink noise: every gain stays within its band's limits.
    const Pcm pink = Signal("ans_pink_48000.raw");
    void *p = Create(1);
    const AnsAeq &paeq = AnsDebugState(p)->chan[0].aeq;
    RunAns(p, pink, [&](size_t) {
        for (int b = 0; b < 24; ++b) {
            // Checked at every frame, the adaptation phase included. The bound uses 0.667 instead
            // of 0.6 and so leaves some room: the lower bands may reach -2.0 to +2.67 dB.
            ASSERT_GE(paeq.gainDb[b], 0.667 * (b < 12 ? -3.0 : -2.0) - 1e-4);
            ASSERT_LE(paeq.gainDb[b], 0.667 * (b < 12 ? 4.0 : 3.0) + 1e-4);
        }
    });
    // Switched off, its state stands still.
    ASSERT_EQ(Command(p, ANS_CMD_SET_AEQ_SWITCH, [](AnsCtrlRecord &r) { r.aeqSwitch = 0; }), ANS_OK);
    // A copy of the state, while paeq goes on referring to the live one. The run that follows uses
    // white noise, to which gains settled on pink would visibly react if adaptation were still
    // running.
    const AnsAeq frozen = paeq;
    RunAns(p, white);
    EXPECT_EQ(std::memcmp(&frozen, &paeq, sizeof(AnsAeq)), 0);
    ANS_Delete(p);
    ANS_Delete(h);
}

// ---- constants ----

TEST(AnsTables, MatchTheirLists)
{
    // Band layout: widths 1 (divisor 2), 2 from bin 1, 4 from 121, 6 from 189, 8 from 417, last 505..511.
    EXPECT_EQ(kAnsBandLayout.band[0].first, 0);
    EXPECT_EQ(kAnsBandLayout.band[0].last, 0);
    // Band 0 has a single bin but divisor 2, the one exception to the rule that the divisor equals
    // the number of bins. The loop below therefore starts at band 1.
    EXPECT_EQ(kAnsBandLayout.band[0].divisor, 2.0f);
    EXPECT_EQ(kAnsBandLayout.band[1].first, 1);
    EXPECT_EQ(kAnsBandLayout.band[60].last, 120);
    EXPECT_EQ(kAnsBandLayout.band[61].first, 121);
    EXPECT_EQ(kAnsBandLayout.band[78].first, 189);
    EXPECT_EQ(kAnsBandLayout.band[116].first, 417);
    EXPECT_EQ(kAnsBandLayout.band[127].first, 505);
    EXPECT_EQ(kAnsBandLayout.band[127].last, 511);
    EXPECT_EQ(kAnsBandLayout.band[127].divisor, 7.0f);
    // Each band begins right after the one before it, so bins 0..511 are covered without gaps or
    // overlaps. Bin 512 belongs to no band.
    for (int b = 1; b < 128; ++b) {
        ASSERT_EQ(kAnsBandLayout.band[b].first, kAnsBandLayout.band[b - 1].last + 1) << b;
        if (b < 127) {
            ASSERT_EQ(kAnsBandLayout.band[b].divisor, kAnsBandLayout.band[b].last - kAnsBandLayout.band[b].first + 1);
        }
    }
    // The 33 groups are ranges of band numbers, not of bins, and follow one another without a gap
    // up to band 127.
    for (int c = 1; c < 33; ++c) {
        ASSERT_EQ(kAnsCritFirst[c], kAnsCritLast[c - 1] + 1) << c;
    }
    EXPECT_EQ(kAnsCritLast[12], 76);
    EXPECT_EQ(kAnsCritLast[32], 127);
    // Score tables: B differs from A only at 7..10.
    int sumA = 0;
    for (int i = 0; i < 90; ++i) {
        sumA += kAnsScoreA[i];
        if (i >= 7 && i <= 10) {
            EXPECT_EQ(kAnsScoreB[i], 3);
        } else {
            EXPECT_EQ(kAnsScoreB[i], kAnsScoreA[i]) << i;
        }
        // The scores never fall as the index rises. Together with the sum below this catches a
        // mistyped entry that the few single values would miss.
        if (i > 0) {
            ASSERT_GE(kAnsScoreA[i], kAnsScoreA[i - 1]);
        }
    }
    EXPECT_EQ(kAnsScoreA[79], 49);
    EXPECT_EQ(kAnsScoreA[80], 50);
    EXPECT_EQ(sumA, 1987);
    // Decision-directed factors per group.
    const struct { int band; float f; } dd[] = {{0, 0.85f}, {5, 0.85f}, {6, 0.82f}, {60, 0.82f}, {61, 0.81f},
                                                {77, 0.81f}, {78, 0.8f}, {94, 0.8f}, {95, 0.78f}, {110, 0.78f},
                                                {111, 0.76f}, {118, 0.76f}, {119, 0.74f}, {123, 0.74f}, {124, 0.72f},
                                                {127, 0.72f}};
    // The list names the first and last band of each group, so a group boundary shifted by one
    // band fails here.
    for (const auto &r : dd) {
        EXPECT_EQ(kAnsDecisionFactor.f[r.band], r.f) << r.band;
    }
    // Both kernels are symmetric about their middle, so checking half of the indices against their
    // mirror images covers all of them.
    for (int t = 0; t < 9; ++t) {
        EXPECT_EQ(kAnsKernel18[t], kAnsKernel18[17 - t]);
    }
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(kAnsKernel10[t], kAnsKernel10[9 - t]);
    }
    EXPECT_EQ(kAnsKernel18[8], 0.108079f);
    EXPECT_EQ(kAnsKernel10[4], 0.200053f);
    EXPECT_EQ(kAnsCritRefLevel[0], 83.55f);
    EXPECT_EQ(kAnsCritRefLevel[2], 87.62f);
    EXPECT_EQ(kAnsCritRefLevel[32], 42.59f);
    // Power lookup tables from their formulas.
    for (int i = 0; i < 100; ++i) {
        // Entry i belongs to the value (i + 1) / 100: entry 0 is log10(0.01) = -2 and entry 99 is
        // log10(1) = 0.
        ASSERT_NEAR(kAnsPow.log[i], std::log10((i + 1) / 100.0), 1e-6);
    }
    // Entry j belongs to the exponent (j + 1) / 100 - 2, so entry 199 is 1 and entry 299 is 10.
    // The tolerance scales with the entry because the values span three decades.
    for (int j = 0; j < 300; ++j) {
        ASSERT_NEAR(kAnsPow.exp[j], std::pow(10.0, (j + 1) / 100.0 - 2.0), 1e-5 * kAnsPow.exp[j]);
    }
    // Pre-filter rows and the band-split filters' gains (each phase sums to 1/2 and 1/3).
    EXPECT_EQ(kAnsHighPass[0][0], 0.996929646f);
    EXPECT_EQ(kAnsHighPass[3][3], -0.986460626f);
    for (int ph = 0; ph < kAnsDecPhases; ++ph) {
        double s = 0;
        for (int j = 0; j < kAnsDecTaps; ++j) {
            s += kAnsDecimatorTaps[ph][j];
            // Every tap must be a whole multiple of 1/32768. Multiplying a float by a power of two
            // is exact here, so the comparison needs no tolerance.
            ASSERT_EQ(kAnsDecimatorTaps[ph][j] * 32768.0f, std::round(kAnsDecimatorTaps[ph][j] * 32768.0f));
        }
        // Each phase must have the same gain, otherwise a constant input would come out with a
        // ripple that repeats with the phases. The sum may be off by one tap step.
        EXPECT_NEAR(s, 0.5, 1.0 / 32768);
    }
    for (int ph = 0; ph < kAnsIntPhases; ++ph) {
        double s = 0;
        for (int j = 0; j < kAnsIntTaps; ++j) {
            s += kAnsInterpolatorTaps[ph][j];
            ASSERT_EQ(kAnsInterpolatorTaps[ph][j] * 32768.0f, std::round(kAnsInterpolatorTaps[ph][j] * 32768.0f));
        }
        EXPECT_NEAR(s, 1.0 / 3.0, 1.0 / 32768);
    }
    EXPECT_EQ(kAnsAeqWidth[23], 38);
    int bins = 0;
    // The 24 widths must add up to 257 bins, so widening one band means narrowing another.
    for (int b = 0; b < 24; ++b) {
        bins += kAnsAeqWidth[b];
    }
    EXPECT_EQ(bins, 257);
}

} // namespace
