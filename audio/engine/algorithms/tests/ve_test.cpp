// The voice enhancement: its interface and commands, the two callers' configurations, and each
// module on espeak-ng speech and sox signals (transient shaper, level analysis, AEQ, virtual bass,
// dynamic range control).
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio_metrics.h"
#include "ve_api.h"
#include "ve_internal.h"
#include "vyra_test_paths.h"

namespace {

using audio_metrics::Pcm;
// A frame is counted in samples per channel, so a stereo call reads and writes twice this number
// of values.
constexpr size_t kFrame = VE_FRAME_SAMPLES;

// An empty read is reported with the file's name as a non-fatal failure, because a fatal gtest
// assertion can't be used in a function that returns a value. The calling test then goes on with
// zero samples.
Pcm Signal(const std::string &name)
{
    Pcm pcm = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/" + name);
    EXPECT_FALSE(pcm.empty()) << name;
    return pcm;
}

// The product is clamped before it is rounded and narrowed, so 30000 times 2 gives 32767 and does
// not wrap to a negative sample. Halves round away from zero: 3 times 0.5 gives 2.
Pcm Scaled(const Pcm &x, double gain)
{
    Pcm y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, x[i] * gain))));
    }
    return y;
}

// The area pointer and size stay null and zero here, which goes with the library holding its own
// memory. The caller owns the handle and must end it with VE_Delete.
void *Create(uint16_t channels, uint32_t rate = VE_RATE_48K)
{
    VeCreateParam p = {};
    p.channels = channels;
    p.rateMode = rate;
    p.memMode = VE_MEM_SELF;
    uint32_t err = 1;
    void *h = VE_Create(&p, &err);
    EXPECT_EQ(err, VE_OK);
    return h;
}

// Gives the tests the internal state behind the opaque handle, so they can read levels, gains and
// parameters that no command returns. The pointer belongs to the instance and must not be used
// after VE_Delete.
VeWork *Work(void *h)
{
    return static_cast<VeWork *>(static_cast<VeHandle *>(h)->workArea);
}

// Sends one command with a zeroed record in which the callable fills one field. The record is
// dropped on return, so a get is useful through this helper only when its result is written
// through the array pointer; scalar gets need a record of the caller's own.
template <typename Set>
uint32_t Command(void *h, uint32_t cmd, Set set)
{
    VeCtrlRecord r = {};
    set(r);
    return VE_Control(h, cmd, &r);
}

// Writes all four switches, including those set to 0, so that a test isolates its module without
// leaning on the state a new instance starts in.
void Switches(void *h, uint32_t ts, uint32_t aeq, uint32_t vb, uint32_t drc)
{
    EXPECT_EQ(Command(h, VE_CMD_SET_TS_SWITCH, [&](VeCtrlRecord &r) { r.tsSwitch = ts; }), VE_OK);
    EXPECT_EQ(Command(h, VE_CMD_SET_AEQ_SWITCH, [&](VeCtrlRecord &r) { r.aeqSwitch = aeq; }), VE_OK);
    EXPECT_EQ(Command(h, VE_CMD_SET_VB_SWITCH, [&](VeCtrlRecord &r) { r.vbSwitch = vb; }), VE_OK);
    EXPECT_EQ(Command(h, VE_CMD_SET_DRC_SWITCH, [&](VeCtrlRecord &r) { r.drcSwitch = drc; }), VE_OK);
}

// A mono signal through an instance; perFrame(index) runs after each frame.
template <typename PerFrame>
Pcm RunVe(void *h, const Pcm &in, PerFrame perFrame)
{
    // The integer division drops a trailing partial frame, so an input of two and a half frames
    // gives two frames out. Comparisons therefore run over the output's length, not the input's.
    Pcm out(in.size() / kFrame * kFrame);
    for (size_t f = 0; (f + 1) * kFrame <= in.size(); ++f) {
        EXPECT_EQ(VE_Process(h, &in[f * kFrame], &out[f * kFrame]), VE_OK);
        perFrame(f);
    }
    return out;
}
// The plain run is the same loop with a callback that does nothing.
Pcm RunVe(void *h, const Pcm &in)
{
    return RunVe(h, in, [](size_t) {});
}

// Two mono signals as one stereo stream; returns the two output channels.
std::pair<Pcm, Pcm> RunStereo(void *h, const Pcm &l, const Pcm &r)
{
    // The shorter channel sets the length, since both must supply a whole frame for each call.
    const size_t frames = std::min(l.size(), r.size()) / kFrame;
    Pcm ol(frames * kFrame), orr(frames * kFrame);
    std::vector<int16_t> in(2 * kFrame), out(2 * kFrame);
    for (size_t f = 0; f < frames; ++f) {
        // The stream is planar within a frame: first kFrame left samples, then kFrame right
        // samples. Interleaving them here would mix the two channels, and the output is split in
        // the same way.
        std::copy(&l[f * kFrame], &l[f * kFrame] + kFrame, in.begin());
        std::copy(&r[f * kFrame], &r[f * kFrame] + kFrame, in.begin() + kFrame);
        EXPECT_EQ(VE_Process(h, in.data(), out.data()), VE_OK);
        std::copy(out.begin(), out.begin() + kFrame, &ol[f * kFrame]);
        std::copy(out.begin() + kFrame, out.end(), &orr[f * kFrame]);
    }
    return {ol, orr};
}

// Level in dB where a constant 32768 is 0 dB; a constant 16384 gives 10 log10(0.25), about -6 dB.
// The added 1e-20 makes silence read -200 dB where the logarithm would give minus infinity. The
// count must be above zero because it divides.
double DbRms(const int16_t *x, size_t n)
{
    return 10.0 * std::log10(audio_metrics::Energy(x, n) / static_cast<double>(n) / (32768.0 * 32768.0) + 1e-20);
}

