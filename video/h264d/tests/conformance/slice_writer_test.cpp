// Slices written by the test for what an encoder makes only by chance: I_PCM macroblocks next
// to Intra 16x16 ones with QP changes (the QP an I_PCM macroblock leaves for prediction and
// for the loop filter), a skip run to the end of a slice, mb_qp_delta beyond the standard's
// range, and a coefficient count beyond its block. libavcodec judges the valid ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avcodec_oracle.h"
#include "decoder_fixture.h"
#include "iqv264d.h"
#include "mb/h264d_cabac.h"
#include "test_callbacks.h"

using namespace h264d_test;

namespace {

constexpr int kMbW = 4, kMbH = 3;

struct WriterMb {
    bool pcm;
    int qpDelta;
};

// coeff_token of a block without coefficients for its nC.
void NoCoefficients(BitWriter &w, int nC)
{
    if (nC < 2) {
        w.Bits(1, 1);
    } else if (nC < 4) {
        w.Bits(3, 2);
    } else if (nC < 8) {
        w.Bits(15, 4);
    } else {
        w.Bits(3, 6);
    }
}

std::vector<uint8_t> Annex(const std::vector<uint8_t> &nal)
{
    std::vector<uint8_t> out = {0, 0, 0, 1};
    out.insert(out.end(), nal.begin(), nal.end());
    return out;
}

SpsFields SmallSps()
{
    SpsFields f;
    f.profile = 66;
    f.widthMinus1 = kMbW - 1;
    f.heightMinus1 = kMbH - 1;
    return f;
}

// An IDR I slice of Intra 16x16 (DC, no residual) and I_PCM macroblocks.
std::vector<uint8_t> IntraSlice(const std::vector<WriterMb> &mbs, int sliceQpDelta)
{
    BitWriter w;
    SliceFields f;
    f.qpDelta = sliceQpDelta;
    WriteSliceHeaderBits(w, f);
    std::vector<int> counts(mbs.size(), 0);
    for (size_t a = 0; a < mbs.size(); a++) {
        const int x = static_cast<int>(a) % kMbW, y = static_cast<int>(a) / kMbW;
        if (mbs[a].pcm) {
            w.Ue(25);
            while (w.BitCount() % 8 != 0) {
                w.Bit(0);
            }
            for (int k = 0; k < 384; k++) {
                w.Bits(static_cast<uint64_t>(1 + (k * 37 + static_cast<int>(a) * 91) % 254), 8);
            }
            counts[a] = 16;
            continue;
        }
        w.Ue(3);  // I_16x16, DC prediction, no coded blocks
        w.Ue(0);  // chroma DC
        w.Se(mbs[a].qpDelta);
        const bool left = x > 0, top = y > 0;
        const int nA = left ? counts[a - 1] : 0, nB = top ? counts[a - kMbW] : 0;
        NoCoefficients(w, left && top ? (nA + nB + 1) >> 1 : (left ? nA : nB));
    }
    w.TrailingBits();
    std::vector<uint8_t> nal = {0x65};
    const std::vector<uint8_t> e = RbspToEbsp(w.Bytes());
    nal.insert(nal.end(), e.begin(), e.end());
    return nal;
}

struct Decoded {
    std::vector<uint32_t> codes;
    std::vector<std::array<std::string, 3>> md5;
    std::vector<int> qp;  // record QPs of the last picture
};

Decoded DecodeUnits(const std::vector<std::vector<uint8_t>> &nals, TestCallbacks &cb)
{
    Decoded d;
    IQV264D_INIT_PARAM init{&cb, 30, 0, TestCallbacks::Malloc, TestCallbacks::Free, TestCallbacks::Log};
    void *h = nullptr;
    EXPECT_EQ(IQV264D_Create(&h, &init), 0u);
    for (const auto &nal : nals) {
        std::vector<uint8_t> unit = Annex(nal);
        IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
        IQV264D_OUTARGS out{};
        d.codes.push_back(IQV264D_Decode(h, &in, &out));
        if (out.iHasPicture) {
            d.md5.push_back({PlaneMd5(out.pY, out.iStride, out.iWidth, out.iHeight),
                             PlaneMd5(out.pU, out.iStride / 2, out.iWidth / 2, out.iHeight / 2),
                             PlaneMd5(out.pV, out.iStride / 2, out.iWidth / 2, out.iHeight / 2)});
        }
    }
    const auto *ctx = static_cast<const h264d::DecObj *>(h);
    for (int a = 0; a < kMbW * kMbH; a++) {
        d.qp.push_back(ctx->mbRecords[a].qp);
    }
    IQV264D_Delete(h);
    return d;
}

std::vector<std::array<std::string, 3>> Oracle(const std::vector<std::vector<uint8_t>> &nals,
                                               const std::vector<size_t> &pictureStarts)
{
    std::vector<uint8_t> bytes;
    std::vector<size_t> aus;
    for (size_t i = 0; i < nals.size(); i++) {
        for (size_t s : pictureStarts) {
            if (s == i) {
                aus.push_back(bytes.size());
            }
        }
        const std::vector<uint8_t> unit = Annex(nals[i]);
        bytes.insert(bytes.end(), unit.begin(), unit.end());
    }
    std::vector<OraclePicture> pics;
    EXPECT_TRUE(OracleDecode(bytes, aus, &pics));
    std::vector<std::array<std::string, 3>> md5;
    for (const auto &p : pics) {
        md5.push_back(p.md5);
    }
    return md5;
}

TEST(SliceWriter, PcmBetweenIntra16x16WithQpChangesMatchesLibavcodec)
{
    const std::vector<WriterMb> mbs = {{false, 3}, {true, 0},  {false, -5}, {false, 7}, {true, 0},  {false, 2},
                                       {true, 0},  {false, -9}, {false, 4}, {false, 0}, {true, 0},  {false, 11}};
    const std::vector<std::vector<uint8_t>> nals = {WriteSps(SmallSps()), WritePps(PpsFields{}), IntraSlice(mbs, 10)};
    TestCallbacks cb;
    const Decoded ours = DecodeUnits(nals, cb);
    const auto oracle = Oracle(nals, {0});
    ASSERT_EQ(ours.md5.size(), 1u) << cb.LastLine();
    ASSERT_EQ(oracle.size(), 1u);
    EXPECT_EQ(ours.md5[0], oracle[0]);
    // The loop filter saw QP 0 for I_PCM; prediction went on from the QP before it.
    EXPECT_EQ(ours.qp, (std::vector<int>{39, 0, 34, 41, 0, 43, 0, 34, 38, 38, 0, 49}));
}

// The arithmetic encoder of the standard (9.3.4) with the few syntax elements an I slice of
// Intra 16x16 and I_PCM macroblocks needs.
class CabacWriter {
public:
    CabacWriter(BitWriter &w, int sliceQp, const int8_t (*init)[2] = h264d::g_cabacContextInitI) : w_(w)
    {
        for (int i = 0; i < 460; i++) {
            int pre = ((init[i][0] * sliceQp) >> 4) + init[i][1];
            pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
            state_[i] = pre <= 63 ? 63 - pre : pre - 64;
            mps_[i] = pre <= 63 ? 0 : 1;
        }
        Start();
    }
    void Start()
    {
        low_ = 0;
        range_ = 510;
        first_ = true;
        outstanding_ = 0;
    }
    void Decision(int ctx, int bin)
    {
        const int lps = h264d::g_rangeTabLps[state_[ctx]][(range_ >> 6) & 3];
        range_ -= lps;
        if (bin != mps_[ctx]) {
            low_ += range_;
            range_ = lps;
            if (state_[ctx] == 0) {
                mps_[ctx] = 1 - mps_[ctx];
            }
            state_[ctx] = h264d::g_transIdxLps[state_[ctx]];
        } else if (state_[ctx] < 62) {
            state_[ctx]++;
        }
        Renorm();
    }
    void Terminate(int bin)
    {
        range_ -= 2;
        if (bin) {
            low_ += range_;
            range_ = 2;
            Renorm();
            Put((low_ >> 9) & 1);
            w_.Bits(static_cast<uint64_t>(((low_ >> 7) & 3) | 1), 2);
        } else {
            Renorm();
        }
    }

private:
    void Put(int b)
    {
        if (first_) {
            first_ = false;
        } else {
            w_.Bit(b);
        }
        for (; outstanding_ > 0; outstanding_--) {
            w_.Bit(1 - b);
        }
    }
    void Renorm()
    {
        while (range_ < 256) {
            if (low_ < 256) {
                Put(0);
            } else if (low_ >= 512) {
                low_ -= 512;
                Put(1);
            } else {
                low_ -= 256;
                outstanding_++;
            }
            range_ <<= 1;
            low_ <<= 1;
        }
    }
    BitWriter &w_;
    int state_[460];
    int mps_[460];
    int low_ = 0, range_ = 510, outstanding_ = 0;
    bool first_ = true;
};

std::vector<uint8_t> CabacIntraSlice(const std::vector<WriterMb> &mbs, int sliceQpDelta)
{
    BitWriter w;
    SliceFields f;
    f.cabac = true;
    f.qpDelta = sliceQpDelta;
    WriteSliceHeaderBits(w, f);
    while (w.BitCount() % 8 != 0) {
        w.Bit(1);  // cabac_alignment_one_bit
    }
    CabacWriter c(w, 26 + sliceQpDelta);
    int prevDelta = 0;
    for (size_t a = 0; a < mbs.size(); a++) {
        const int x = static_cast<int>(a) % kMbW, y = static_cast<int>(a) / kMbW;
        // Every macroblock is I_16x16 or I_PCM: neither is I_NxN.
        const int inc = (x > 0 ? 1 : 0) + (y > 0 ? 1 : 0);
        c.Decision(3 + inc, 1);
        if (mbs[a].pcm) {
            c.Terminate(1);
            while (w.BitCount() % 8 != 0) {
                w.Bit(0);  // pcm_alignment_zero_bit
            }
            for (int k = 0; k < 384; k++) {
                w.Bits(static_cast<uint64_t>(1 + (k * 53 + static_cast<int>(a) * 71) % 254), 8);
            }
            c.Start();
            prevDelta = 0;
        } else {
            c.Terminate(0);
            c.Decision(6, 0);  // luma cbp 0
            c.Decision(7, 0);  // chroma cbp 0
            c.Decision(9, 1);  // prediction mode 2 (DC)
            c.Decision(10, 0);
            c.Decision(64, 0);  // intra_chroma_pred_mode DC: neighbours all DC
            const int v = mbs[a].qpDelta;
            const int k = v > 0 ? 2 * v - 1 : -2 * v;
            for (int i = 0; i <= k; i++) {
                c.Decision(i == 0 ? 60 + (prevDelta != 0 ? 1 : 0) : (i == 1 ? 62 : 63), i < k ? 1 : 0);
            }
            prevDelta = v;
            // Luma DC coded_block_flag 0; the neighbours' flags: unavailable or I_PCM 1, else 0.
            auto flag = [&](bool avail, size_t n) { return !avail || mbs[n].pcm ? 1 : 0; };
            const int cbf = flag(x > 0, a - 1) + 2 * flag(y > 0, a - kMbW);
            c.Decision(85 + cbf, 0);
        }
        c.Terminate(a + 1 == mbs.size() ? 1 : 0);
    }
    std::vector<uint8_t> nal = {0x65};
    const std::vector<uint8_t> e = RbspToEbsp(w.Bytes());
    nal.insert(nal.end(), e.begin(), e.end());
    return nal;
}

TEST(SliceWriter, CabacPcmRestartsTheArithmeticDecoderAsLibavcodecDoes)
{
    const std::vector<WriterMb> mbs = {{false, 2}, {true, 0},  {false, -4}, {true, 0}, {true, 0},  {false, 6},
                                       {false, 0}, {false, -3}, {true, 0},  {false, 5}, {false, 1}, {true, 0}};
    SpsFields sps = SmallSps();
    sps.profile = 77;
    PpsFields pps;
    pps.cabac = 1;
    const std::vector<std::vector<uint8_t>> nals = {WriteSps(sps), WritePps(pps), CabacIntraSlice(mbs, 8)};
    TestCallbacks cb;
    const Decoded ours = DecodeUnits(nals, cb);
    const auto oracle = Oracle(nals, {0});
    ASSERT_EQ(oracle.size(), 1u) << "libavcodec decodes the written slice";
    ASSERT_EQ(ours.md5.size(), 1u) << cb.LastLine();
    EXPECT_EQ(ours.codes.back(), 0u);
    EXPECT_EQ(ours.md5[0], oracle[0]);
    EXPECT_EQ(ours.qp, (std::vector<int>{36, 0, 32, 0, 0, 38, 38, 35, 0, 40, 41, 0}));
}

// A slice of I_PCM macroblocks from first on, every sample of macroblock a equal to value(a).
std::vector<uint8_t> PcmSlice(SliceFields f, int first, int count, int (*value)(int))
{
    BitWriter w;
    f.firstMb = first;
    WriteSliceHeaderBits(w, f);
    for (int a = first; a < first + count; a++) {
        w.Ue(f.sliceType % 5 == 0 ? 5 + 25 : 25);
        while (w.BitCount() % 8 != 0) {
            w.Bit(0);
        }
        for (int k = 0; k < 384; k++) {
            w.Bits(static_cast<uint64_t>(value(a)), 8);
        }
    }
    w.TrailingBits();
    std::vector<uint8_t> nal = {static_cast<uint8_t>((f.nalRefIdc << 5) | f.nalType)};
    const std::vector<uint8_t> e = RbspToEbsp(w.Bytes());
    nal.insert(nal.end(), e.begin(), e.end());
    return nal;
}

int ValueA(int a) { return 10 + 7 * a; }
int ValueB(int a) { return 200 - 5 * a; }

struct Returned {
    uint32_t code;
    std::vector<uint8_t> y;  // luma rows of the returned picture
};

std::vector<Returned> FeedAll(const std::vector<std::vector<uint8_t>> &nals, TestCallbacks &cb)
{
    std::vector<Returned> out;
    IQV264D_INIT_PARAM init{&cb, 30, 0, TestCallbacks::Malloc, TestCallbacks::Free, TestCallbacks::Log};
    void *h = nullptr;
    EXPECT_EQ(IQV264D_Create(&h, &init), 0u);
    for (const auto &nal : nals) {
        std::vector<uint8_t> unit = Annex(nal);
        IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
        IQV264D_OUTARGS o{};
        const uint32_t code = IQV264D_Decode(h, &in, &o);
        if (o.iHasPicture) {
            Returned r{code, {}};
            for (int y = 0; y < o.iHeight; y++) {
                r.y.insert(r.y.end(), o.pY + y * o.iStride, o.pY + y * o.iStride + o.iWidth);
            }
            out.push_back(r);
        } else if (code != 0) {
            out.push_back(Returned{code, {}});
        }
    }
    IQV264D_Delete(h);
    return out;
}

// The centre sample of macroblock a, away from the filtered edges.
int LumaOfMb(const std::vector<uint8_t> &y, int a)
{
    return y[static_cast<size_t>(((a / kMbW) * 16 + 8) * 16 * kMbW + (a % kMbW) * 16 + 8)];
}

// Concealment of a picture whose last slice is lost: in an IDR picture from the rows above
// (grey in the first row), in a later I picture that is no IDR from the last reference picture
// (never from the picture itself), in a P picture from its list 0.
TEST(Concealment, SourcesByPictureKind)
{
    SpsFields sps = SmallSps();
    sps.numRefFrames = 2;
    SliceFields idr;
    SliceFields iPic;
    iPic.nalType = 1;
    iPic.frameNum = 1;
    iPic.pocLsb = 2;
    SliceFields next = iPic;
    next.frameNum = 2;
    next.pocLsb = 4;
    const std::vector<std::vector<uint8_t>> nals = {
        WriteSps(sps), WritePps(PpsFields{}),
        PcmSlice(idr, 0, 6, ValueA),   // the IDR picture's second half lost
        PcmSlice(iPic, 0, 12, ValueB), // a whole I picture (frame_num 1)
        PcmSlice(next, 0, 5, ValueA),  // frame_num 2, its last slice lost
        PcmSlice([] { SliceFields f; f.nalType = 1; f.frameNum = 3; f.pocLsb = 6; return f; }(), 0, 12, ValueB),
    };
    TestCallbacks cb;
    const std::vector<Returned> r = FeedAll(nals, cb);
    // The I picture that interrupted the IDR picture is decoded but not returned: the call
    // returns the interrupted one.
    ASSERT_EQ(r.size(), 2u) << cb.LastLine();
    // The IDR picture, returned interrupted when the next one starts.
    EXPECT_EQ(r[0].code, IQV264D_CONCEALED);
    for (int a = 0; a < 6; a++) {
        EXPECT_EQ(LumaOfMb(r[0].y, a), ValueA(a));
    }
    // Row 1: the macroblocks above them (row 0 was decoded); row 2: the concealed row 1 again.
    EXPECT_EQ(LumaOfMb(r[0].y, 6), ValueA(2));
    EXPECT_EQ(LumaOfMb(r[0].y, 7), ValueA(3));
    EXPECT_EQ(LumaOfMb(r[0].y, 8), ValueA(4));
    EXPECT_EQ(LumaOfMb(r[0].y, 11), ValueA(3));
    // The third picture (an I picture, no IDR): its lost macroblocks from the whole I picture
    // before it.
    EXPECT_EQ(r[1].code, IQV264D_CONCEALED);
    for (int a = 0; a < 12; a++) {
        EXPECT_EQ(LumaOfMb(r[1].y, a), a < 5 ? ValueA(a) : ValueB(a)) << a;
    }
}

TEST(Concealment, FirstRowOfAnIdrPictureIsGrey)
{
    const std::vector<std::vector<uint8_t>> nals = {
        WriteSps(SmallSps()), WritePps(PpsFields{}),
        PcmSlice(SliceFields{}, 2, 10, ValueA),  // macroblocks 0 and 1 missing: concealed before the slice
    };
    TestCallbacks cb;
    const std::vector<Returned> r = FeedAll(nals, cb);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, IQV264D_CONCEALED);
    EXPECT_EQ(LumaOfMb(r[0].y, 0), 128);
    EXPECT_EQ(LumaOfMb(r[0].y, 1), 128);
    EXPECT_EQ(LumaOfMb(r[0].y, 2), ValueA(2));
}

