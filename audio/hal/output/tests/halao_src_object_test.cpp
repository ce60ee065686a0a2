// The converter object: creation and its refusals as rows, processing lengths and codes of the
// two-stage pairs, control and a caller-given state, and the two-stage tone with and without
// the coefficient row chosen from the position between samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "src_object.h"

namespace {

// Drives a sample rate converter through its handle: SRC_Create builds it from a parameter record,
// SRC_Process converts one block of 16-bit samples per call, SRC_Control reads or changes its
// state, and SRC_Delete ends it. The filter history sits in a state block that belongs to the
// object or to the caller, so a continuous signal has to pass through one handle in order. Quality
// is measured by fitting a sine to the output. These constants are indexes into the rate list, not
// rates in hertz.
enum : uint32_t { k8k = 0, k16k = 1, k22k = 2, k32k = 3, k44k = 4, k48k = 5, k96k = 6 };

// Fills in stateSize for memory mode 1 and leaves it 0 otherwise, so a mode 0 test can see
// SRC_Create write the real size back into the record.
SrcParams Params(uint32_t in, uint32_t out, uint32_t mode = 0, void *buffer = nullptr,
                 uint32_t size = SRC_STATE_SIZE)
{
    SrcParams p{};
    p.stateSize = mode == 1 ? size : 0;
    p.stateBuffer = buffer;
    p.memMode = mode;
    p.inRateIdx = in;
    p.outRateIdx = out;
    return p;
}

// Aligned to 8 bytes with 8 to spare: bytes + 4 is then misaligned yet still has SRC_STATE_SIZE
// bytes behind it, so only the alignment check can refuse it.
struct alignas(8) StateBuffer {
    uint8_t bytes[SRC_STATE_SIZE + 8];
};

TEST(SrcObject, CreationChecksItsArgumentsInOrder)
{
    static StateBuffer buffer;
    // A copy of the real table with just its mark cleared, so the function pointers cannot be the
    // reason for the refusal.
    SrcFxns unmarked = g_SrcFxns;
    unmarked.mark = 0;
    // Each row spoils one thing and expects that thing's code. Ratios are whole-number quotients:
    // 44100 / 8000 is 5.5, counted as 5, which has no kernel.
    struct Row {
        const char *name;
        const SrcFxns *fxns;
        SrcParams params;
        bool nullParams;
        int32_t code;
    } rows[] = {
        {"null table", nullptr, Params(k48k, k16k), false, SRC_ERR_NULL},
        {"null parameters", &g_SrcFxns, Params(k48k, k16k), true, SRC_ERR_NULL},
        {"unmarked table", &unmarked, Params(k48k, k16k), false, SRC_ERR_NOT_OBJECT},
        {"plain operation table", &SRC_IalgFxns, Params(k48k, k16k), false, SRC_ERR_NOT_OBJECT},
        {"rate above 7", &g_SrcFxns, Params(8, k16k), false, SRC_ERR_RATE},
        {"equal rates", &g_SrcFxns, Params(k48k, k48k), false, SRC_ERR_SAME_RATE},
        {"ratio 5", &g_SrcFxns, Params(k8k, k44k), false, SRC_ERR_RATIO},
        {"unknown memory mode", &g_SrcFxns, Params(k48k, k16k, 2), false, SRC_ERR_MEM_MODE},
        {"mode 1 without buffer", &g_SrcFxns, Params(k48k, k16k, 1), false, SRC_ERR_NULL},
        {"mode 1 wrong size", &g_SrcFxns, Params(k48k, k16k, 1, buffer.bytes, SRC_STATE_SIZE - 4), false,
         SRC_ERR_STATE_SIZE},
        {"mode 1 unaligned", &g_SrcFxns, Params(k48k, k16k, 1, buffer.bytes + 4), false, SRC_ERR_ALIGN},
    };
    for (Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A value that no row expects, so a pass proves the code was written although no object
        // came back.
        int32_t error = 12345;
        EXPECT_EQ(SRC_Create(r.fxns, r.nullParams ? nullptr : &r.params, &error), nullptr);
        EXPECT_EQ(error, r.code);
    }
    SrcParams p = Params(k48k, k16k);
    // These parameters are valid, as the next creation shows; the missing error pointer alone
    // makes creation fail.
    EXPECT_EQ(SRC_Create(&g_SrcFxns, &p, nullptr), nullptr);

    // Memory mode 0: the object tells its state size; mode 1 runs in the caller's buffer.
    int32_t error = -1;
    SrcObject *own = SRC_Create(&g_SrcFxns, &p, &error);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(error, SRC_OK);
    EXPECT_EQ(p.stateSize, SRC_STATE_SIZE);
    EXPECT_EQ(SRC_STATE_SIZE, sizeof(SrcState));
    EXPECT_EQ(own->mark, SRC_OBJECT_MARK);
    EXPECT_EQ(own->fxns, &g_SrcFxns);
    SrcParams given = Params(k48k, k16k, 1, buffer.bytes);
    SrcObject *caller = SRC_Create(&g_SrcFxns, &given, &error);
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(static_cast<void *>(caller->original), static_cast<void *>(buffer.bytes));
    EXPECT_EQ(SRC_Delete(own), SRC_OK);
    EXPECT_EQ(SRC_Delete(caller), SRC_OK);  // the caller's state stays the caller's (ASan: no free)

    // Two records are asked for, the object first and its state second. Their order matters to
    // whoever supplies the memory, since the sizes differ.
    SrcMemRec records[2] = {};
    EXPECT_EQ(SRC_IalgAlloc(&p, nullptr, records), 2);
    EXPECT_EQ(records[0].size, sizeof(SrcObject));
    EXPECT_EQ(records[1].size, sizeof(SrcState));
    EXPECT_EQ(records[1].alignment, 8u);
    EXPECT_EQ(records[1].space, 17u);
    EXPECT_EQ(records[1].attrs, 1u);
    EXPECT_EQ(SRC_IalgNumAlloc(), 2);
}

TEST(SrcObject, ProcessingLengthsAndCodes)
{
    // The 44.1 and 22.05 kHz pairs with 48 kHz take blocks that map to whole outputs: 441 samples
    // at 44.1 kHz become 480 at 48 kHz. 44.1 to 96 kHz is not such a pair; its quotient 2.18
    // counts as 2, so 384 samples become 768.
    struct Row {
        uint32_t in, out;
        int32_t inLen;
        int32_t code;
        int32_t outLen;
    } rows[] = {
        {k44k, k48k, 440, SRC_ERR_LENGTH, 0}, {k44k, k48k, 441, SRC_OK, 480}, {k22k, k48k, 441, SRC_OK, 960},
        {k48k, k44k, 480, SRC_OK, 441},       {k48k, k22k, 960, SRC_OK, 441}, {k48k, k22k, 961, SRC_ERR_LENGTH, 0},
        {k48k, k8k, 384, SRC_OK, 64},         {k48k, k8k, 385, SRC_ERR_LENGTH, 0},
        {k16k, k48k, 128, SRC_OK, 384},       {k32k, k48k, 256, SRC_OK, 384}, {k48k, k32k, 384, SRC_OK, 256},
        {k48k, k32k, 383, SRC_ERR_LENGTH, 0}, {k44k, k96k, 384, SRC_OK, 768}, {k48k, k16k, 0, SRC_ERR_LENGTH, 0},
    };
    std::vector<int16_t> in(1000, 300);
    std::vector<int16_t> out(4000);
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.in << " -> " << r.out << " x " << r.inLen);
        // A new converter per row keeps the history and any refusal of one row out of the next.
        SrcParams p = Params(r.in, r.out);
        int32_t error = 0;
        SrcObject *h = SRC_Create(&g_SrcFxns, &p, &error);
        ASSERT_NE(h, nullptr) << std::hex << error;
        // Preset to 99 so that the 0 expected after a refused length must have been written by the
        // call.
        int32_t outLen = 99;
        EXPECT_EQ(SRC_Process(h, in.data(), r.inLen, r.in, out.data(), &outLen, r.out), r.code);
        EXPECT_EQ(outLen, r.outLen);
        EXPECT_EQ(SRC_Delete(h), SRC_OK);
    }

    // New rate indexes in a call: the converter is set up again and converts with them at once.
    SrcParams p = Params(k48k, k16k);
    int32_t error = 0;
    SrcObject *h = SRC_Create(&g_SrcFxns, &p, &error);
    ASSERT_NE(h, nullptr);
    int32_t outLen = 0;
    // The object was created for 48 to 16 kHz; asking for 8 kHz divides by 6, so 384 samples give
    // 64, and the object keeps the new index.
    EXPECT_EQ(SRC_Process(h, in.data(), 384, k48k, out.data(), &outLen, k8k), SRC_OK);
    EXPECT_EQ(outLen, 64);
    EXPECT_EQ(h->outRateIdx, k8k);
    EXPECT_EQ(SRC_Process(h, in.data(), 384, k8k, out.data(), &outLen, k44k), SRC_ERR_RATIO);
    EXPECT_EQ(SRC_Process(h, in.data(), 384, k48k, out.data(), &outLen, 9), SRC_ERR_RATE);
    EXPECT_EQ(SRC_Process(h, nullptr, 384, k48k, out.data(), &outLen, k8k), SRC_ERR_NULL);
    // The copy holds the same state pointers as h. Deleting it has to be refused before anything
    // is released, or deleting h afterwards would release the same memory twice.
    SrcObject fake = *h;
    fake.mark = 0;
    EXPECT_EQ(SRC_Process(&fake, in.data(), 384, k48k, out.data(), &outLen, k8k), SRC_ERR_NOT_OBJECT);
    EXPECT_EQ(SRC_Control(&fake, 0, &outLen), SRC_ERR_NOT_OBJECT);
    EXPECT_EQ(SRC_Delete(&fake), SRC_ERR_NOT_OBJECT);
    EXPECT_EQ(SRC_Delete(nullptr), SRC_ERR_NULL);
    EXPECT_EQ(SRC_Delete(h), SRC_OK);
}