TEST(VeInterface, EdgeCasesAsRows)
{
    uint32_t size = 0;
    EXPECT_EQ(VE_GetMemSize(1, 1, &size), VE_ERR_RATE_MODE);
    EXPECT_EQ(VE_GetMemSize(VE_RATE_48K, 3, &size), VE_ERR_CHANNELS);
    EXPECT_EQ(VE_GetMemSize(VE_RATE_48K, 1, nullptr), VE_ERR_NULL);
    for (uint32_t rate : {VE_RATE_48K, VE_RATE_16K}) {
        for (uint32_t ch : {1u, 2u}) {
            // Cleared on each pass so that a size left from the previous combination can't satisfy
            // the check.
            size = 0;
            ASSERT_EQ(VE_GetMemSize(rate, ch, &size), VE_OK);
            EXPECT_EQ(size, VE_WORK_SIZE);
        }
    }
    const char *banner = nullptr;
    ASSERT_EQ(VE_GetVersion(&banner), VE_OK);
    // Just the first 11 characters are compared, which leaves the rest of the banner free to
    // change.
    EXPECT_EQ(std::strncmp(banner, "iVelt_Audio", 11), 0);

    // The 16-byte alignment makes the start of the area acceptable and puts area + 8 at exactly 8
    // mod 16. The 32 spare bytes keep that shifted area, still VE_WORK_SIZE long, inside the
    // array.
    alignas(16) static uint8_t area[VE_WORK_SIZE + 32];
    struct Row {
        const char *name;
        VeCreateParam p;
        uint32_t err;
    };
    // Each refused row spoils one field and keeps the others valid, so the expected code can be
    // put down to that field. The last two rows are the accepted forms: memory from the caller,
    // and memory from the library with a null area of size 0.
    const Row rows[] = {
        {"8 mod 16", {area + 8, VE_WORK_SIZE, 1, VE_RATE_48K, VE_MEM_CALLER}, VE_ERR_AREA_ALIGN},
        {"30000 bytes", {area, 30000, 1, VE_RATE_48K, VE_MEM_CALLER}, VE_ERR_AREA_SIZE},
        {"null area", {nullptr, VE_WORK_SIZE, 1, VE_RATE_48K, VE_MEM_CALLER}, VE_ERR_NULL},
        {"3 channels", {area, VE_WORK_SIZE, 3, VE_RATE_48K, VE_MEM_CALLER}, VE_ERR_CHANNELS},
        {"rate mode 1", {area, VE_WORK_SIZE, 1, 1, VE_MEM_CALLER}, VE_ERR_RATE_MODE},
        {"memory mode 2", {area, VE_WORK_SIZE, 1, VE_RATE_48K, 2}, VE_ERR_MEM_MODE},
        {"caller area", {area, VE_WORK_SIZE, 2, VE_RATE_16K, VE_MEM_CALLER}, VE_OK},
        {"library area", {nullptr, 0, 2, VE_RATE_48K, VE_MEM_SELF}, VE_OK},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Starts from an arbitrary value so that a create which leaves the code unwritten shows up
        // in the comparison.
        uint32_t err = 12345;
        void *h = VE_Create(&r.p, &err);
        EXPECT_EQ(err, r.err);
        // A handle comes back exactly when the code is VE_OK. The assertion is fatal because the
        // next steps dereference and delete the handle.
        ASSERT_EQ(h != nullptr, r.err == VE_OK);
        if (h != nullptr) {
            // The first 32-bit word of a handle is the magic number, which Control and Delete
            // check to recognise their own instances.
            EXPECT_EQ(*static_cast<uint32_t *>(h), VE_MAGIC);
            EXPECT_EQ(VE_Delete(h), VE_OK);
        }
    }
    EXPECT_EQ(VE_Create(&rows[0].p, nullptr), nullptr);

    void *h = Create(1);
    VeCtrlRecord r = {};
    EXPECT_EQ(VE_Control(h, 28, &r), VE_ERR_COMMAND);
    // The refused value is left in the record on purpose: the get that follows overwrites it with
    // -0.5, the strength of a new instance, which shows that 1.5 was not stored.
    r.tsStrength = 1.5f;
    EXPECT_EQ(VE_Control(h, VE_CMD_SET_TS_STRENGTH, &r), VE_ERR_RANGE);
    ASSERT_EQ(VE_Control(h, VE_CMD_GET_TS_STRENGTH, &r), VE_OK);
    EXPECT_EQ(r.tsStrength, -0.5f);
    EXPECT_EQ(VE_Control(h, VE_CMD_GET_STATUS, nullptr), VE_ERR_NULL);
    // A block whose first word is not the magic number. Both calls must turn it away on that word,
    // since nothing behind it is a real instance.
    uint32_t notVe[8] = {0x1234};
    EXPECT_EQ(VE_Control(notVe, VE_CMD_GET_STATUS, &r), VE_ERR_MAGIC);
    EXPECT_EQ(VE_Delete(notVe), VE_ERR_MAGIC);
    EXPECT_EQ(VE_Delete(nullptr), VE_ERR_NULL);
    // A filter set with two sections; its get writes 12 floats from element 0.
    float set[19] = {2.0f};
    // Element 0 holds the section count and each section takes six coefficients, so two sections
    // fill elements 1 to 12 and the 19 floats have room for three. Sixteenths are exact in float,
    // which allows the comparison by equality.
    for (int i = 1; i < 13; ++i) {
        set[i] = static_cast<float>(i) / 16.0f;
    }
    r = {};
    r.array = set;
    ASSERT_EQ(VE_Control(h, VE_CMD_SET_VB_LP_FILTER, &r), VE_OK);
    float got[19];
    // The -7 is a marker: elements the get does not write keep it, so got[12] shows that the copy
    // stopped after two sections.
    std::fill(std::begin(got), std::end(got), -7.0f);
    r.array = got;
    ASSERT_EQ(VE_Control(h, VE_CMD_GET_VB_LP_FILTER, &r), VE_OK);
    // The get returns the coefficients without the count, hence the shift by one between what was
    // set and what was read.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(got[i], set[i + 1]) << i;
    }
    EXPECT_EQ(got[12], -7.0f);
    // Counts of 0, 4 and -1 lie outside the one to three sections that the array can carry. The
    // rest of the array still holds usable coefficients, so the count is the one thing wrong.
    for (float bad : {0.0f, 4.0f, -1.0f}) {
        set[0] = bad;
        r.array = set;
        EXPECT_EQ(VE_Control(h, VE_CMD_SET_VB_HLP_FILTER, &r), VE_ERR_SECTIONS);
    }
    EXPECT_EQ(Work(h)->vbParams.hlp.count, 0u) << "a refused set keeps the old filter";
    r.array = nullptr;
    EXPECT_EQ(VE_Control(h, VE_CMD_GET_VB_DC_FILTER, &r), VE_ERR_NULL);
    // Full scale: -32768 stays -32768; a frame over +1.0 saturates at 32767.
    Switches(h, 0, 0, 0, 0);
    std::vector<int16_t> in(kFrame, 0), out(kFrame, 1);
    in[0] = -32768;
    in[1] = 32767;
    ASSERT_EQ(VE_Process(h, in.data(), out.data()), VE_OK);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 32767);
    EXPECT_EQ(VE_Process(h, nullptr, out.data()), VE_ERR_NULL);
    VE_Delete(h);
}