// A reference index within the active length whose list entry holds no picture: the
// macroblock is concealed instead of read through, and the picture carries the code.
TEST(Concealment, ANullListEntryConcealsTheMacroblock)
{
    SpsFields sps = SmallSps();
    sps.numRefFrames = 3;
    BitWriter w;
    SliceFields p;
    p.nalType = 1;
    p.sliceType = 5;
    p.frameNum = 1;
    p.pocLsb = 2;
    p.override = true;
    p.l0 = 2;  // three active entries, one picture to fill them
    WriteSliceHeaderBits(w, p);
    w.Ue(0);   // mb_skip_run
    w.Ue(0);   // P_L0_16x16
    w.Ue(2);   // ref_idx_l0 2 (te(v) with maximum 2)
    w.Se(0);
    w.Se(0);
    w.Ue(0);   // coded_block_pattern 0 (inter code number 0)
    w.Ue(11);  // the rest skipped
    w.TrailingBits();
    std::vector<uint8_t> slice = {0x41};
    const auto e = RbspToEbsp(w.Bytes());
    slice.insert(slice.end(), e.begin(), e.end());
    const std::vector<std::vector<uint8_t>> nals = {WriteSps(sps), WritePps(PpsFields{}),
                                                    PcmSlice(SliceFields{}, 0, 12, ValueA), slice};
    TestCallbacks cb;
    const std::vector<Returned> r = FeedAll(nals, cb);
    ASSERT_EQ(r.size(), 2u) << cb.LastLine();
    EXPECT_EQ(r[1].code, IQV264D_CONCEALED);
    for (int a = 0; a < 12; a++) {
        EXPECT_EQ(LumaOfMb(r[1].y, a), ValueA(a)) << "copied or skipped from the one picture";
    }
}

