// The concealment library's interface: the check orders of the size query and of creation as
// tables, the sizes, manual and automatic memory (leaks are the sanitizer's to find), handles
// that are not instances, the apply checks, control and the banner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "aplc_api.h"

namespace {

// Exercises the concealment library through its public calls only, comparing returned codes, sizes
// and samples with fixed expectations. The size query and creation are driven by tables whose rows
// often break several rules at once, so the code that comes back shows which check ran first. The
// remaining tests create instances, feed them good, lost or invalid frames and delete them again.
// Params supplies a valid mono baseline that the tests then alter field by field.
struct SizeRow {
    uint32_t type;
    uint16_t frame;
    uint16_t sub;
    uint32_t rate;
    int32_t code;
    uint16_t work;
    uint32_t imdct;
};

TEST(AplcApi, SizeQueryChecksInOrder)
{
    // For type 0 the expected work size follows the rate and not the frame length: frames of 1 and
    // 480 samples at 48 kHz both need 16904 bytes. That total fits the sums written out for the
    // lower rates, since 968 + 2 * (720 + 7200 + 48) = 16904, with each term six times its 8 kHz
    // value. Only type 2 reports a nonzero transform size.
    const SizeRow rows[] = {
        {0, 0, 1, 48000, APLC_ERR_FRAME, 0, 0},          // frame 0 before everything else
        {0, 0, 2, 44100, APLC_ERR_FRAME, 0, 0},
        {0, 480, 2, 48000, APLC_ERR_SUBFRAMES, 0, 0},
        {6, 480, 2, 48000, APLC_ERR_SUBFRAMES, 0, 0},
        {6, 480, 1, 48000, APLC_ERR_TYPE, 0, 0},
        {1, 320, 1, 8000, APLC_ERR_RATE, 0, 0},
        {2, 500, 1, 44100, APLC_ERR_FRAME, 0, 0},         // type 2: frame before rate
        {2, 480, 1, 44100, APLC_ERR_RATE, 0, 0},
        {2, 480, 1, 32000, APLC_OK, 14216, 18432},        // passes here, refused by create
        {2, 512, 1, 48000, APLC_OK, 14696, 18432},
        {3, 960, 1, 32000, APLC_ERR_RATE, 0, 0},
        {4, 320, 1, 48000, APLC_ERR_RATE, 0, 0},
        {4, 400, 1, 16000, APLC_ERR_FRAME, 0, 0},
        {5, 512, 1, 8000, APLC_ERR_RATE, 0, 0},
        {5, 500, 1, 16000, APLC_ERR_FRAME, 0, 0},
        {1, 320, 1, 16000, APLC_ERR_TYPE, 0, 0},          // checks pass; the type is not built
        {3, 960, 1, 48000, APLC_ERR_TYPE, 0, 0},
        {0, 80, 1, 44100, APLC_ERR_RATE, 0, 0},
        {0, 241, 1, 8000, APLC_ERR_FRAME, 0, 0},          // above 30 ms
        {0, 240, 1, 8000, APLC_OK, 968 + 2 * (120 + 1200 + 8), 0},
        {0, 160, 1, 16000, APLC_OK, 968 + 2 * (240 + 2400 + 16), 0},
        {0, 320, 1, 32000, APLC_OK, 968 + 2 * (480 + 4800 + 32), 0},
        {0, 480, 1, 48000, APLC_OK, 16904, 0},
        {0, 1, 1, 48000, APLC_OK, 16904, 0},
    };
    for (const SizeRow &row : rows) {
        // Both outputs start with a value no row expects, so a successful query that failed to
        // write one of them would be noticed.
        uint16_t work = 0xEEEE;
        uint32_t imdct = 0xEEEE;
        EXPECT_EQ(APLC_GetWorkingMemSize(row.type, row.frame, row.sub, row.rate, &work, &imdct), row.code)
            << row.type << " " << row.frame << " " << row.sub << " " << row.rate;
        if (row.code == APLC_OK) {
            EXPECT_EQ(work, row.work) << row.type << " " << row.rate;
            EXPECT_EQ(imdct, row.imdct);
        }
    }
    uint16_t work;
    uint32_t imdct;
    // Frame 0 would give the frame error by itself; getting the null error instead shows that the
    // output pointers are checked first.
    EXPECT_EQ(APLC_GetWorkingMemSize(0, 0, 1, 48000, nullptr, &imdct), APLC_ERR_NULL);
    EXPECT_EQ(APLC_GetWorkingMemSize(0, 0, 1, 48000, &work, nullptr), APLC_ERR_NULL);
}

APLC_PARAMS Params(uint32_t type, uint32_t rate, uint16_t frame, uint32_t mode = APLC_MEM_AUTO)
{
    APLC_PARAMS p;
    // Zeroing leaves both memory pointers null and the manual sizes 0, so a test in manual mode
    // has to fill them in itself.
    std::memset(&p, 0, sizeof(p));
    p.size = sizeof(p);
    p.udwWorkingRate = rate;
    p.uwFrameLen = frame;
    p.uwSubFrames = 1;
    p.emCodecPT = type;
    p.emAllocMemMode = mode;
    return p;
}

TEST(AplcApi, CreateChecksInOrder)
{
    struct Row {
        const char *what;
        APLC_PARAMS p;
        int32_t code;
    };
    APLC_PARAMS twoSub = Params(0, 48000, 480);
    twoSub.uwSubFrames = 2;
    // Type 9, rate 1, frame 0 and two subframes are all invalid together; the subframe code must
    // win.
    APLC_PARAMS twoSubType9 = Params(9, 1, 0);
    twoSubType9.uwSubFrames = 2;
    // Everything but the memory is valid here, which leaves the null base pointer as the reason
    // for refusal.
    APLC_PARAMS manualNoMem = Params(0, 48000, 480, APLC_MEM_MANUAL);
    APLC_PARAMS badMode = Params(0, 48000, 480, 7);
    const Row rows[] = {
        {"two channels", twoSub, APLC_ERR_SUBFRAMES},
        {"two channels before type", twoSubType9, APLC_ERR_SUBFRAMES},
        {"type 6", Params(6, 48000, 480), APLC_ERR_TYPE},
        {"type 1 refused", Params(1, 16000, 320), APLC_ERR_TYPE},
        {"type 3 refused", Params(3, 48000, 960), APLC_ERR_TYPE},
        {"type 4 refused", Params(4, 16000, 320), APLC_ERR_TYPE},
        {"type 5 refused", Params(5, 48000, 512), APLC_ERR_TYPE},
        {"type 2 at 32 kHz", Params(2, 32000, 480), APLC_ERR_RATE},
        {"type 2 frame 500", Params(2, 48000, 500), APLC_ERR_FRAME},
        {"type 0 at 44.1 kHz", Params(0, 44100, 441), APLC_ERR_RATE},
        {"type 0 frame 0", Params(0, 8000, 0), APLC_ERR_FRAME},
        {"type 0 above 30 ms", Params(0, 16000, 481), APLC_ERR_FRAME},
        {"manual without memory", manualNoMem, APLC_ERR_NULL},
        {"allocation mode 7", badMode, APLC_ERR_ALLOCMODE},
    };
    for (const Row &row : rows) {
        // Reset for each row, so a code left by the previous row cannot satisfy the comparison.
        int32_t err = 0;
        EXPECT_EQ(APLC_Create(&row.p, &err), nullptr) << row.what;
        EXPECT_EQ(err, row.code) << row.what;
    }
    int32_t err = 0;
    EXPECT_EQ(APLC_Create(nullptr, &err), nullptr);
    EXPECT_EQ(err, APLC_ERR_NULL);
    // The parameters are valid, so the null result of the next call can only come from the missing
    // error word.
    APLC_PARAMS ok = Params(0, 8000, 80);
    EXPECT_EQ(APLC_Create(&ok, nullptr), nullptr);
}

TEST(AplcApi, ManualAndAutomaticMemory)
{
    for (uint32_t type : {APLC_TYPE_COMMON, APLC_TYPE_AACLD}) {
        const uint16_t frame = type == APLC_TYPE_AACLD ? 480 : 480;
        uint16_t work = 0;
        uint32_t imdct = 0;
        ASSERT_EQ(APLC_GetWorkingMemSize(type, frame, 1, 48000, &work, &imdct), APLC_OK);
        // One byte more than the library is told about: the byte at index work acts as a guard,
        // and the 0xAB fill makes the zeroing at creation visible.
        std::vector<unsigned char> mem(work + 1u, 0xAB);
        std::vector<unsigned char> tmem(imdct + 1u, 0xCD);
        APLC_PARAMS p = Params(type, 48000, frame, APLC_MEM_MANUAL);
        p.pMemBase = mem.data();
        // For the common type the query reports a transform size of 0, so no second block is
        // handed over.
        p.pIMDCTMemBase = type == APLC_TYPE_AACLD ? tmem.data() : nullptr;
        p.sdwIMDCTMemBaseLen = static_cast<int32_t>(imdct);
        int32_t err = 0;
        // One byte off either way, on either memory.
        for (int delta : {-1, 1}) {
            // The size must match exactly; a block declared one byte too large is refused just
            // like one too small.
            p.uwAllocalMemSizeByManual = static_cast<uint16_t>(work + delta);
            EXPECT_EQ(APLC_Create(&p, &err), nullptr);
            EXPECT_EQ(err, APLC_ERR_MEMSIZE) << type << " " << delta;
        }
        p.uwAllocalMemSizeByManual = work;
        if (type == APLC_TYPE_AACLD) {
            // The work size is correct again by now, so this refusal is due to the transform
            // memory alone. Both fields are restored afterwards because the same record is used
            // for the successful creation below.
            p.sdwIMDCTMemBaseLen = static_cast<int32_t>(imdct) - 1;
            EXPECT_EQ(APLC_Create(&p, &err), nullptr);
            EXPECT_EQ(err, APLC_ERR_MEMSIZE);
            p.sdwIMDCTMemBaseLen = static_cast<int32_t>(imdct);
            p.pIMDCTMemBase = nullptr;
            EXPECT_EQ(APLC_Create(&p, &err), nullptr);
            EXPECT_EQ(err, APLC_ERR_NULL);
            p.pIMDCTMemBase = tmem.data();
        }
        void *h = APLC_Create(&p, &err);
        ASSERT_NE(h, nullptr) << type;
        EXPECT_EQ(err, APLC_OK);
        EXPECT_EQ(mem[0], 0) << "the caller's memory is zero-filled";
        EXPECT_EQ(mem[work], 0xAB) << "and nothing past it is touched";
        // The AAC-LD type takes two frames of input per call, 960 samples here, and still returns
        // one frame of 480.
        std::vector<int16_t> in(type == APLC_TYPE_AACLD ? 2 * frame : frame, 1000);
        std::vector<int16_t> out(frame);
        uint16_t outLen = 0;
        EXPECT_EQ(APLC_Apply(h, APLC_FRAME_GOOD, in.data(), static_cast<uint16_t>(in.size()), out.data(), &outLen), 0);
        EXPECT_EQ(outLen, frame);
        EXPECT_EQ(APLC_Delete(h), APLC_OK);  // the caller's memory stays the caller's (freed by the vector)
        // Automatic: the library's own memory, freed by delete.
        APLC_PARAMS a = Params(type, 48000, frame);
        void *ha = APLC_Create(&a, &err);
        ASSERT_NE(ha, nullptr);
        // The very first call on a fresh instance may be a loss: with no history and no input it
        // still has to succeed.
        EXPECT_EQ(APLC_Apply(ha, APLC_FRAME_LOST, nullptr, 0, out.data(), &outLen), 0);
        EXPECT_EQ(APLC_Delete(ha), APLC_OK);
    }
}

TEST(AplcApi, HandlesThatAreNotInstancesAreRefused)
{
    int16_t out[480] = {};
    // An arbitrary marker that must survive all the refused Apply calls below. A live instance
    // behaves differently: its refused call with a wrong length sets the output length to 0.
    uint16_t outLen = 7;
    EXPECT_EQ(APLC_Apply(nullptr, 1, out, 480, out, &outLen), APLC_ERR_NULL);
    EXPECT_EQ(APLC_Delete(nullptr), APLC_ERR_NULL);
    // A zeroed block has no class; a foreign block of bytes has a class word but no magic.
    std::vector<unsigned char> zeros(8192, 0);
    EXPECT_EQ(APLC_Apply(zeros.data(), 1, out, 480, out, &outLen), APLC_ERR_NULL);
    std::vector<unsigned char> foreign(8192, 0x5A);
    EXPECT_EQ(APLC_Apply(foreign.data(), 0, nullptr, 0, out, &outLen), APLC_ERR_MAGIC);
    EXPECT_EQ(APLC_Delete(foreign.data()), APLC_ERR_MAGIC);
    APLC_INFO info;
    // The command and the output pointer are valid, so only the handle can cause the refusal.
    EXPECT_EQ(APLC_Control(foreign.data(), APLC_CTRL_GET_INFO, &info), APLC_ERR_MAGIC);
    EXPECT_EQ(outLen, 7) << "refused before the out length is touched";
}

TEST(AplcApi, ApplyChecksLeaveTheStateUntouched)
{
    APLC_PARAMS p = Params(0, 16000, 160);
    int32_t err = 0;
    // Twin instances with equal parameters: b sees only the regular calls, a also gets the refused
    // ones. Any state changed by a refused call would make their outputs drift apart.
    void *a = APLC_Create(&p, &err);
    void *b = APLC_Create(&p, &err);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<int16_t> in(160);
    std::vector<int16_t> outA(160);
    std::vector<int16_t> outB(160);
    uint16_t lenA = 0;
    uint16_t lenB = 0;
    for (int f = 0; f < 12; ++f) {
        for (int i = 0; i < 160; ++i) {
            // The phase runs on across frames through f * 160 + i, so the tone has no jumps at
            // frame borders.
            in[static_cast<size_t>(i)] = static_cast<int16_t>(8000 * std::sin(0.05 * (f * 160 + i)));
        }
        const int mode = f == 5 || f == 6 ? APLC_FRAME_LOST : APLC_FRAME_GOOD;
        // The refusals come before the lost frames 5 and 6, so damage to the stored history would
        // also show up in the concealed output.
        if (f == 3) {
            // Refused calls on one instance only: the two stay identical.
            EXPECT_EQ(APLC_Apply(a, 1, in.data(), 159, outA.data(), &lenA), APLC_ERR_FRAME);
            // The length was 160 after frame 2, so the 0 was written by the refused call.
            EXPECT_EQ(lenA, 0);
            EXPECT_EQ(APLC_Apply(a, 1, nullptr, 160, outA.data(), &lenA), APLC_ERR_NULL);
            EXPECT_EQ(APLC_Apply(a, 2, in.data(), 160, outA.data(), &lenA), APLC_ERR_MODE);
            EXPECT_EQ(APLC_Apply(a, 1, in.data(), 160, nullptr, &lenA), APLC_ERR_NULL);
            EXPECT_EQ(APLC_Apply(a, 1, in.data(), 160, outA.data(), nullptr), APLC_ERR_NULL);
        }
        // A lost frame ignores its input entirely.
        const int16_t *inA = mode == APLC_FRAME_LOST ? nullptr : in.data();
        // This length does not match the frame, and b receives the real samples for the same loss;
        // equal outputs show that neither matters.
        const uint16_t lenInA = mode == APLC_FRAME_LOST ? 12345 : 160;
        ASSERT_EQ(APLC_Apply(a, mode, inA, lenInA, outA.data(), &lenA), APLC_OK);
        ASSERT_EQ(APLC_Apply(b, mode, in.data(), 160, outB.data(), &lenB), APLC_OK);
        EXPECT_EQ(lenA, 160);
        // Compared after every frame, so a failure names the first frame where the twins differ.
        EXPECT_EQ(outA, outB) << f;
    }
    EXPECT_EQ(APLC_Delete(a), APLC_OK);
    EXPECT_EQ(APLC_Delete(b), APLC_OK);
}

TEST(AplcApi, ControlAndBanner)
{
    int32_t err = 0;
    APLC_PARAMS p0 = Params(0, 32000, 320);
    APLC_PARAMS p2 = Params(2, 48000, 480);
    void *h0 = APLC_Create(&p0, &err);
    void *h2 = APLC_Create(&p2, &err);
    ASSERT_NE(h0, nullptr);
    ASSERT_NE(h2, nullptr);
    APLC_INFO info{};
    ASSERT_EQ(APLC_Control(h0, APLC_CTRL_GET_INFO, &info), APLC_OK);
    EXPECT_EQ(info.type, 0u);
    EXPECT_EQ(info.rate, 32000u);
    EXPECT_EQ(info.frameLen, 320);
    EXPECT_EQ(info.channels, 1);
    // The type 2 instance was created with 480 and can be switched to 512 while alive; type 0
    // refuses the command whatever the value.
    uint16_t n = 512;
    EXPECT_EQ(APLC_Control(h0, APLC_CTRL_SET_FRAMELEN, &n), APLC_ERR_TYPE);
    EXPECT_EQ(APLC_Control(h2, APLC_CTRL_SET_FRAMELEN, &n), APLC_OK);
    ASSERT_EQ(APLC_Control(h2, APLC_CTRL_GET_INFO, &info), APLC_OK);
    EXPECT_EQ(info.frameLen, 512);
    std::vector<int16_t> in(1024, 0);
    std::vector<int16_t> out(512);
    uint16_t len = 0;
    // After the switch the input has to be two frames of the new length, 1024 samples, and the
    // output is 512.
    EXPECT_EQ(APLC_Apply(h2, 1, in.data(), 1024, out.data(), &len), APLC_OK);
    EXPECT_EQ(len, 512);
    EXPECT_EQ(APLC_Control(h0, 5, &info), APLC_ERR_CMD);
    EXPECT_EQ(APLC_Control(h0, APLC_CTRL_GET_INFO, nullptr), APLC_ERR_NULL);
    EXPECT_EQ(APLC_Delete(h0), APLC_OK);
    EXPECT_EQ(APLC_Delete(h2), APLC_OK);
    ASSERT_NE(APLC_GetVersion(), nullptr);
    // The comparison is exact and includes the trailing line feed.
    EXPECT_STREQ(APLC_GetVersion(), "iVoxel V100R001C10\n");
}

}  // namespace