TEST(VeInterface, AllSwitchesOffIsTheInputAndLevelsStillMove)
{
    const Pcm speech = Signal("ans_speech_48000.raw");
    void *h = Create(1);
    Switches(h, 0, 0, 0, 0);
    // Taken before the run, since the noise floor is later compared with this starting value.
    const float floor0 = Work(h)->level.floor[0];
    const Pcm out = RunVe(h, speech);
    // The comparison is exact to the sample: with the four modules off, the trip through the
    // library may not change even the lowest bit.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), speech.begin()));
    EXPECT_NE(Work(h)->level.floor[0], floor0) << "the level analysis follows the signal";
    VE_Delete(h);
}

TEST(VeInterface, CallersConfigurationsReadBack)
{
    struct Config {
        const char *name;
        uint16_t channels;
        float aeqGain;
        float curve[9];
        // Marks the configuration that also sends a target level, the bass filters and a boost.
        // The others keep the values of a new instance, so the expected status below depends on
        // this flag.
        bool outputEq;
    };
    const Config configs[] = {
        {"output equaliser, stereo", 2, 0.0f, {1, 1, 2, 2, 3, -3, -1, 0, 3}, true},
        {"automixer, mono", 1, 0.3f, {0, -1, -1, 0, 0, -2, -2, 0, 0}, false},
        {"automixer, stereo", 2, 0.3f, {0, -1, -1, 0, 0, -2, -2, 0, 0}, false},
    };
    // The output equaliser's own bass filters: a 150 Hz low-pass pair and a 300 Hz harmonic low-pass.
    float lp[13] = {2.0f, 2.4e-7f, 4.8e-7f, 2.4e-7f, 1.0f, -1.97f, 0.97f, 1.0f, 2.0f, 1.0f, 1.0f, -1.98f, 0.98f};
    // The layout is the count, three numerator coefficients, then three denominator coefficients
    // of which the first is 1. One section takes 1 + 6 = 7 floats, two take 13.
    float hlp[7] = {1.0f, 3.7e-4f, 7.4e-4f, 3.7e-4f, 1.0f, -1.94f, 0.94f};
    for (const Config &c : configs) {
        SCOPED_TRACE(c.name);
        void *h = Create(c.channels);
        Switches(h, 0, 1, 0, 0);
        float curve[9];
        // The record's array pointer is also used by gets, which write through it, so the constant
        // table is copied into a writable array first.
        std::copy(c.curve, c.curve + 9, curve);
        if (c.outputEq) {
            ASSERT_EQ(Command(h, VE_CMD_SET_DRC_TARGET_LEVEL, [](VeCtrlRecord &r) { r.drcTargetLevel = -15; }), VE_OK);
            ASSERT_EQ(Command(h, VE_CMD_SET_VB_LP_FILTER, [&](VeCtrlRecord &r) { r.array = lp; }), VE_OK);
            ASSERT_EQ(Command(h, VE_CMD_SET_VB_HLP_FILTER, [&](VeCtrlRecord &r) { r.array = hlp; }), VE_OK);
            ASSERT_EQ(Command(h, VE_CMD_SET_VB_BOOST, [](VeCtrlRecord &r) { r.vbBoost = 1.0f; }), VE_OK);
        }
        ASSERT_EQ(Command(h, VE_CMD_SET_ADAPTIVE_EQ_GAIN, [&](VeCtrlRecord &r) { r.aeqGain = c.aeqGain; }), VE_OK);
        ASSERT_EQ(Command(h, VE_CMD_SET_DIRECT_EQ_CURVE, [&](VeCtrlRecord &r) { r.array = curve; }), VE_OK);

        VeCtrlRecord st = {};
        // Marker values that a real status would not give; if they are still there after the call,
        // the status command did not write these two fields.
        st.drcMaxLevel = -123.0f;
        st.drcAvgGain = -123.0f;
        ASSERT_EQ(VE_Control(h, VE_CMD_GET_STATUS, &st), VE_OK);
        EXPECT_EQ(st.tsSwitch, 0u);
        EXPECT_EQ(st.aeqSwitch, 1u);
        EXPECT_EQ(st.vbSwitch, 0u);
        EXPECT_EQ(st.drcSwitch, 0u);
        EXPECT_EQ(st.channels, c.channels);
        EXPECT_EQ(st.rateMode, VE_RATE_48K);
        EXPECT_EQ(st.memMode, VE_MEM_SELF);
        EXPECT_EQ(st.tsStrength, -0.5f);
        // A boost of 2 is what a new instance has; the output equaliser's own command lowered it
        // to 1. The target level below works the same way, -9 unless it was set to -15.
        EXPECT_EQ(st.vbBoost, c.outputEq ? 1.0f : 2.0f);
        EXPECT_EQ(st.aeqGain, c.aeqGain);
        EXPECT_EQ(st.drcFluctuation, 6.0f);
        EXPECT_EQ(st.drcTargetLevel, c.outputEq ? -15.0f : -9.0f);
        EXPECT_EQ(st.workSize, VE_WORK_SIZE);
        EXPECT_EQ(st.drcMaxLevel, -123.0f) << "command 0 leaves the maximum level out";
        EXPECT_EQ(st.drcAvgGain, -123.0f) << "and the average gain";
        float back[9] = {};
        ASSERT_EQ(Command(h, VE_CMD_GET_DIRECT_EQ_CURVE, [&](VeCtrlRecord &r) { r.array = back; }), VE_OK);
        EXPECT_TRUE(std::equal(back, back + 9, c.curve));
        VeCtrlRecord m = {};
        ASSERT_EQ(VE_Control(h, VE_CMD_GET_DRC_MAX_LEVEL, &m), VE_OK);
        EXPECT_EQ(m.drcMaxLevel, 10.0f);
        if (c.outputEq) {
            // Eighteen floats hold three sections without a count. The comparisons start at lp + 1
            // and hlp + 1 to pass over the count that the set took.
            float f[18] = {};
            ASSERT_EQ(Command(h, VE_CMD_GET_VB_LP_FILTER, [&](VeCtrlRecord &r) { r.array = f; }), VE_OK);
            EXPECT_TRUE(std::equal(f, f + 12, lp + 1));
            ASSERT_EQ(Command(h, VE_CMD_GET_VB_HLP_FILTER, [&](VeCtrlRecord &r) { r.array = f; }), VE_OK);
            EXPECT_TRUE(std::equal(f, f + 6, hlp + 1));
        }
        // Out-of-range values are refused and keep what was set.
        float wild[9] = {0, 0, 0, 0, 21, 0, 0, 0, 0};
        // One band at 21 refuses the whole curve. The valid zeros around it must not be stored
        // either, which the read-back below confirms by finding the earlier curve unchanged.
        EXPECT_EQ(Command(h, VE_CMD_SET_DIRECT_EQ_CURVE, [&](VeCtrlRecord &r) { r.array = wild; }), VE_ERR_RANGE);
        EXPECT_EQ(Command(h, VE_CMD_SET_DRC_TARGET_LEVEL, [](VeCtrlRecord &r) { r.drcTargetLevel = -31; }), VE_ERR_RANGE);
        EXPECT_EQ(Command(h, VE_CMD_SET_DRC_FLUCTUATION, [](VeCtrlRecord &r) { r.drcFluctuation = 13; }), VE_ERR_RANGE);
        EXPECT_EQ(Command(h, VE_CMD_SET_DRC_MAX_LEVEL, [](VeCtrlRecord &r) { r.drcMaxLevel = 21; }), VE_ERR_RANGE);
        EXPECT_EQ(Command(h, VE_CMD_SET_VB_BOOST, [](VeCtrlRecord &r) { r.vbBoost = 4.5f; }), VE_ERR_RANGE);
        EXPECT_EQ(Command(h, VE_CMD_SET_ADAPTIVE_EQ_GAIN, [](VeCtrlRecord &r) { r.aeqGain = 1.1f; }), VE_ERR_RANGE);
        // A switch takes 0 or 1 and has an error code of its own, apart from the range error of
        // the other values.
        EXPECT_EQ(Command(h, VE_CMD_SET_VB_SWITCH, [](VeCtrlRecord &r) { r.vbSwitch = 2; }), VE_ERR_SWITCH);
        ASSERT_EQ(Command(h, VE_CMD_GET_DIRECT_EQ_CURVE, [&](VeCtrlRecord &r) { r.array = back; }), VE_OK);
        EXPECT_TRUE(std::equal(back, back + 9, c.curve));
        ASSERT_EQ(VE_Control(h, VE_CMD_GET_STATUS, &st), VE_OK);
        EXPECT_EQ(st.drcTargetLevel, c.outputEq ? -15.0f : -9.0f);
        EXPECT_EQ(st.vbSwitch, 0u);
        VE_Delete(h);
    }
    // At 16 kHz the curve has 7 values; the eighth band's direct gain stays 0.
    void *h = Create(1, VE_RATE_16K);
    float curve[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Nine values are passed but the last two are not used at this rate: band index 6 gets 7,
    // while index 7 stays 0 although the array holds 8 there.
    ASSERT_EQ(Command(h, VE_CMD_SET_DIRECT_EQ_CURVE, [&](VeCtrlRecord &r) { r.array = curve; }), VE_OK);
    EXPECT_EQ(Work(h)->aeqParams.bands, 8u);
    EXPECT_EQ(Work(h)->aeqParams.direct[6], 7.0f);
    EXPECT_EQ(Work(h)->aeqParams.direct[7], 0.0f);
    VE_Delete(h);
}

// Every module at 16 kHz on two channels: whole frames, finite, within the DRC's clip.
TEST(VeInterface, SixteenKilohertzStereoEverythingOn)
{
    const Pcm speech = Signal("ans_speech_48000.raw");
    Pcm at16(speech.size() / 3);
    // Keeping every third sample turns 48 kHz into 16 kHz. There is no low-pass before it, so
    // content above 8 kHz folds back; that does no harm here because the test checks bounds and
    // not sound quality.
    for (size_t i = 0; i < at16.size(); ++i) {
        at16[i] = speech[3 * i];
    }
    void *h = Create(2, VE_RATE_16K);
    // The switches are not touched, so this runs in the state that VE_Create leaves. The right
    // channel is the left one at half level.
    const auto [l, r] = RunStereo(h, at16, Scaled(at16, 0.5));
    int most = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        most = std::max({most, std::abs(static_cast<int>(l[i])), std::abs(static_cast<int>(r[i]))});
    }
    // The limit works out as 0.999 x 32768 = 32735.2, cut to 32735.
    EXPECT_LE(most, static_cast<int>(0.999 * 32768.0));
    // Without this lower bound an output of pure silence would pass the peak check.
    EXPECT_GT(DbRms(l.data(), l.size()), -60.0);
    VeCtrlRecord g = {};
    ASSERT_EQ(VE_Control(h, VE_CMD_GET_DRC_AVG_GAIN, &g), VE_OK);
    EXPECT_TRUE(std::isfinite(g.drcAvgGain));
    VE_Delete(h);
}

