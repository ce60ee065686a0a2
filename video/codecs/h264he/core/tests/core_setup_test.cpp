// The encoder set-up's pure parts: the QP-range tables with the worked examples and their row and
// column boundaries, and the extension-buffer holder (buffers by kind, deep copies, refusals that
// keep what was copied, errors turned into statuses).
#include <gtest/gtest.h>

#include <vpl/mfxsurfacepool.h>

#include "ext_buf_holder.h"
#include "jbx_ext_brc.h"
#include "qp_limits.h"

namespace {

TEST(H264HeQpLimits, WorkedExamplesAndBoundaries)
{
    struct Case {
        bool tableA;
        uint32_t w, h, kbps, qpMax;
    } cases[] = {
        {false, 3840, 2160, 8000, 45}, // 32 400 macroblocks, AVBR
        {true, 1920, 1088, 4096, 37},  // 8160 macroblocks
        {true, 640, 360, 200, 36},     // 900 macroblocks
        {true, 640, 640, 4096, 34},    // exactly 1600 macroblocks
        {true, 640, 639, 4096, 33},    // 1597: the last group
        {true, 1920, 1088, 4095, 37},  // 4095 falls to the 3072 column, same value
        {true, 1920, 1088, 1023, 38},  // below 1024: the 512 column
        {true, 1920, 1088, 0, 40},
        {false, 1920, 1088, 0, 40},    // the tables agree below 10000 macroblocks
        {true, 3840, 2160, 100, 42},
        {false, 2560, 1600, 5000, 39}, // 16 000 macroblocks, table B
        {true, 2560, 1600, 5000, 38},
    };
    for (const Case &k : cases) {
        uint32_t qpMin = 0, qpMax = 0;
        GetH264EncQpLimits(k.tableA, k.w, k.h, 30, 1, k.kbps, qpMin, qpMax);
        EXPECT_EQ(qpMin, 17u) << k.w << "x" << k.h << "@" << k.kbps;
        EXPECT_EQ(qpMax, k.qpMax) << k.w << "x" << k.h << "@" << k.kbps << (k.tableA ? " A" : " B");
    }
    // A zero frame-rate denominator reads as 0 fps, which every row allows.
    uint32_t qpMin = 0, qpMax = 0;
    GetH264EncQpLimits(true, 640, 360, 30, 0, 200, qpMin, qpMax);
    EXPECT_EQ(qpMax, 36u);
    EXPECT_EQ(QpLimitTable(true)[47].minMacroblocks, 0u);
    EXPECT_EQ(QpLimitTable(true)[47].minKbps, 0u);
}

void ExpectInvariant(const ExtBufHolder<mfxVideoParam> &h, size_t n)
{
    EXPECT_EQ(h.NumExtParam, n);
    if (n == 0) {
        EXPECT_EQ(h.ExtParam, nullptr);
    } else {
        ASSERT_NE(h.ExtParam, nullptr);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_NE(h.ExtParam[i], nullptr);
        }
    }
}

TEST(H264HeExtBufHolder, AddReturnsTheHeldBufferAndKeepsTheListInStep)
{
    ExtBufHolder<mfxVideoParam> h;
    ExpectInvariant(h, 0);
    auto *co2 = h.AddExtBuffer<mfxExtCodingOption2>(MFX_EXTBUFF_CODING_OPTION2);
    ASSERT_NE(co2, nullptr);
    EXPECT_EQ(co2->Header.BufferSz, sizeof(mfxExtCodingOption2));
    ExpectInvariant(h, 1);
    co2->MaxFrameSize = 1000000;
    // The same id again, even of another size: the held one.
    EXPECT_EQ(h.AddExtBuffer(MFX_EXTBUFF_CODING_OPTION2, 16), &co2->Header);
    ExpectInvariant(h, 1);
    (void)h.AddExtBuffer<mfxExtCodingOption3>(MFX_EXTBUFF_CODING_OPTION3);
    ExpectInvariant(h, 2);
    EXPECT_EQ(h.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION3)->BufferId, static_cast<mfxU32>(MFX_EXTBUFF_CODING_OPTION3));
    h.RemoveExtBuffer(MFX_EXTBUFF_CODING_OPTION2);
    ExpectInvariant(h, 1);
    EXPECT_EQ(h.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION2), nullptr);
    try {
        (void)h.AddExtBuffer(0, 16);
        FAIL();
    } catch (const mfxError &e) {
        EXPECT_EQ(e.Status(), MFX_ERR_NULL_PTR);
        EXPECT_STREQ(e.what(), "AddExtBuffer: wrong size or id!");
    }
    EXPECT_THROW((void)h.AddExtBuffer(MFX_EXTBUFF_CODING_OPTION, 0), mfxError);
    ExpectInvariant(h, 1);
}