TEST(SrcObject, ControlAnswersAndTakesAMovedState)
{
    SrcParams p = Params(k48k, k16k);
    int32_t error = 0;
    SrcObject *h = SRC_Create(&g_SrcFxns, &p, &error);
    ASSERT_NE(h, nullptr);
    // Command 0 reports the memory mode and rates, command 1 the state's size and address; 4 is no
    // command, and a null argument is refused.
    SrcControlRates rates{};
    EXPECT_EQ(SRC_Control(h, 0, &rates), SRC_OK);
    EXPECT_EQ(rates.memMode, 0u);
    EXPECT_EQ(rates.inRateIdx, k48k);
    EXPECT_EQ(rates.outRateIdx, k16k);
    SrcControlState st{};
    EXPECT_EQ(SRC_Control(h, 1, &st), SRC_OK);
    EXPECT_EQ(st.stateSize, SRC_STATE_SIZE);
    EXPECT_EQ(st.state, h->active);
    EXPECT_EQ(SRC_Control(h, 4, &st), SRC_ERR_COMMAND);
    EXPECT_EQ(SRC_Control(h, 1, nullptr), SRC_ERR_NULL);

    // A tone through the object's own state, and the same tone through a replacement state.
    std::vector<int16_t> tone(384);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 1000.0 * i / 48000));
    }
    std::vector<int16_t> a(128);
    std::vector<int16_t> b(128);
    int32_t n = 0;
    ASSERT_EQ(SRC_Process(h, tone.data(), 384, k48k, a.data(), &n, k16k), SRC_OK);
    static StateBuffer other;
    SrcControlState give{SRC_STATE_SIZE, other.bytes};
    // Command 2 only parks the new state in replacement. The next SRC_Process call takes it up,
    // after which active is the original state again and replacement is null.
    ASSERT_EQ(SRC_Control(h, 2, &give), SRC_OK);
    EXPECT_EQ(static_cast<void *>(h->replacement), static_cast<void *>(other.bytes));
    ASSERT_EQ(SRC_Process(h, tone.data(), 384, k48k, b.data(), &n, k16k), SRC_OK);
    EXPECT_EQ(a, b);  // both began from a cleared history
    EXPECT_EQ(h->active, h->original);
    EXPECT_EQ(h->replacement, nullptr);
    give.state = other.bytes + 4;
    EXPECT_EQ(SRC_Control(h, 2, &give), SRC_ERR_ALIGN);
    // Aligned again but one byte too large: the size must match exactly, so a bigger buffer is
    // refused as well.
    give = {SRC_STATE_SIZE + 1, other.bytes};
    EXPECT_EQ(SRC_Control(h, 2, &give), SRC_ERR_STATE_SIZE);
    // Command 3 clears the history: the first block comes out as from a new converter.
    ASSERT_EQ(SRC_Control(h, 3, &st), SRC_OK);
    ASSERT_EQ(SRC_Process(h, tone.data(), 384, k48k, b.data(), &n, k16k), SRC_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(SRC_Delete(h), SRC_OK);
}