// ---- transient shaper and level analysis ----

TEST(VeTransientShaper, StrengthBoundsOnClicks)
{
    const Pcm clicks = Signal("ans_clicks_48000.raw");
    struct Row {
        float strength;
        double minDb;
        double maxDb;
    };
    // The allowed range is 12 dB times the size of the strength: 0.5 gives 6 dB either way, 1
    // gives 12 dB, and 0 allows no change at all.
    for (const Row &r : {Row{0.0f, 0.0, 0.0}, Row{-0.5f, -6.0, 6.0}, Row{-1.0f, -12.0, 12.0}, Row{1.0f, -12.0, 12.0}}) {
        SCOPED_TRACE(r.strength);
        void *h = Create(1);
        Switches(h, 1, 0, 0, 0);
        ASSERT_EQ(Command(h, VE_CMD_SET_TS_STRENGTH, [&](VeCtrlRecord &c) { c.tsStrength = r.strength; }), VE_OK);
        const Pcm out = RunVe(h, clicks);
        if (r.strength == 0.0f) {
            EXPECT_TRUE(std::equal(out.begin(), out.end(), clicks.begin())) << "strength 0 is the identity";
        }
        double lo = 0;
        double hi = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            // Small samples are left out because the whole-number output would distort their
            // ratio. At 2000 an error of one step is about 0.004 dB, well inside the 0.05 dB
            // margin.
            if (std::abs(clicks[i]) > 2000) {
                const double g = 20.0 * std::log10(std::fabs(static_cast<double>(out[i]) / clicks[i]));
                lo = std::min(lo, g);
                hi = std::max(hi, g);
            }
        }
        std::printf("TS strength %+.1f: gains on the clicks %.2f .. %.2f dB\n", r.strength, lo, hi);
        EXPECT_GE(lo, r.minDb - 0.05);
        EXPECT_LE(hi, r.maxDb + 0.05);
        // For negative strengths staying within the bounds is not enough, as doing nothing would
        // pass; at least one click sample must drop by more than 1 dB.
        if (r.strength < 0) {
            EXPECT_LT(lo, -1.0) << "onsets are attenuated";
        }
        VE_Delete(h);
    }
}