// mb_qp_delta outside -26..25 in a CABAC slice fails with the intra macroblock's message.
TEST(SliceWriter, CabacQpDeltaOutOfRangeFails)
{
    for (int delta : {26, -27}) {
        std::vector<WriterMb> mbs(kMbW * kMbH, WriterMb{false, 0});
        mbs[1].qpDelta = delta;
        SpsFields sps = SmallSps();
        sps.profile = 77;
        PpsFields pps;
        pps.cabac = 1;
        const std::vector<std::vector<uint8_t>> nals = {WriteSps(sps), WritePps(pps), CabacIntraSlice(mbs, 0)};
        for (int freeze : {0, 1}) {
            TestCallbacks cb;
            IQV264D_INIT_PARAM init{&cb, 30, freeze, TestCallbacks::Malloc, TestCallbacks::Free, TestCallbacks::Log};
            void *h = nullptr;
            ASSERT_EQ(IQV264D_Create(&h, &init), 0u);
            uint32_t code = 0;
            for (const auto &nal : nals) {
                std::vector<uint8_t> unit = Annex(nal);
                IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
                IQV264D_OUTARGS out{};
                code = IQV264D_Decode(h, &in, &out);
            }
            EXPECT_EQ(code, freeze ? IQV264D_ERR_SYNTAX : IQV264D_CONCEALED) << delta;
            EXPECT_TRUE(cb.Logged(freeze ? 0 : 1, "CabacDecodeIsliceMb : dqp exceeds range [-26,25]!\n")) << delta;
            IQV264D_Delete(h);
            EXPECT_EQ(cb.live, 0);
        }
    }
}