// thdnDb is the RMS of what the fitted sine leaves over, relative to the sine's own RMS, in
// decibels; lower is better.
struct ToneFit {
    double amplitude;
    double thdnDb;
};

// 44.1 -> 48 kHz, a 1 kHz tone in 441-sample blocks; the fit at exactly 1 kHz over whole cycles.
ToneFit TwoStageTone()
{
    SrcParams p = Params(k44k, k48k);
    int32_t error = 0;
    SrcObject *h = SRC_Create(&g_SrcFxns, &p, &error);
    EXPECT_NE(h, nullptr);
    std::vector<int16_t> y;
    std::vector<int16_t> block(441);
    std::vector<int16_t> out(480);
    for (int b = 0; b < 40; ++b) {
        for (size_t i = 0; i < 441; ++i) {
            // The sample number runs on across blocks, so the tone has no phase jump at block
            // borders that would count as distortion.
            block[i] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * 1000.0 * (b * 441 + i) / 44100)));
        }
        int32_t n = 0;
        EXPECT_EQ(SRC_Process(h, block.data(), 441, k44k, out.data(), &n, k48k), SRC_OK);
        EXPECT_EQ(n, 480);
        y.insert(y.end(), out.begin(), out.begin() + n);
    }
    SRC_Delete(h);
    const size_t len = 9600;  // 200 ms, 200 cycles
    // 40 blocks give 19200 samples; fitting the last 9600 leaves out the filter's start.
    const size_t from = y.size() - len;
    double a = 0;
    double c = 0;
    for (size_t i = 0; i < len; ++i) {
        a += y[from + i] * std::cos(2 * M_PI * 1000.0 * i / 48000);
        c += y[from + i] * std::sin(2 * M_PI * 1000.0 * i / 48000);
    }
    // Over whole cycles the squares of sine and cosine each sum to len / 2, so 2 / len turns the
    // sums into amplitudes. Using both makes the fit independent of the filter's delay.
    a *= 2.0 / len;
    c *= 2.0 / len;
    double res = 0;
    for (size_t i = 0; i < len; ++i) {
        const double t = 2 * M_PI * 1000.0 * i / 48000;
        const double e = y[from + i] - a * std::cos(t) - c * std::sin(t);
        res += e * e;
    }
    const double amplitude = std::hypot(a, c);
    // A sine's RMS is its amplitude over the square root of 2. A leftover RMS of 10 beside an
    // amplitude of 10000 gives about -57 dB.
    return {amplitude, 20 * std::log10(std::sqrt(res / len) * std::sqrt(2.0) / amplitude)};
}