TEST(VeLevelAnalysis, SilenceHoldsTheFloorThenFalls)
{
    void *h = Create(1);
    VeWork *w = Work(h);
    std::vector<float> x(kFrame, 0.0f);
    std::vector<float> floor;
    size_t activeFrames = 0;
    for (int f = 0; f < 600; ++f) {
        VeLevels lv;
        // The level analysis is called directly on floats, without VE_Process, so that its state
        // can be read after each frame.
        VeLevelProcess(w, x.data(), &lv);
        floor.push_back(w->level.floor[0]);
        // The floor is also delivered per sample; its last entry must equal the state carried into
        // the next frame, or the two would drift apart at frame borders.
        EXPECT_EQ(lv.floor[kFrame - 1], w->level.floor[0]);
        activeFrames += lv.active != 0.0f;
    }
    // The floor keeps its starting -25 dB for frames 0 to 373 and first falls at index 374, the
    // 375th frame. At 125 frames a second that is a hold of 3 seconds.
    for (size_t f = 0; f < 374; ++f) {
        ASSERT_EQ(floor[f], -25.0f) << f;
    }
    EXPECT_LT(floor[374], -25.0f);
    EXPECT_LT(floor[599], floor[450]);
    EXPECT_LT(floor[599], -75.0f);
    // Digital silence is never activity, also once the floor has fallen below the RMS offset.
    EXPECT_EQ(activeFrames, 0u);
    VE_Delete(h);
}

TEST(VeLevelAnalysis, SpeechOverQuietNoiseAgreesWithAnEnergyVad)
{
    const Pcm speech = Scaled(Signal("ans_speech_48000.raw"), 0.5);
    const Pcm pinkRaw = Signal("ans_pink_48000.raw");
    Pcm noisy(speech.size());
    // Scales the noise to an RMS of -50 dBFS, which is 32768 x 10^-2.5 or about 103.6 in sample
    // units. Noise with a measured RMS of 1036 would get a gain of 0.1.
    const double pinkGain = 32768.0 * std::pow(10.0, -50.0 / 20.0) /
                            std::sqrt(audio_metrics::Energy(pinkRaw.data(), pinkRaw.size()) / pinkRaw.size());
    // The noise index wraps, so a noise file shorter than the speech repeats.
    for (size_t i = 0; i < speech.size(); ++i) {
        noisy[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, speech[i] + pinkRaw[i % pinkRaw.size()] * pinkGain)));
    }
    void *h = Create(1);
    Switches(h, 0, 0, 0, 0);
    VeWork *w = Work(h);
    size_t agree = 0;
    size_t counted = 0;
    size_t speechFrames = 0;
    std::vector<float> x(kFrame);
    for (size_t f = 0; (f + 1) * kFrame <= noisy.size(); ++f) {
        for (size_t i = 0; i < kFrame; ++i) {
            x[i] = noisy[f * kFrame + i] / 32768.0f;
        }
        VeLevels lv;
        VeLevelProcess(w, x.data(), &lv);
        // The energy VAD on the clean speech: frames above -50 dBFS, 5 dB over the noise.
        const bool vad = DbRms(&speech[f * kFrame], kFrame) > -45.0;
        // The first 125 frames are not counted, which gives the floor time to leave its starting
        // value.
        if (f >= 125) { // after 1 s
            ++counted;
            // Agreement counts both ways, speech found as speech and pauses found as pauses, so a
            // detector stuck on one answer loses all frames of the other kind.
            agree += (lv.active != 0.0f) == vad;
            speechFrames += vad;
        }
    }
    const double share = static_cast<double>(agree) / counted;
    std::printf("level analysis against an energy VAD: %.1f %% agreement over %zu frames (%zu with speech)\n",
                100.0 * share, counted, speechFrames);
    EXPECT_GE(share, 0.90);
    VE_Delete(h);
}

// ---- adaptive equaliser ----