// A prediction mode whose neighbours are missing (macroblock 0 of the picture): the message at
// the freeze mode's level, the blocks left unpredicted, the picture returned (as concealed when
// the decoder conceals).
TEST(SliceWriter, IntraModesWithoutTheirNeighboursAreReported)
{
    struct Case {
        const char *text;
        void (*first)(BitWriter &);
    } cases[] = {
        {"IntraMbReconstrut : intra 16x16 predict mode error!\n",
         [](BitWriter &w) {
             w.Ue(1);  // I_16x16 vertical
             w.Ue(0);
             w.Se(0);
             w.Bits(1, 1);
         }},
        {"IntraMbReconstrut : chroma predict mode error!\n",
         [](BitWriter &w) {
             w.Ue(3);
             w.Ue(2);  // chroma vertical
             w.Se(0);
             w.Bits(1, 1);
         }},
        {"IntraMbReconstrut : intra 4x4 predict mode error!\n",
         [](BitWriter &w) {
             w.Ue(0);  // I_NxN
             w.Bit(0);  // block 0: not the predicted mode,
             w.Bits(0, 3);  // vertical
             for (int b = 1; b < 16; b++) {
                 w.Bit(1);
             }
             w.Ue(0);
             w.Ue(3);  // coded_block_pattern 0
         }},
    };
    for (const Case &c : cases) {
        BitWriter w;
        WriteSliceHeaderBits(w, SliceFields{});
        c.first(w);
        for (int a = 1; a < kMbW * kMbH; a++) {
            w.Ue(3);
            w.Ue(0);
            w.Se(0);
            w.Bits(1, 1);
        }
        w.TrailingBits();
        std::vector<uint8_t> slice = {0x65};
        const auto e = RbspToEbsp(w.Bytes());
        slice.insert(slice.end(), e.begin(), e.end());
        for (int freeze : {0, 1}) {
            TestCallbacks cb;
            IQV264D_INIT_PARAM init{&cb, 30, freeze, TestCallbacks::Malloc, TestCallbacks::Free, TestCallbacks::Log};
            void *h = nullptr;
            ASSERT_EQ(IQV264D_Create(&h, &init), 0u);
            uint32_t code = 0;
            int pictures = 0;
            for (const auto &nal : {WriteSps(SmallSps()), WritePps(PpsFields{}), slice}) {
                std::vector<uint8_t> unit = Annex(nal);
                IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
                IQV264D_OUTARGS out{};
                code = IQV264D_Decode(h, &in, &out);
                pictures += out.iHasPicture;
            }
            EXPECT_TRUE(cb.Logged(freeze ? 0 : 1, c.text)) << c.text << cb.LastLine();
            EXPECT_EQ(pictures, 1) << c.text;
            EXPECT_EQ(code, freeze ? 0u : IQV264D_CONCEALED) << c.text << " (the code 0xE0204000 only with concealment)";
            IQV264D_Delete(h);
        }
    }
}