TEST(SrcObject, TwoStageToneKeepsItsFrequencyAndTheRowFollowsThePosition)
{
    const ToneFit chosen = TwoStageTone();
    // The switch takes no handle, so it outlives the converters made under it and must be turned
    // off again, or later conversions in this process would keep the first row.
    SrcSetFirstRowOnlyForTest(true);
    const ToneFit firstRow = TwoStageTone();
    SrcSetFirstRowOnlyForTest(false);
    printf("44.1 -> 48 kHz, 1 kHz: THD+N %.1f dB with the row from the position, %.1f dB with the first row only\n",
           chosen.thdnDb, firstRow.thdnDb);
    RecordProperty("thdn_row_by_position_db", std::to_string(chosen.thdnDb));
    RecordProperty("thdn_first_row_db", std::to_string(firstRow.thdnDb));
    // The tone lands at exactly 1 kHz at 48 kHz: nearly all of it in the fit.
    EXPECT_NEAR(chosen.amplitude, 10000.0, 10000.0 * 0.02);
    EXPECT_LT(chosen.thdnDb, -50.0);
    // 10 dB means that, relative to the tone, the leftover is at least about 3.2 times smaller
    // when the row follows the position.
    EXPECT_LT(chosen.thdnDb, firstRow.thdnDb - 10.0);
}

TEST(SrcObject, ArithmeticHelpersAndBanner)
{
    // Four byte pairs are multiplied into four separate 16-bit lanes: 1*5, 2*6, 3*7 and 4*8. The
    // largest product, 255 * 255 = 0xFE01, still fits its lane, so nothing carries over.
    EXPECT_EQ(mpyu4_src(0x01020304u, 0x05060708u), (uint64_t{5} << 48) | (uint64_t{12} << 32) | (21u << 16) | 32u);
    EXPECT_EQ(mpyu4_src(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFE01FE01FE01FE01ull);
    // Just the low 16 bits of the first operand count, taken as signed: the 0x7FFF above them is
    // ignored here and the result is 16384. In the next check 0xFFFF is -1, and (-32768 + 16384)
    // >> 15 gives -1.
    EXPECT_EQ(mpylir_src(0x7FFF0000 | 16384, 32768), (int32_t)((int64_t{32768} * 16384 + 0x4000) >> 15));
    EXPECT_EQ(mpylir_src(0xFFFF, 1 << 15), (-32768 + 0x4000) >> 15);
    EXPECT_STREQ(SRC_GetVersion(), "iVoxel V1.0.0\r\n");
}

}  // namespace