TEST(VeAeq, PeakingDesignsAndRounding)
{
    for (uint32_t rate : {48000u, 16000u}) {
        // Centres double from band to band: at 48 kHz from 62.5 to 16000 Hz, at 16 kHz from 48 to
        // 6144 Hz. A ninth band at 16 kHz would sit at 12288 Hz, above the 8 kHz Nyquist limit.
        const int bands = rate == 48000u ? 9 : 8;
        for (int b = 0; b < bands; ++b) {
            const double fb = (rate == 48000u ? 62.5 : 48.0) * std::pow(2.0, b);
            // The tangent is the prewarping of the bilinear transform; it puts the peak exactly on
            // the band centre, also for the top band, where k is tan(pi/3), about 1.73.
            const float k = static_cast<float>(std::tan(M_PI * fb / rate));
            for (float g : {-12.0f, -6.0f, -1.0f, 0.0f, 3.0f, 6.0f, 20.0f}) {
                const VeSection s = VePeaking(k, g, 1.4142135f);
                const double w = 2.0 * M_PI * fb / rate;
                const std::complex<double> z1 = std::polar(1.0, -w);
                // Evaluates the section's transfer function on the unit circle at the band centre,
                // where a peaking filter must show its full gain. Element 3 is the leading
                // denominator coefficient, taken as 1 in the next line.
                const std::complex<double> num = (double)s.c[0] + (double)s.c[1] * z1 + (double)s.c[2] * z1 * z1;
                const std::complex<double> den = 1.0 + (double)s.c[4] * z1 + (double)s.c[5] * z1 * z1;
                const double db = 20.0 * std::log10(std::abs(num / den));
                ASSERT_NEAR(db, g, 0.05) << rate << " Hz band " << b << " gain " << g;
            }
        }
    }
    struct Row {
        float diff;
        float gain;
        float want;
    };
    // The rows pin down the order of steps: round the difference with halves away from zero,
    // multiply by the gain, then limit to 6 dB. So 2.5 at 0.5 is 3 x 0.5 = 1.5, and 9 at 0.3 is
    // 2.7; limiting first would give 1.8.
    const Row rows[] = {{0.49f, 1, 0}, {-0.49f, 1, 0}, {-0.5f, 1, -1}, {0.5f, 1, 1}, {2.5f, 0.5f, 1.5f},
                        {9.0f, 1, 6}, {-9.0f, 1, -6}, {9.0f, 0.3f, 2.7f}, {3.0f, 0, 0}};
    for (const Row &r : rows) {
        EXPECT_FLOAT_EQ(VeAeqGainFor(r.diff, r.gain), r.want) << r.diff << " x " << r.gain;
    }
}

TEST(VeAeq, ConvergesOnPinkNoiseAndGainZeroIsTheDirectCurve)
{
    const Pcm pink = Signal("ans_pink_48000.raw");
    Pcm longPink;
    // Whole copies are appended until there are at least 20 seconds, long enough for the adaptive
    // gains to settle.
    while (longPink.size() < 20 * 48000) {
        longPink.insert(longPink.end(), pink.begin(), pink.end());
    }
    void *h = Create(1);
    Switches(h, 0, 1, 0, 0);
    ASSERT_EQ(Command(h, VE_CMD_SET_ADAPTIVE_EQ_GAIN, [](VeCtrlRecord &r) { r.aeqGain = 1.0f; }), VE_OK);
    RunVe(h, longPink);
    const VeWork *w = Work(h);
    // The band levels of pink noise, measured independently: equal energy per octave, so the level
    // of each band relative to the mean is near 0 and the gain goes to the rounded, limited target.
    for (int b = 0; b < 9; ++b) {
        // With the adaptive gain at 1 the expected value is the target rounded and limited to 6
        // dB. The tolerance of 1 allows a band to rest one whole-dB step away.
        const float want = std::fmin(6.0f, std::fmax(-6.0f, std::round(w->aeqParams.target[b])));
        std::printf("AEQ band %d: adaptive gain %+.0f dB, target %+.2f\n", b, w->aeq.adaptive[b], w->aeqParams.target[b]);
        EXPECT_NEAR(w->aeq.adaptive[b], want, 1.0) << b;
    }
    VE_Delete(h);

    // AEQ gain 0: the adaptive gains stay 0, and the filters carry the direct curve alone.
    h = Create(1);
    Switches(h, 0, 1, 0, 0);
    ASSERT_EQ(Command(h, VE_CMD_SET_ADAPTIVE_EQ_GAIN, [](VeCtrlRecord &r) { r.aeqGain = 0.0f; }), VE_OK);
    float curve[9] = {0, -1, -1, 0, 0, -2, -2, 0, 0};
    ASSERT_EQ(Command(h, VE_CMD_SET_DIRECT_EQ_CURVE, [&](VeCtrlRecord &r) { r.array = curve; }), VE_OK);
    const Pcm speech = Signal("ans_speech_48000.raw");
    const Pcm out = RunVe(h, speech);
    for (int b = 0; b < 9; ++b) {
        EXPECT_EQ(Work(h)->aeq.adaptive[b], 0.0f);
        EXPECT_EQ(Work(h)->aeq.direct[b], curve[b]);
    }
    // The same curve through the sections directly.
    VeSection secs[9];
    // One filter memory per band, zeroed once and then carried across frames. Clearing it at each
    // frame would restart the filters and break the match with the library.
    VeMem mem[9] = {};
    for (int b = 0; b < 9; ++b) {
        secs[b] = VePeaking(Work(h)->aeqParams.k[b], curve[b], 1.4142135f);
    }
    size_t diff = 0;
    std::vector<float> x(kFrame);
    for (size_t f = 0; (f + 1) * kFrame <= speech.size(); ++f) {
        for (size_t i = 0; i < kFrame; ++i) {
            x[i] = speech[f * kFrame + i] / 32768.0f;
        }
        for (int b = 0; b < 9; ++b) {
            // Flat bands are skipped, not run with a gain of 0 dB, because float rounding in such
            // a section could change the last bit and this comparison is exact.
            if (curve[b] != 0.0f) {
                VeSectionRun(&secs[b], &mem[b], x.data(), kFrame);
            }
        }
        for (size_t i = 0; i < kFrame; ++i) {
            // The conversion cuts towards zero, so 100.9 becomes 100 and -100.9 becomes -100.
            // Rounding here would differ from the library's output by one on many samples.
            const float t = std::trunc(x[i] * 32768.0f);
            const int16_t want = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, t)));
            diff += want != out[f * kFrame + i];
        }
    }
    EXPECT_EQ(diff, 0u);
    VE_Delete(h);
}

// ---- virtual bass ----