// A reference index beyond the active entries in a CABAC P slice: the reader's message, then
// the macroblock layer's (the same for every partitioning).
TEST(SliceWriter, CabacReferenceIndexErrorsAreLoggedTwice)
{
    SpsFields sps = SmallSps();
    sps.profile = 77;
    sps.numRefFrames = 2;
    PpsFields cabacPps;
    cabacPps.id = 1;
    cabacPps.cabac = 1;
    BitWriter w;
    SliceFields f;
    f.nalType = 1;
    f.sliceType = 5;
    f.ppsId = 1;
    f.frameNum = 1;
    f.pocLsb = 2;
    f.cabac = true;
    f.override = true;
    f.l0 = 1;
    WriteSliceHeaderBits(w, f);
    while (w.BitCount() % 8 != 0) {
        w.Bit(1);
    }
    CabacWriter c(w, 26, h264d::g_cabacContextInitPb[0]);
    c.Decision(11, 0);  // not skipped
    c.Decision(14, 0);  // P macroblock
    c.Decision(15, 0);
    c.Decision(16, 0);  // P_L0_16x16
    c.Decision(54, 1);  // ref_idx_l0 2 of two active entries
    c.Decision(58, 1);
    c.Decision(59, 0);
    for (int k = 0; k < 64; k++) {
        c.Decision(40, 0);
    }
    c.Terminate(1);
    std::vector<uint8_t> slice = {0x41};
    const auto e = RbspToEbsp(w.Bytes());
    slice.insert(slice.end(), e.begin(), e.end());
    for (int freeze : {0, 1}) {
        TestCallbacks cb;
        IQV264D_INIT_PARAM init{&cb, 30, freeze, TestCallbacks::Malloc, TestCallbacks::Free, TestCallbacks::Log};
        void *h = nullptr;
        ASSERT_EQ(IQV264D_Create(&h, &init), 0u);
        uint32_t code = 0;
        for (const auto &nal : {WriteSps(sps), WritePps(PpsFields{}), WritePps(cabacPps),
                                PcmSlice(SliceFields{}, 0, kMbW * kMbH, ValueA), slice}) {
            std::vector<uint8_t> unit = Annex(nal);
            IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
            IQV264D_OUTARGS out{};
            code = IQV264D_Decode(h, &in, &out);
        }
        const int level = freeze ? 0 : 1;
        EXPECT_EQ(code, freeze ? IQV264D_ERR_SYNTAX : IQV264D_CONCEALED);
        EXPECT_TRUE(cb.Logged(level, "CabacGetP16x16RefMvd : refIdx error!\n")) << cb.LastLine();
        EXPECT_TRUE(cb.Logged(level, "CabacDecodeMb : CabacGetP8x8RefMvd failed!\n"));
        EXPECT_TRUE(cb.Logged(level, "DecodeSlice : ENTROPY_decode_mb failed!\n"));
        IQV264D_Delete(h);
        EXPECT_EQ(cb.live, 0);
    }
}