TEST(H264HeExtBufHolder, DeepCopySharesOnlyTheControllerOfTheBrcBuffer)
{
    mfxVideoParam src{};
    src.mfx.TargetKbps = 4000;
    mfxExtCodingOption2 co2{};
    co2.Header.BufferId = MFX_EXTBUFF_CODING_OPTION2;
    co2.Header.BufferSz = sizeof(co2);
    co2.MaxFrameSize = 777;
    JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
    mfxExtBRC ebrc;
    JbxExtBrcFillBuffer(ebrc, &brc);
    mfxExtBuffer *list[] = {&co2.Header, &ebrc.Header};
    src.ExtParam = list;
    src.NumExtParam = 2;

    ExtBufHolder<mfxVideoParam> h;
    (void)h.AddExtBuffer<mfxExtCodingOption3>(MFX_EXTBUFF_CODING_OPTION3); // dropped by the copy
    h = src;
    ExpectInvariant(h, 2);
    EXPECT_EQ(h.mfx.TargetKbps, 4000);
    auto *copy2 = reinterpret_cast<mfxExtCodingOption2 *>(h.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION2));
    ASSERT_NE(copy2, nullptr);
    EXPECT_NE(copy2, &co2); // deep
    EXPECT_EQ(copy2->MaxFrameSize, 777u);
    auto *copyBrc = reinterpret_cast<mfxExtBRC *>(h.GetExtBuffer(MFX_EXTBUFF_BRC));
    ASSERT_NE(copyBrc, nullptr);
    EXPECT_EQ(JbxExtBrcOf(copyBrc), &brc); // byte for byte: the same controller
    EXPECT_EQ(h.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION3), nullptr);

    // A copy of the holder is deep as well.
    ExtBufHolder<mfxVideoParam> again(h);
    EXPECT_NE(again.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION2), h.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION2));

    // No buffers in the source: none held.
    mfxVideoParam plain{};
    h = plain;
    ExpectInvariant(h, 0);
}

TEST(H264HeExtBufHolder, RefusedKindsAndNullEntriesKeepWhatWasCopied)
{
    mfxExtCodingOption co{};
    co.Header.BufferId = MFX_EXTBUFF_CODING_OPTION;
    co.Header.BufferSz = sizeof(co);
    mfxExtVPPRotation rot{};
    rot.Header.BufferId = MFX_EXTBUFF_VPP_ROTATION;
    rot.Header.BufferSz = sizeof(rot);
    mfxExtBuffer *list[] = {&co.Header, &rot.Header, &co.Header};
    mfxVideoParam src{};
    src.ExtParam = list;
    src.NumExtParam = 3;
    ExtBufHolder<mfxVideoParam> h;
    try {
        h = src;
        FAIL();
    } catch (const mfxError &e) {
        EXPECT_EQ(e.Status(), MFX_ERR_UNDEFINED_BEHAVIOR);
        EXPECT_STREQ(e.what(), "Deep copy of 'ROT ' extBuffer is not allowed");
    }
    ExpectInvariant(h, 1);
    EXPECT_NE(h.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION), nullptr);

    list[1] = nullptr;
    ExtBufHolder<mfxVideoParam> n;
    EXPECT_EQ(MfxErrorToStatus("copy", [&] {
                  n = src;
                  return MFX_ERR_NONE;
              }),
              MFX_ERR_NULL_PTR);
    ExpectInvariant(n, 1);

    // A second entry of one id larger than the held one cannot be copied into it.
    struct {
        mfxExtCodingOption3 big;
        uint8_t more[64];
    } larger{};
    larger.big.Header.BufferId = MFX_EXTBUFF_CODING_OPTION3;
    larger.big.Header.BufferSz = sizeof(larger);
    mfxExtCodingOption3 small{};
    small.Header.BufferId = MFX_EXTBUFF_CODING_OPTION3;
    small.Header.BufferSz = sizeof(small);
    mfxExtBuffer *twice[] = {&small.Header, &larger.big.Header};
    src.ExtParam = twice;
    src.NumExtParam = 2;
    ExtBufHolder<mfxVideoParam> t;
    EXPECT_EQ(MfxErrorToStatus("copy", [&] {
                  t = src;
                  return MFX_ERR_NONE;
              }),
              MFX_ERR_UNDEFINED_BEHAVIOR);
    ExpectInvariant(t, 1);
}

TEST(H264HeExtBufHolder, LookupOverARawList)
{
    mfxExtCodingOption co{};
    co.Header.BufferId = MFX_EXTBUFF_CODING_OPTION;
    mfxExtBuffer *list[] = {nullptr, &co.Header};
    EXPECT_EQ(JbxGetExtBuffer(list, 2, MFX_EXTBUFF_CODING_OPTION), &co.Header);
    EXPECT_EQ(JbxGetExtBuffer(list, 1, MFX_EXTBUFF_CODING_OPTION), nullptr);
    EXPECT_EQ(JbxGetExtBuffer(nullptr, 2, MFX_EXTBUFF_CODING_OPTION), nullptr);
    EXPECT_EQ(ExtBufIdText(MFX_EXTBUFF_CODING_OPTION2), "CDO2");
}

} // namespace