TEST(VeVirtualBass, SilenceBoostDecayAndHarmonicsOnASmallSpeaker)
{
    void *h = Create(1);
    Switches(h, 0, 0, 1, 0);
    const Pcm silence(100 * kFrame, 0);
    const Pcm out = RunVe(h, silence);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), silence.begin()));
    VE_Delete(h);

    // Boost 0 on an active signal: the smoothed boost decays by 0.8 per frame.
    const Pcm sine = Signal("ans_sine60_48000.raw");
    h = Create(1);
    Switches(h, 0, 0, 1, 0);
    // A hundred frames of the tone bring the smoothed boost up to the set boost of 2 before it is
    // switched to 0.
    RunVe(h, Pcm(sine.begin(), sine.begin() + 100 * kFrame));
    const float start = Work(h)->vbBoostSmoothed;
    EXPECT_NEAR(start, 2.0f, 0.01f);
    ASSERT_EQ(Command(h, VE_CMD_SET_VB_BOOST, [](VeCtrlRecord &r) { r.vbBoost = 0.0f; }), VE_OK);
    float prev = start;
    // Each frame is compared with the one before it, so the sequence runs 2, 1.6, 1.28 and so on,
    // and a small error does not build up over the ten frames.
    RunVe(h, Pcm(sine.begin(), sine.begin() + 10 * kFrame), [&](size_t) {
        EXPECT_NEAR(Work(h)->vbBoostSmoothed, 0.8f * prev, 1e-6f);
        prev = Work(h)->vbBoostSmoothed;
    });
    VE_Delete(h);

    // A 60 Hz tone into a small speaker (a 270 Hz fourth-order high-pass): the bass adds energy
    // at its harmonics; with the speaker high-pass on, the fundamental leaves the output.
    const auto speaker = [](const Pcm &x) {
        VeFilter hp = {};
        hp.count = 2;
        hp.sec[0] = VeSection{{0.954869509f, -1.90973914f, 0.954869568f, 1.0f, -1.93556297f, 0.936772525f}};
        hp.sec[1] = VeSection{{1.0f, -2.0f, 1.0f, 1.0f, -1.97208381f, 0.973316133f}};
        VeMem mem[3] = {};
        std::vector<float> f(x.begin(), x.end());
        // The samples are filtered at their integer scale, which is fine because the filter is
        // linear. The whole signal goes through in one call, so the zeroed memory needs no
        // carrying over.
        VeFilterRun(&hp, mem, f.data(), static_cast<int>(f.size()));
        Pcm y(f.size());
        for (size_t i = 0; i < f.size(); ++i) {
            y[i] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, f[i])));
        }
        return y;
    };
    // The first second is left out of the measurements so that the start-up of the filters and of
    // the boost does not count.
    const size_t skip = 48000;
    // Power at a single frequency in dB; the 1e-9 keeps the logarithm finite when nothing is
    // there.
    const auto level = [&](const Pcm &y, double hz) {
        return 10.0 * std::log10(audio_metrics::Goertzel(&y[skip], y.size() - skip, hz, 48000) + 1e-9);
    };
    // The reference: the same tone through the same speaker without the library, so any harmonics
    // that the speaker simulation itself adds are part of the baseline.
    const Pcm dry = speaker(sine);
    for (bool spkHp : {false, true}) {
        SCOPED_TRACE(spkHp);
        h = Create(1);
        Switches(h, 0, 0, 1, 0);
        if (spkHp) {
            // The same two high-pass sections as the simulated speaker, now inside the library and
            // preceded by the section count.
            float sec[13] = {2.0f, 0.954869509f, -1.90973914f, 0.954869568f, 1.0f, -1.93556297f, 0.936772525f,
                             1.0f, -2.0f, 1.0f, 1.0f, -1.97208381f, 0.973316133f};
            ASSERT_EQ(Command(h, VE_CMD_SET_VB_SPK_HP_FILTER, [&](VeCtrlRecord &r) { r.array = sec; }), VE_OK);
        }
        const Pcm ve = RunVe(h, sine);
        const Pcm wet = speaker(ve);
        std::printf("60 Hz into the small speaker%s: 120 Hz %.1f -> %.1f dB, 180 Hz %.1f -> %.1f dB; 60 Hz out of "
                    "the library %.1f dB (in %.1f)\n",
                    spkHp ? ", speaker high-pass on" : "", level(dry, 120), level(wet, 120), level(dry, 180),
                    level(wet, 180), level(ve, 60), level(sine, 60));
        EXPECT_GT(level(wet, 120), level(dry, 120) + 20.0);
        EXPECT_GT(level(wet, 180), level(dry, 180) + 20.0);
        // The 60 Hz check looks at the library's output before the speaker simulation, since the
        // simulated speaker would remove the tone in either case.
        if (spkHp) {
            EXPECT_LT(level(ve, 60), level(sine, 60) - 20.0);
        }
        VE_Delete(h);
    }
}

// ---- dynamic range control ----