TEST(SliceWriter, QpDeltaBeyondTheStandardWrapsAndClamps)
{
    // +26 from 26 wraps to 0, -27 from 0 gives 25.
    const std::vector<WriterMb> mbs = {{false, 26}, {false, -27}, {false, 0}, {false, 0}, {false, 0}, {false, 0},
                                       {false, 0},  {false, 0},   {false, 0}, {false, 0}, {false, 0}, {false, 0}};
    const std::vector<std::vector<uint8_t>> nals = {WriteSps(SmallSps()), WritePps(PpsFields{}), IntraSlice(mbs, 0)};
    TestCallbacks cb;
    const Decoded ours = DecodeUnits(nals, cb);
    EXPECT_EQ(ours.codes.back(), 0u);
    EXPECT_EQ(ours.qp[0], 0);
    EXPECT_EQ(ours.qp[1], 25);
}

TEST(SliceWriter, ASkipRunToTheEndOfTheSliceReadsNoMbType)
{
    const std::vector<WriterMb> mbs(kMbW * kMbH, WriterMb{true, 0});
    std::vector<std::vector<uint8_t>> nals = {WriteSps(SmallSps()), WritePps(PpsFields{}), IntraSlice(mbs, 0)};
    BitWriter w;
    SliceFields f;
    f.nalType = 1;
    f.nalRefIdc = 2;
    f.sliceType = 5;
    f.frameNum = 1;
    f.pocLsb = 2;
    WriteSliceHeaderBits(w, f);
    w.Ue(kMbW * kMbH);  // every macroblock skipped, nothing after the run
    w.TrailingBits();
    std::vector<uint8_t> p = {0x41};
    const auto e = RbspToEbsp(w.Bytes());
    p.insert(p.end(), e.begin(), e.end());
    nals.push_back(p);
    TestCallbacks cb;
    const Decoded ours = DecodeUnits(nals, cb);
    const auto oracle = Oracle(nals, {0, 3});
    ASSERT_EQ(ours.md5.size(), 2u) << cb.LastLine();
    EXPECT_EQ(ours.codes.back(), 0u);
    ASSERT_EQ(oracle.size(), 2u);
    EXPECT_EQ(ours.md5, oracle);
}

