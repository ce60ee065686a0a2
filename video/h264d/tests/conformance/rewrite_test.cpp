// Header rewrites of x264 streams: each rewrite that leaves the decoded result unchanged
// decodes in libavcodec to the original pictures and passes the syntax layer with the
// rewritten syntax in place; a rewrite that changes what a later picture references does not.
#include <gtest/gtest.h>

#include <string>

#include "avcodec_oracle.h"
#include "our_decoder.h"
#include "qv264d_parse.h"
#include "syntax/h264d_nal.h"
#include "tools/header_rewriter.h"
#include "tools/stream_walker.h"

using namespace h264d_test;

namespace {

// The context-free parsers take a log function but no user data here, so their messages are
// dropped.
void QuietLog(void *, int32_t, const char *, ...) {}

// Entry i of the result and of order describe the same picture, in libavcodec's output order;
// order holds the access unit it came from. A failed decode is reported without stopping the
// caller.
std::vector<std::array<std::string, 3>> Md5s(const Stream &s, std::vector<int> *order)
{
    std::vector<OraclePicture> pictures;
    EXPECT_TRUE(OracleDecode(s.bytes, s.accessUnits, &pictures));
    std::vector<std::array<std::string, 3>> md5s;
    for (const OraclePicture &p : pictures) {
        md5s.push_back(p.md5);
        order->push_back(static_cast<int>(p.accessUnit));
    }
    return md5s;
}

StreamSettings Base(const char *profile, const char *params)
{
    StreamSettings s;
    s.profile = profile;
    s.params = params;
    s.frames = 10;
    return s;
}

// sameResult says whether libavcodec must give identical pictures before and after the rewrite.
// When false they must differ, which shows that the rewrite has an effect on decoding.
struct Case {
    const char *name;
    StreamSettings base;
    Rewrite how;
    bool sameResult;
};

class V3Rewrites : public ::testing::TestWithParam<Case> {};

// Four readings of one rewritten stream are compared: libavcodec's pictures, this decoder's
// pictures, the syntax fields seen while walking the units, and the parameter sets parsed without
// a context.
TEST_P(V3Rewrites, DecodeAsTheOriginalOrNot)
{
    const Case &c = GetParam();
    const Stream original = MakeStream(c.base);
    ASSERT_TRUE(original.error.empty()) << original.error;
    std::string error;
    const Stream rewritten = RewriteStream(original, c.how, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(rewritten.accessUnits.size(), original.accessUnits.size());
    // A rewrite that changed nothing would pass the sameResult cases without testing anything.
    ASSERT_NE(rewritten.bytes, original.bytes);

    std::vector<int> originalOrder, rewrittenOrder;
    const auto want = Md5s(original, &originalOrder);
    const auto got = Md5s(rewritten, &rewrittenOrder);
    ASSERT_EQ(want.size(), original.accessUnits.size());
    if (c.sameResult) {
        EXPECT_EQ(got, want);
    } else {
        EXPECT_NE(got, want);
    }
    // Our decoder gives libavcodec's pictures of the rewritten stream, in its order (a stream
    // that predicts from an unmarked picture is broken and left out).
    if (c.how.mmco1AtAccessUnit < 0) {
        TestCallbacks cb;
        std::vector<uint32_t> refusals;
        const std::vector<OurPicture> ours = DecodeOurs(rewritten, cb, &refusals);
        EXPECT_TRUE(refusals.empty()) << std::hex << (refusals.empty() ? 0 : refusals[0]) << " " << cb.LastLine();
        // Stops here on a size mismatch, since the loop indexes got by the positions of ours.
        ASSERT_EQ(ours.size(), got.size());
        for (size_t i = 0; i < ours.size(); i++) {
            EXPECT_EQ(ours[i].md5, got[i]) << "picture " << i;
        }
    }

    // The syntax layer takes the rewritten stream and returns pictures in libavcodec's order.
    StreamWalker walker;
    // Counts how often the rewritten syntax is met. The checks after Run need them above zero, so
    // a rewrite that never reached a slice header fails even when the pictures match.
    int reordered = 0, prefixes = 0, mmco = 0, longTermRefs = 0, noOutput = 0, deblockingIdc2 = 0;
    // The callback reads the slice state in the walker's context, so it depends on that state
    // belonging to the unit just passed in, before a later slice replaces it.
    walker.onUnit = [&](const std::vector<uint8_t> &nal, int) {
        // The low five bits of the header byte are nal_unit_type: 0x65 & 0x1F = 5, an IDR slice.
        // Type 1 is a non-IDR slice, 7 an SPS, 8 a PPS and 14 a prefix unit.
        const int type = nal[0] & 0x1F;
        const h264d::DecObj *ctx = walker.dec.ctx();
        if (type == 14) {
            TestCallbacks cb;
            h264d::NalFields fields{};
            h264d::Bitstream bs{};
            // nal is const, so the header parser works on a writable copy.
            std::vector<uint8_t> copy = nal;
            EXPECT_EQ(h264d::DecodeSvcNalHeaders(h264d::LogSink{TestCallbacks::Log, &cb}, &fields, &bs, copy.data(),
                                                 static_cast<int32_t>(copy.size())),
                      0u);
            prefixes++;
        }
        if (type == 1 || type == 5) {
            reordered += ctx->slice.ref_pic_list_reordering_flag_l0;
            mmco += ctx->slice.adaptive_ref_pic_marking_mode_flag;
            noOutput += ctx->slice.no_output_of_prior_pics_flag;
            deblockingIdc2 += ctx->slice.disable_deblocking_filter_idc == 2;
            // Adds up list 0 entries, not distinct pictures: one long-term picture used by three
            // slices counts three times. Only a total above zero matters.
            for (int32_t i = 0; i < ctx->listLength[0]; i++) {
                longTermRefs += ctx->refList[0][i]->isLongTerm;
            }
            // A negative pocType means the rewrite leaves the picture order count type alone.
            if (c.how.pocType >= 0) {
                EXPECT_EQ(ctx->activeSps->pic_order_cnt_type, c.how.pocType);
            }
            // The lists must have moved, not been copied: the SPS flag is cleared and the PPS flag
            // set.
            if (c.how.scalingToPps) {
                EXPECT_EQ(ctx->activeSps->seq_scaling_matrix_present_flag, 0);
                EXPECT_EQ(ctx->activePps->pic_scaling_matrix_present_flag, 1);
            }
            // The context-free slice parser reads the rewritten header alike.
            std::vector<uint8_t> unit = {0, 0, 1};
            unit.insert(unit.end(), nal.begin(), nal.end());
            // Starts at -1 because 0 is a valid first macroblock and frame_num; a parser that
            // wrote nothing would otherwise pass on such slices.
            int32_t out[2] = {-1, -1};
            // frame_num is log2_max_frame_num_minus4 + 4 bits long, a length found only in the
            // SPS, so the caller has to supply it. A wrong value would also shift the fields that
            // follow.
            EXPECT_EQ(IQV264D_DecodeSliceHeader(unit.data(), static_cast<int32_t>(unit.size()),
                                                ctx->activeSps->log2_max_frame_num_minus4, out, QuietLog),
                      0u);
            EXPECT_EQ(out[0], ctx->slice.first_mb_in_slice);
            EXPECT_EQ(out[1], ctx->slice.frame_num);
        }
    };
    walker.Run(rewritten);
    EXPECT_EQ(walker.walk.firstRefusal, 0u) << std::hex << walker.walk.firstRefusal;

    // The context-free parse of the rewritten parameter sets gives the decoder's fields.
    std::vector<uint8_t> sps, pps;
    for (const std::vector<uint8_t> &nal : SplitNalUnits(rewritten.bytes.data(), rewritten.bytes.size())) {
        // Other unit types also select pps here, but the type test below keeps them from being
        // stored. The empty check keeps the first set of each kind.
        std::vector<uint8_t> &slot = (nal[0] & 0x1F) == 7 ? sps : pps;
        if (((nal[0] & 0x1F) == 7 || (nal[0] & 0x1F) == 8) && slot.empty()) {
            slot = {0, 0, 0, 1};
            slot.insert(slot.end(), nal.begin(), nal.end());
        }
    }
    IQV264D_STREAM_INFO info{};
    ASSERT_EQ(IQV264D_DecodeSpsPps(sps.data(), static_cast<int32_t>(sps.size()), pps.data(),
                                   static_cast<int32_t>(pps.size()), &info, QuietLog),
              0u);
    // These are the sets active after the last unit, while sps and pps hold the first ones in the
    // stream, so the comparison relies on both having the same fields.
    const h264d::Sps &activeSps = *walker.dec.ctx()->activeSps;
    const h264d::Pps &activePps = *walker.dec.ctx()->activePps;
    EXPECT_EQ(info.iWidth, h264d::DisplayWidth(activeSps));
    EXPECT_EQ(info.iHeight, h264d::DisplayHeight(activeSps));
    EXPECT_EQ(info.iRefFrames, activeSps.num_ref_frames);
    EXPECT_EQ(info.iEntropyCodingModeFlag, activePps.entropy_coding_mode_flag);
    EXPECT_EQ(info.iTransform8x8ModeFlag, activePps.transform_8x8_mode_flag);
    // One flag covers both sets, so moving the lists leaves it at 1: 1 | 0 before, 0 | 1 after.
    EXPECT_EQ(info.iScalingMatrixFlag,
              activeSps.seq_scaling_matrix_present_flag | activePps.pic_scaling_matrix_present_flag);
    EXPECT_EQ(info.iLog2MaxFrameNumMinus4, activeSps.log2_max_frame_num_minus4);
    if (c.sameResult) {
        EXPECT_EQ(walker.walk.returnedAccessUnits, rewrittenOrder);
    }
    if (c.how.reorder) {
        EXPECT_GT(reordered, 0);
    }
    // Exactly one prefix unit is expected for each slice walked.
    if (c.how.svcPrefix) {
        EXPECT_EQ(prefixes, walker.walk.slices);
    }
    // Memory management operations are sent only when the adaptive marking flag is set, so these
    // three rewrites share one counter.
    if (c.how.mmco1AtAccessUnit >= 0 || c.how.mmco5AtAccessUnit >= 0 || c.how.longTerm != 0) {
        EXPECT_GT(mmco, 0);
    }
    if (c.how.longTerm != 0) {
        EXPECT_GT(longTermRefs, 0);
    }
    if (c.how.noOutputOfPriorPics) {
        EXPECT_GT(noOutput, 0);
    }
    if (c.how.deblockingIdc2) {
        EXPECT_GT(deblockingIdc2, 0);
    }
}

// This builder and those below set one field of a default Rewrite, so a case tests a single
// change. Type 2 derives output order from decoding order, so it can keep the result only where
// pictures are not reordered.
Rewrite Poc(int type)
{
    Rewrite r;
    r.pocType = type;
    return r;
}

Rewrite Reorder()
{
    Rewrite r;
    r.reorder = true;
    return r;
}

Rewrite Prefix()
{
    Rewrite r;
    r.svcPrefix = true;
    return r;
}

Rewrite ScalingToPps()
{
    Rewrite r;
    r.scalingToPps = true;
    return r;
}

Rewrite Mmco5(int au)
{
    Rewrite r;
    r.mmco5AtAccessUnit = au;
    return r;
}

// Going by the cases, kind 1 uses operation 6 and kind 2 operations 4, 2 and 3; 0 means no
// long-term rewrite.
Rewrite LongTerm(int kind)
{
    Rewrite r;
    r.longTerm = kind;
    return r;
}

Rewrite NoOutputOfPriorPics()
{
    Rewrite r;
    r.noOutputOfPriorPics = true;
    return r;
}

Rewrite DeblockingIdc2()
{
    Rewrite r;
    r.deblockingIdc2 = true;
    return r;
}

Rewrite NoDeblockInLaterSlices()
{
    Rewrite r;
    r.noDeblockInLaterSlices = true;
    return r;
}

// A separate Cr offset sits in the PPS extension that High profile brings, hence the High profile
// streams in both cases.
Rewrite CrOffset(int delta)
{
    Rewrite r;
    r.crOffsetDelta = delta;
    return r;
}

Rewrite CropLeftTop()
{
    Rewrite r;
    r.cropLeftTop = true;
    return r;
}

// Needs at least two slices per picture, as the cases using it request.
Rewrite SwapInLaterSlices()
{
    Rewrite r;
    r.swapInLaterSlices = true;
    return r;
}

// The one rewrite for which the comparison with this decoder's pictures is skipped.
Rewrite Mmco1(int au)
{
    Rewrite r;
    r.mmco1AtAccessUnit = au;
    return r;
}

// Deblocking idc 2 turns off filtering across slice edges only. With one slice per picture there
// is no such edge and the result stays the same; with four slices it changes.
const Case kCases[] = {
    {"CAVLC POC type 2", Base("baseline", "ref=3:slices=2"), Poc(2), true},
    {"CAVLC POC type 1", Base("baseline", "ref=3:slices=2"), Poc(1), true},
    {"CABAC POC type 2", Base("main", "ref=3"), Poc(2), true},
    {"CAVLC identity reordering", Base("baseline", "ref=3:slices=2"), Reorder(), true},
    {"CABAC identity reordering", Base("high", "ref=4:8x8dct=1"), Reorder(), true},
    {"SVC prefix units", Base("main", "ref=2:slices=3"), Prefix(), true},
    {"scaling lists to the PPS", Base("high", "8x8dct=1:cqm=jvt"), ScalingToPps(), true},
    {"unmarking a referenced picture", Base("baseline", "ref=3"), Mmco1(4), false},
    {"long-term chain by operation 6", Base("baseline", "ref=1"), LongTerm(1), true},
    {"CABAC long-term chain by operation 6", Base("main", "ref=1"), LongTerm(1), true},
    {"long-term by operations 4, 2 and 3", Base("baseline", "ref=2"), LongTerm(2), true},
    {"operation 5 with frame_num renumbered", Base("baseline", "ref=1"), Mmco5(4), true},
    {"no output of prior pictures", Base("main", "ref=2:keyint=3"), NoOutputOfPriorPics(), true},
    {"deblocking idc 2 in one slice", Base("main", "ref=2"), DeblockingIdc2(), true},
    {"deblocking idc 2 across slices", Base("baseline", "ref=2:slices=4"), DeblockingIdc2(), false},
    {"left and top cropping", Base("main", "ref=2"), CropLeftTop(), false},
    {"filtered and unfiltered slices in one picture", Base("baseline", "ref=2:slices=3"), NoDeblockInLaterSlices(), false},
    {"CABAC filtered and unfiltered slices", Base("main", "ref=2:slices=2"), NoDeblockInLaterSlices(), false},
    {"Cr offset apart from Cb", Base("high", "8x8dct=1:ref=2:qp=30"), CrOffset(5), false},
    {"CAVLC Cr offset apart from Cb", Base("high", "cabac=0:8x8dct=1:ref=2:qp=34"), CrOffset(-7), false},
    {"list 0 order differing between slices", Base("baseline", "ref=3:slices=2"), SwapInLaterSlices(), false},
    {"CABAC list 0 order differing between slices", Base("high", "ref=3:slices=3:8x8dct=1"), SwapInLaterSlices(), false},
};

// Test names may hold only letters, digits and underscores, so "CAVLC POC type 2" becomes
// CAVLC_POC_type_2. Case names must stay distinct after this mapping.
INSTANTIATE_TEST_SUITE_P(Cases, V3Rewrites, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; c++) {
                                 // The cast matters because isalnum is undefined for negative char
                                 // values other than EOF.
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
                             }
                             return name;
                         });

}  // namespace