TEST(VeDrc, EdgeCasesAsRows)
{
    // Maximum level 0 or 1: no make-up, the mean gain never rises above 1.
    const Pcm speech = Signal("ans_speech_48000.raw");
    for (float m : {0.0f, 1.0f}) {
        void *h = Create(1);
        Switches(h, 0, 0, 0, 1);
        ASSERT_EQ(Command(h, VE_CMD_SET_DRC_MAX_LEVEL, [&](VeCtrlRecord &r) { r.drcMaxLevel = m; }), VE_OK);
        float most = 0;
        // Quiet speech at a tenth of its level is the input that would call for make-up, so a gain
        // that stays at 1 shows the limit at work. The maximum is taken over the frames, so a
        // brief rise is caught too.
        RunVe(h, Scaled(speech, 0.1), [&](size_t) {
            VeCtrlRecord r = {};
            // A failed assertion returns from the callback alone; the run over the remaining
            // frames goes on.
            ASSERT_EQ(VE_Control(h, VE_CMD_GET_DRC_AVG_GAIN, &r), VE_OK);
            most = std::max(most, r.drcAvgGain);
        });
        EXPECT_LE(most, 1.0f + 1e-6f) << m;
        VE_Delete(h);
    }
    // A steady tone at the target level: L goes to the target and the make-up to 3 + 0.22 F dB.
    {
        void *h = Create(1);
        Switches(h, 0, 0, 0, 1);
        // A peak of -9 dBFS is about 11627 in sample units. The RMS of such a sine is 3 dB lower,
        // so a level near -9 means that the programme level follows peaks.
        const double peak = std::pow(10.0, -9.0 / 20.0) * 32768.0;
        const Pcm tone = audio_metrics::Tone(1000.0, 48000, 30 * 48000, peak);
        RunVe(h, tone);
        const VeWork *w = Work(h);
        // Worked out here from the parameters and the level state. On target it is 3 + (-9) - (-9)
        // + 0.22 x 6 = 4.32 dB.
        const double makeUp = 3.0 + w->drcParams.target - w->drc.level + 0.22 * w->drcParams.fluctuation;
        std::printf("DRC on a steady tone at -9 dBFS: level %.2f dB, make-up %.2f dB\n", w->drc.level, makeUp);
        EXPECT_NEAR(w->drc.level, -9.0, 0.2);
        EXPECT_NEAR(makeUp, 3.0 + 0.22 * 6.0, 0.2);
        VE_Delete(h);
    }
    // A full-scale square comes out within 0.999.
    {
        void *h = Create(1);
        Switches(h, 0, 0, 0, 1);
        const Pcm sq = Signal("ans_square_48000.raw");
        const Pcm out = RunVe(h, sq);
        int most = 0;
        for (int16_t s : out) {
            most = std::max(most, std::abs(static_cast<int>(s)));
        }
        EXPECT_LE(most, static_cast<int>(0.999 * 32768.0));
        VE_Delete(h);
    }
    // Silence: the gate withdraws the make-up, the mean gain goes to 1.
    {
        void *h = Create(1);
        Switches(h, 0, 0, 0, 1);
        // Speech goes first so that there is make-up to withdraw; silence alone would not show the
        // gate letting go of an earlier gain.
        RunVe(h, Scaled(speech, 0.3));
        RunVe(h, Pcm(1000 * kFrame, 0));
        VeCtrlRecord r = {};
        ASSERT_EQ(VE_Control(h, VE_CMD_GET_DRC_AVG_GAIN, &r), VE_OK);
        EXPECT_NEAR(r.drcAvgGain, 1.0f, 0.01f);
        VE_Delete(h);
    }
}

TEST(VeDrc, CompressesSpeechLevelsAndSharesOneCurve)
{
    const Pcm speech = Signal("ans_speech_48000.raw");
    const double active = 10.0 * std::log10(audio_metrics::Energy(speech.data(), speech.size()) / speech.size() /
                                            (32768.0 * 32768.0));
    double outDb[2];
    const double levels[2] = {-35.0, -10.0};
    for (int i = 0; i < 2; ++i) {
        void *h = Create(1);
        Switches(h, 0, 0, 0, 1);
        ASSERT_EQ(Command(h, VE_CMD_SET_DRC_MAX_LEVEL, [](VeCtrlRecord &r) { r.drcMaxLevel = 20.0f; }), VE_OK);
        // Brings the whole-file RMS to the wanted level: speech measured at -20 dBFS gets
        // 10^(-15/20), about 0.18, to reach -35. In the loud case, peaks that pass full scale are
        // clipped by Scaled.
        const Pcm in = Scaled(speech, std::pow(10.0, (levels[i] - active) / 20.0));
        const Pcm out = RunVe(h, in);
        const size_t half = out.size() / 2; // the second half: settled
        outDb[i] = DbRms(&out[half], out.size() - half);
        const VeWork *w = Work(h);
        // The printed make-up is limited to 0 to 26 dB. A programme level of -29 gives 3 - 9 + 29
        // + 1.32 = 24.32 dB, while a level of 0 gives a negative sum and so 0 dB.
        std::printf("DRC on speech at %.0f dBFS: output %.1f dBFS over its second half (programme level %.1f dB, "
                    "make-up %.1f dB)\n",
                    levels[i], outDb[i], w->drc.level,
                    std::fmax(0.0, std::fmin(26.0, 3.0 + w->drcParams.target - w->drc.level + 0.22 * 6)));
        VE_Delete(h);
    }
    // 25 dB apart at the input. The make-up only raises (never below 0 dB) towards peaks near the
    // target and the compressor takes 3:1 above the programme level less the fluctuation, so the
    // loud case keeps a few dB more (first measured: -23.4 and -18.4 dBFS).
    EXPECT_LE(std::fabs(outDb[0] - outDb[1]), 6.0);
    // The closeness of the two outputs could also come from moving just one of them, so each is
    // checked on its own: the quiet one must end above -25 dBFS and the loud one below -15.
    EXPECT_GT(outDb[0], levels[0] + 10.0) << "the quiet speech is raised";
    EXPECT_LT(outDb[1], levels[1] - 5.0) << "the loud speech is compressed";

    // Stereo with one loud channel: the quiet channel gets the loud one's gain curve.
    void *h = Create(2);
    Switches(h, 0, 0, 0, 1);
    const Pcm loud = Scaled(speech, 0.5);
    const Pcm quiet = Scaled(speech, 0.05);
    // The channels carry the same speech 20 dB apart, so separate gain curves would lift the quiet
    // one far more and show at once.
    const auto [ol, oq] = RunStereo(h, loud, quiet);
    size_t checked = 0;
    for (size_t i = 48000; i < ol.size(); ++i) {
        // Large loud samples give a precise gain ratio, and outputs of 32000 or more are left out
        // because the final clip may have altered them, which hides the gain that was applied.
        if (std::abs(loud[i]) > 3000 && std::abs(ol[i]) < 32000) {
            const double g = static_cast<double>(ol[i]) / loud[i];
            // A loud sample going from 4000 to 6000 gives a gain of 1.5, so a quiet 400 must come
            // out near 600. The margin there is 2 + 0.6, which covers the whole-number steps of
            // both channels.
            ASSERT_NEAR(oq[i], quiet[i] * g, 2.0 + std::fabs(quiet[i] * g) * 1e-3) << i;
            ++checked;
        }
    }
    // Makes sure the filter above let enough samples through; otherwise the loop could pass
    // without comparing anything.
    EXPECT_GT(checked, 10000u);
    VE_Delete(h);
}

} // namespace