TEST(SliceWriter, SixteenCoefficientsInAFifteenValueBlockFail)
{
    BitWriter w;
    WriteSliceHeaderBits(w, SliceFields{});
    w.Ue(15);  // I_16x16, DC prediction, luma AC coded, no chroma
    w.Ue(0);
    w.Se(0);
    w.Bits(1, 1);         // DC: no coefficients
    w.Bits(0x000F, 16);   // AC block 0: TotalCoeff 16, TrailingOnes 0 (nC 0)
    w.Bits(0, 32);
    w.TrailingBits();
    std::vector<uint8_t> slice = {0x65};
    const auto e = RbspToEbsp(w.Bytes());
    slice.insert(slice.end(), e.begin(), e.end());
    for (int freeze : {0, 1}) {
        TestCallbacks cb;
        IQV264D_INIT_PARAM init{&cb, 30, freeze, TestCallbacks::Malloc, TestCallbacks::Free, TestCallbacks::Log};
        void *h = nullptr;
        ASSERT_EQ(IQV264D_Create(&h, &init), 0u);
        uint32_t code = 0;
        for (const auto &nal : {WriteSps(SmallSps()), WritePps(PpsFields{}), slice}) {
            std::vector<uint8_t> unit = Annex(nal);
            IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
            IQV264D_OUTARGS out{};
            code = IQV264D_Decode(h, &in, &out);
        }
        const int level = freeze ? 0 : 1;
        EXPECT_EQ(code, freeze ? IQV264D_ERR_SYNTAX : IQV264D_CONCEALED);
        EXPECT_TRUE(cb.Logged(level, "CavlcResidual : dct8x8 : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!\n"));
        EXPECT_TRUE(cb.Logged(level, "DecodeIntraMbCavlc : CavlcResidual failed!\n")) << "logged twice, both texts";
        EXPECT_TRUE(cb.Logged(level, "DecodeSlice : ENTROPY_decode_mb failed!\n"));
        IQV264D_Delete(h);
        EXPECT_EQ(cb.live, 0);
    }
}

// A macroblock whose residual fails part way (after one that wrote no coefficient) leaves
// coefficients in the buffer (its luma DC and its first AC block) that no block mask lists;
// the next picture's first macroblock codes
// the same blocks with a lone DC, so anything left over would be added to it. The next
// picture decodes as libavcodec decodes it on its own.
TEST(SliceWriter, AResidualThatFailsPartWayLeavesNothingForTheNextPicture)
{
    auto slice = [](int idrPicId, bool broken) {
        BitWriter w;
        SliceFields f;
        f.idrPicId = idrPicId;
        WriteSliceHeaderBits(w, f);
        if (broken) {
            // A first macroblock that writes no coefficient: what it leaves lists nothing.
            w.Ue(3);
            w.Ue(0);
            w.Se(0);
            NoCoefficients(w, 0);
        }
        w.Ue(15);  // I_16x16, DC prediction, luma AC coded, no chroma
        w.Ue(0);
        w.Se(0);
        w.Bits(1, 2);  // DC: TotalCoeff 1, TrailingOnes 1 (nC 0)
        w.Bit(0);      // +1
        w.Bits(1, 1);  // total_zeros 0
        if (broken) {
            w.Bits(1, 2);  // AC block 0: one trailing one
            w.Bit(1);      // -1
            w.Bits(2, 3);  // total_zeros 2
            w.Bits(0x000F, 16);  // AC block 1: TotalCoeff 16 in a block of 15 (nC 1)
            w.Bits(0, 32);
        } else {
            for (int b = 0; b < 16; b++) {
                w.Bits(1, 1);  // no AC coefficients (nC 0)
            }
            for (int a = 1; a < kMbW * kMbH; a++) {
                w.Ue(3);  // I_16x16, DC prediction, no coded blocks
                w.Ue(0);
                w.Se(0);
                NoCoefficients(w, 0);
            }
        }
        w.TrailingBits();
        std::vector<uint8_t> nal = {0x65};
        const auto e = RbspToEbsp(w.Bytes());
        nal.insert(nal.end(), e.begin(), e.end());
        return nal;
    };
    const std::vector<uint8_t> sps = WriteSps(SmallSps()), pps = WritePps(PpsFields{});
    TestCallbacks cb;
    // The broken picture is left out; a third picture, written as the second, brings that one
    // out: both equal libavcodec's.
    const Decoded ours = DecodeUnits({sps, pps, slice(0, true), slice(1, false), slice(0, false)}, cb);
    ASSERT_EQ(ours.codes.size(), 5u);
    EXPECT_EQ(ours.codes[2], IQV264D_CONCEALED);
    EXPECT_TRUE(cb.Logged(1, "CavlcResidual : dct8x8 : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!\n"));
    const auto oracle = Oracle({sps, pps, slice(1, false)}, {0});
    ASSERT_EQ(oracle.size(), 1u) << "libavcodec decodes the written picture";
    ASSERT_EQ(ours.md5.size(), 2u) << cb.LastLine();
    EXPECT_EQ(ours.md5[0], oracle[0]) << "the picture after the broken one";
    EXPECT_EQ(ours.md5[1], oracle[0]);
}

}  // namespace
