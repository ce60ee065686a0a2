// Picture order counts, the frame stores, reference marking, output choice and list 0, driven
// by slice headers written with the bit writer through the picture steps of the slice flow.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "decoder_fixture.h"

using namespace h264d_test;

namespace {

// The defaults tell a call that returned nothing from one that did: returned stays false and
// outFrameNum stays -1, which no frame_num can be.
struct Outcome {
    uint32_t code = 0;
    int32_t poc = 0;         // of the picture decoded
    int32_t outFrameNum = -1;
    int32_t outPoc = 0;
    bool returned = false;
};

// The picture steps of the slice flow for one single-slice picture.
class PictureSim {
public:
    // A test changes these before Start, which writes them out as the SPS and PPS. Begin reads
    // them again for the slice header syntax, so a later change must also be sent through dec.Sps,
    // as the rebuild test does.
    SpsFields sps;
    PpsFields pps;
    DecoderContext dec;

    // The SPS goes first because the PPS refers to it. A fatal assertion here ends only this
    // helper, not the test that called it.
    void Start()
    {
        ASSERT_EQ(dec.Sps(WriteSps(sps)), 0u);
        ASSERT_EQ(dec.Pps(WritePps(pps)), 0u);
    }

    static SliceFields Idr(int pocLsb = 0)
    {
        SliceFields h;
        h.pocLsb = pocLsb;
        return h;
    }
    // nal_unit_type 1 with slice_type 5 is a P slice of a non-IDR picture. A refIdc of 0 makes it
    // a non-reference picture.
    static SliceFields P(int frameNum, int pocLsb, int refIdc = 2)
    {
        SliceFields h;
        h.nalType = 1;
        h.nalRefIdc = refIdc;
        h.sliceType = 5;
        h.frameNum = frameNum;
        h.pocLsb = pocLsb;
        return h;
    }

    // Header, new picture, list 0; the picture's marking and output only when told.
    uint32_t Begin(SliceFields h)
    {
        // A slice header does not carry the lengths of frame_num and the lsb, and the SPS and PPS
        // also decide which fields are present, so writer and parser must agree on them here. h is
        // a copy, so the caller's fields stay as they were.
        h.frameNumBits = sps.log2MaxFrameNumMinus4 + 4;
        h.pocLsbBits = sps.log2MaxPocLsbMinus4 + 4;
        h.pocType = sps.pocType;
        h.bottomFieldPoc = pps.bottomFieldPoc != 0;
        h.deblockingControl = pps.deblockingControl != 0;
        uint32_t code = dec.SliceHeader(WriteSliceHeader(h));
        if (code != 0) {
            return code;
        }
        h264d::DecObj *ctx = dec.ctx();
        // An IDR restarts frame_num at 0, so the predecessors are cleared before NewPicture.
        // Otherwise the 0 would be measured against a count of the earlier sequence, say 5.
        if (ctx->common->nal.nalUnitType == 5) {
            ctx->common->prevRefFrameNum = 0;
            ctx->common->lastFrameNum = 0;
        }
        code = h264d::NewPicture(ctx);
        if (code != 0) {
            return code;
        }
        // reorder_list moves entries of the list that ref_list_init builds, so the two cannot be
        // swapped. Its code is the result of Begin, which is how a bad reordering command reaches
        // a test.
        h264d::ref_list_init(ctx);
        return h264d::reorder_list(ctx);
    }

    // Runs one picture from its header to the output choice and stops at the first step that
    // fails. While flush is set, h is not decoded, so its picture has to be passed again if the
    // test needs it.
    Outcome Picture(const SliceFields &h)
    {
        Outcome o;
        h264d::DecObj *ctx = dec.ctx();
        if (ctx->common->flush) {
            // The NAL unit is not parsed: the call returns the waiting picture.
            h264d::NalFields &n = ctx->common->nal;
            n.nalUnitType = h.nalType;
            // The code of Output is dropped on this path, so returned is what tells whether a
            // picture came out.
            Output(&o);
            return o;
        }
        o.code = Begin(h);
        if (o.code != 0) {
            return o;
        }
        // Read before marking, since the later steps can rewrite it: a picture sent with order
        // count 12 and operation 5 is returned with 0.
        o.poc = ctx->common->currentPic->poc;
        o.code = h264d::StorePicInDpb(ctx, ctx->common);
        if (o.code != 0) {
            return o;
        }
        h264d::EndOfPicture(ctx);
        o.code = Output(&o);
        return o;
    }

    // On a nonzero code *o stays as it was and pic is not touched, as it may still be null.
    uint32_t Output(Outcome *o)
    {
        int32_t index = -1, unreferenced = -1;
        h264d::StorablePicture *pic = nullptr;
        const uint32_t code = h264d::GetDecodeOutput(dec.ctx(), &index, &unreferenced, &pic);
        if (code == 0) {
            o->returned = true;
            o->outFrameNum = pic->frameNum;
            o->outPoc = pic->poc;
        }
        return code;
    }

    // (frame_num, long-term) of every reference picture.
    std::set<std::pair<int, bool>> References()
    {
        // A set hides which store holds which picture, but it also merges two stores with the same
        // frame_num and kind, so its size is no count of stores.
        std::set<std::pair<int, bool>> refs;
        const h264d::Dpb *dpb = dec.ctx()->common->dpb;
        for (int i = 0; i < dpb->size; i++) {
            const h264d::FrameStore *fs = dpb->fs[i];
            // A store counts only with refMark 3. A long-term reference needs longTermMark 3 as
            // well; that mark alone leaves the store out.
            if (fs->refMark == 3) {
                refs.insert({fs->pic.frameNum, fs->longTermMark == 3});
            }
        }
        return refs;
    }

    // Gives the frame_num values in list order. Long-term pictures appear by frame_num too, so an
    // IDR kept as long-term shows as 0.
    std::vector<int> List0()
    {
        std::vector<int> frameNums;
        // The loop stops at listLength[0] because refList can hold pointers beyond it that are not
        // part of the list.
        for (int i = 0; i < dec.ctx()->listLength[0]; i++) {
            frameNums.push_back(dec.ctx()->refList[0][i]->frameNum);
        }
        return frameNums;
    }
};

TEST(PictureOrder, TypeZeroWrapsAndIgnoresNonReferencePredecessors)
{
    PictureSim sim;
    sim.sps.log2MaxPocLsbMinus4 = 0;  // MaxPicOrderCntLsb 16
    sim.sps.numRefFrames = 1;
    sim.Start();
    // With a range of 16, a step up of more than 8 lowers the high part by 16 and a step down of 8
    // or more raises it. From 0, lsb 10 gives 10 - 16 = -6. The next lsb 4 gives 4, counted from
    // the IDR; counted from the -6 it would give -12. Later, lsb 14 to 0 gives 16, and 18 followed
    // by lsb 12 gives 12.
    struct Row {
        SliceFields h;
        int32_t poc;
    } rows[] = {
        {PictureSim::Idr(0), 0},
        {PictureSim::P(1, 10, 0), -6},  // non-reference: below the IDR, and no predecessor
        {PictureSim::P(1, 4), 4},
        {PictureSim::P(2, 8), 8},
        {PictureSim::P(3, 14), 14},
        {PictureSim::P(4, 0), 16},      // lsb wraps
        {PictureSim::P(5, 2), 18},
        {PictureSim::P(6, 12), 12},     // a jump of more than half the range counts backwards
        {PictureSim::P(7, 2), 18},
        {PictureSim::P(8, 8), 24},
        {PictureSim::P(9, 14), 30},
        {PictureSim::P(10, 4), 36},
    };
    for (const Row &r : rows) {
        const Outcome o = sim.Picture(r.h);
        ASSERT_EQ(o.code, 0u) << r.poc;
        EXPECT_EQ(o.poc, r.poc);
        EXPECT_TRUE(o.returned);
        EXPECT_EQ(o.outPoc, r.poc);  // every picture is returned on its own call
    }
}

TEST(PictureOrder, BottomDeltaLowersTheFrameCount)
{
    PictureSim sim;
    sim.pps.bottomFieldPoc = 1;
    sim.Start();
    SliceFields h = PictureSim::Idr(6);
    // The bottom count is 6 - 2 = 4, and a frame takes the smaller of its two field counts. The
    // header carries this delta only because bottomFieldPoc is set in the PPS.
    h.deltaPocBottom = -2;
    const Outcome o = sim.Picture(h);
    ASSERT_EQ(o.code, 0u);
    EXPECT_EQ(o.poc, 4);
    EXPECT_EQ(sim.dec.ctx()->common->topFieldOrderCnt, 6);
    EXPECT_EQ(sim.dec.ctx()->common->bottomFieldOrderCnt, 4);
}

TEST(PictureOrder, TypeOneCycles)
{
    PictureSim sim;
    sim.sps.pocType = 1;
    // One cycle adds 2 + 4 = 6, so frame_num 1 gives 2 and frame_num 2 gives 6. A non-reference
    // picture counts one frame less, so frame_num 3 gives 6 - 1 = 5. The reference with frame_num
    // 3 opens the second cycle: 6 + 2 plus its own delta of 1 is 9.
    sim.sps.offsetsForRefFrame = {2, 4};
    sim.sps.offsetNonRef = -1;
    sim.sps.numRefFrames = 2;
    // With 0 here the slice header carries the delta, which the last row needs to reach 9.
    sim.sps.deltaAlwaysZero = 0;
    sim.Start();
    struct Row {
        SliceFields h;
        int64_t delta0;
        int32_t poc;
    } rows[] = {
        {PictureSim::Idr(), 0, 0},
        {PictureSim::P(1, 0), 0, 2},
        {PictureSim::P(2, 0), 0, 6},
        {PictureSim::P(3, 0, 0), 0, 5},   // non-reference
        {PictureSim::P(3, 0), 1, 9},
    };
    for (const Row &r : rows) {
        SliceFields h = r.h;
        h.deltaPoc0 = r.delta0;
        const Outcome o = sim.Picture(h);
        ASSERT_EQ(o.code, 0u) << r.poc;
        EXPECT_EQ(o.poc, r.poc);
    }
}

TEST(PictureOrder, TypeTwoFollowsFrameNumAcrossItsWrap)
{
    PictureSim sim;
    sim.sps.pocType = 2;
    sim.sps.numRefFrames = 1;
    sim.Start();
    ASSERT_EQ(sim.Picture(PictureSim::Idr()).poc, 0);
    int32_t expected = 0;
    // When frame_num falls from 15 to 0 the offset grows by 16, so n = 16 gives 2 * (16 + 0) = 32
    // and n = 17 gives 34.
    for (int n = 1; n <= 17; n++) {
        const Outcome o = sim.Picture(PictureSim::P(n % 16, 0));
        ASSERT_EQ(o.code, 0u) << n;
        expected = 2 * n;
        EXPECT_EQ(o.poc, expected) << n;
    }
    // A non-reference picture sits one below the even count of its frame_num: 35 here, still above
    // the 34 of the last reference.
    const Outcome nonRef = sim.Picture(PictureSim::P(2, 0, 0));
    EXPECT_EQ(nonRef.poc, 2 * (16 + 2) - 1);
}

TEST(PictureOrder, MmcoFiveStartsFrameNumAndOrderAgain)
{
    PictureSim sim;
    sim.sps.numRefFrames = 3;
    sim.Start();
    sim.Picture(PictureSim::Idr(0));
    sim.Picture(PictureSim::P(1, 6));
    SliceFields five = PictureSim::P(2, 12);
    // adaptive selects the operation list in place of the sliding window, and the 0 ends that
    // list. Operation 5 drops the IDR and picture 1, and the current picture, sent with frame_num
    // 2 and order count 12, goes on as 0 and 0.
    five.adaptive = true;
    five.mmco = {{5}, {0}};
    const Outcome o = sim.Picture(five);
    ASSERT_EQ(o.code, 0u);
    EXPECT_TRUE(o.returned);
    EXPECT_EQ(o.outPoc, 0);
    EXPECT_EQ(o.outFrameNum, 0);
    EXPECT_EQ(sim.References(), (std::set<std::pair<int, bool>>{{0, false}}));
    // The next picture counts from the reset picture, as after an IDR.
    const Outcome next = sim.Picture(PictureSim::P(1, 2));
    ASSERT_EQ(next.code, 0u);
    EXPECT_EQ(next.poc, 2);
    // The 0 is the picture that was sent as frame_num 2; the IDR is no longer a reference.
    EXPECT_EQ(sim.List0(), std::vector<int>{0});
}

TEST(Marking, SlidingWindowKeepsNumRefFrames)
{
    PictureSim sim;
    sim.sps.numRefFrames = 1;
    sim.Start();
    ASSERT_EQ(sim.Picture(PictureSim::Idr()).code, 0u);
    // There is one store more than numRefFrames, because the picture being decoded needs a place
    // while the reference is still held.
    ASSERT_EQ(sim.dec.ctx()->common->dpb->size, 2);
    for (int n = 1; n < 6; n++) {
        const Outcome o = sim.Picture(PictureSim::P(n, 2 * n));
        ASSERT_EQ(o.code, 0u);
        EXPECT_EQ(o.outFrameNum, n);
        // The window is full with one reference, so picture n pushes out picture n - 1.
        EXPECT_EQ(sim.References(), (std::set<std::pair<int, bool>>{{n, false}}));
    }
}

TEST(Marking, NoReferenceFramesReuseTheOneStore)
{
    PictureSim sim;
    sim.sps.numRefFrames = 0;
    sim.Start();
    for (int i = 0; i < 3; i++) {
        const Outcome o = sim.Picture(PictureSim::Idr(2 * i));
        ASSERT_EQ(o.code, 0u);
        EXPECT_TRUE(o.returned);
        ASSERT_EQ(sim.dec.ctx()->common->dpb->size, 1);
    }
}

TEST(Marking, SlidingWindowWithOnlyLongTermReferencesFails)
{
    PictureSim sim;
    sim.sps.numRefFrames = 1;
    sim.Start();
    SliceFields idr = PictureSim::Idr();
    // The IDR becomes a long-term reference. The sliding window removes short-term pictures only,
    // so with numRefFrames 1 picture 1 finds no room and nothing to remove.
    idr.longTermReference = 1;
    ASSERT_EQ(sim.Picture(idr).code, 0u);
    EXPECT_EQ(sim.References(), (std::set<std::pair<int, bool>>{{0, true}}));
    const Outcome o = sim.Picture(PictureSim::P(1, 2));
    EXPECT_EQ(sim.List0(), std::vector<int>{0});  // the long-term picture is the whole list
    EXPECT_EQ(o.code, 0xF020400Bu);
    EXPECT_FALSE(o.returned);
}

TEST(Marking, EachMemoryManagementOperation)
{
    using Refs = std::set<std::pair<int, bool>>;
    // An operation names a short-term picture by its distance from the current frame_num, less
    // one. In picture 5, {1, 1} drops 5 - 2 = 3, and {3, 2, 1} gives 5 - 3 = 2 the long-term index
    // 1. In picture 4, {3, 0, 0} gives 4 - 1 = 3 the index 0, which {2, 0} or {4, 0} of picture 5
    // then drops.
    struct Row {
        const char *name;
        std::vector<std::vector<int>> earlier;  // operations of picture 4 (frame_num 4)
        std::vector<std::vector<int>> ops;      // operations of picture 5
        Refs refs;
    } rows[] = {
        {"1: frame_num 3", {}, {{1, 1}, {0}}, {{1, false}, {2, false}, {4, false}, {5, false}}},
        {"2: long-term 0", {{3, 0, 0}, {0}}, {{2, 0}, {0}}, {{1, false}, {2, false}, {4, false}, {5, false}}},
        {"3: frame_num 2 to long-term 1", {}, {{3, 2, 1}, {0}},
         {{1, false}, {2, true}, {3, false}, {4, false}, {5, false}}},
        {"4: no long-term index", {{3, 0, 0}, {0}}, {{4, 0}, {0}}, {{1, false}, {2, false}, {4, false}, {5, false}}},
        {"5: all gone", {}, {{5}, {0}}, {{0, false}}},
        {"6: current long-term 2", {}, {{6, 2}, {0}}, {{1, false}, {2, false}, {3, false}, {4, false}, {5, true}}},
    };
    for (const Row &r : rows) {
        PictureSim sim;
        sim.sps.numRefFrames = 5;
        sim.Start();
        ASSERT_EQ(sim.Picture(PictureSim::Idr()).code, 0u);
        SliceFields h;
        for (int n = 1; n <= 3; n++) {
            ASSERT_EQ(sim.Picture(PictureSim::P(n, 2 * n)).code, 0u);
        }
        h = PictureSim::P(4, 8);
        // Without earlier operations picture 4 goes through the sliding window, which removes
        // nothing: pictures 0 to 3 fill four of the five places.
        h.adaptive = !r.earlier.empty();
        h.mmco = r.earlier;
        ASSERT_EQ(sim.Picture(h).code, 0u) << r.name;
        h = PictureSim::P(5, 10);
        h.adaptive = true;
        h.mmco = r.ops;
        const Outcome o = sim.Picture(h);
        ASSERT_EQ(o.code, 0u) << r.name;
        // Adaptive marking keeps the IDR (frame_num 0) beside them, except after operation 5.
        Refs refs = sim.References();
        refs.erase({0, false});
        Refs want = r.refs;
        // In this row {0, false} is the current picture after its reset, not the IDR, so the set
        // is compared without the erase.
        if (std::string(r.name).rfind("5:", 0) == 0) {
            EXPECT_EQ(sim.References(), want) << r.name;
            continue;
        }
        EXPECT_EQ(refs, want) << r.name;
    }
}

TEST(Marking, OperationFiveAloneKeepsTheCurrentFrameNumAndOrder)
{
    PictureSim sim;
    sim.sps.numRefFrames = 3;
    sim.Start();
    ASSERT_EQ(sim.Picture(PictureSim::Idr()).code, 0u);
    ASSERT_EQ(sim.Picture(PictureSim::P(1, 2)).code, 0u);
    ASSERT_EQ(sim.Begin(PictureSim::P(2, 4)), 0u);
    h264d::Common *common = sim.dec.ctx()->common;
    // Called directly, without the rest of the marking. Through Picture the same operation ends
    // with frame_num 0 and order count 0, so that reset belongs to another step and must not move
    // in here.
    h264d::MemMgrCtrlOp5(common, common->dpb);
    EXPECT_EQ(common->currentPic->frameNum, 2);
    EXPECT_EQ(common->currentPic->poc, 4);
    EXPECT_EQ(common->flush, 1);
    EXPECT_EQ(common->maxLongTermFrameIdx, -1);
    for (int i = 0; i < common->dpb->size; i++) {
        // The current store is skipped, since its own marking has not been run.
        if (common->dpb->fs[i] != common->currentFs) {
            EXPECT_NE(common->dpb->fs[i]->refMark, 3) << i;
        }
    }
}

// Frames inserted for skipped frame_num values: the window wraps frame_num against each
// inserted frame, none of them is ever returned, and each holds the samples of the last
// reference before the gap.
TEST(Marking, FrameNumGapInsertsWindowedFrames)
{
    using Refs = std::set<std::pair<int, bool>>;
    struct Row {
        int lastFrameNum;  // P pictures 1..lastFrameNum follow the IDR
        int gapTo;
        Refs refs;
        int prevRef;
    } rows[] = {
        {1, 5, {{2, false}, {3, false}, {4, false}}, 4},
        {1, 2, {{0, false}, {1, false}}, 1},     // no gap
        {14, 2, {{15, false}, {0, false}, {1, false}}, 1},  // across the wrap of MaxFrameNum 16
    };
    for (const Row &r : rows) {
        PictureSim sim;
        sim.sps.numRefFrames = 3;
        // Picture 14 has lsb 28, which needs five bits; 2 + 4 gives six.
        sim.sps.log2MaxPocLsbMinus4 = 2;
        sim.Start();
        ASSERT_EQ(sim.Picture(PictureSim::Idr()).code, 0u);
        for (int n = 1; n <= r.lastFrameNum; n++) {
            ASSERT_EQ(sim.Picture(PictureSim::P(n, 2 * n)).code, 0u);
        }
        h264d::DecObj *ctx = sim.dec.ctx();
        // The samples of the last reference before the gap, which every inserted frame carries.
        const size_t blockBytes = static_cast<size_t>(ctx->common->pictureBytes + ctx->common->borderBytes);
        std::vector<uint8_t> last;
        for (int i = 0; i < ctx->common->dpb->size; i++) {
            const h264d::FrameStore *fs = ctx->common->dpb->fs[i];
            // If no store matches, last stays empty and the size assertion below stops the test
            // before the comparison.
            if (h264d::ShortTermRef(fs) && fs->pic.frameNum == r.lastFrameNum) {
                last.assign(fs->buffer, fs->buffer + blockBytes);
            }
        }
        ASSERT_EQ(last.size(), blockBytes);
        // frame_num is put straight into the slice, so only the gap filling runs. From 1 to 5 it
        // inserts 2, 3 and 4, and the window of three drops 0 and 1. From 14 to 2 it inserts 15, 0
        // and 1. prevRefFrameNum ends one before gapTo in both.
        ctx->slice.frame_num = r.gapTo;
        ASSERT_EQ(h264d::FillFrameNumGap(ctx, ctx->common), 0u) << r.gapTo;
        EXPECT_EQ(sim.References(), r.refs) << r.gapTo;
        EXPECT_EQ(ctx->common->prevRefFrameNum, r.prevRef);
        for (int i = 0; i < ctx->common->dpb->size; i++) {
            const h264d::FrameStore *fs = ctx->common->dpb->fs[i];
            // The mark keeps an inserted frame out of the output choice; the decoded pictures have
            // it because they were already returned.
            EXPECT_TRUE(fs->status & h264d::kFsOutputDone) << i;
            // Inserted frames are those nearer to gapTo than the last reference, modulo 16. For 14
            // to 2 the last reference is 4 away, and 15, 0 and 1 are 3, 2 and 1 away. The + 16
            // keeps the left side of % from being negative. In the row without a gap nothing
            // passes.
            if (h264d::ShortTermRef(fs) && fs->pic.frameNum != r.lastFrameNum &&
                (r.gapTo - fs->pic.frameNum + 16) % 16 < (r.gapTo - r.lastFrameNum + 16) % 16) {
                ASSERT_NE(fs->pic.y, nullptr);
                // The luma plane starts inside the store's own buffer, past the top border rows
                // and the left border, so the equal bytes below are a copy and not a shared
                // pointer.
                EXPECT_EQ(fs->pic.y, fs->buffer + h264d::kLumaBorder * fs->pic.pitch + h264d::kLumaBorder);
                EXPECT_EQ(std::memcmp(fs->buffer, last.data(), blockBytes), 0) << "frame_num " << fs->pic.frameNum;
            }
        }
    }
    // Only long-term references and no room: the window has nothing to remove.
    PictureSim sim;
    sim.sps.numRefFrames = 1;
    sim.Start();
    SliceFields idr = PictureSim::Idr();
    idr.longTermReference = 1;
    ASSERT_EQ(sim.Picture(idr).code, 0u);
    h264d::DecObj *ctx = sim.dec.ctx();
    // After frame_num 0 a 2 skips 1, so one frame has to be inserted.
    ctx->slice.frame_num = 2;
    EXPECT_EQ(h264d::FillFrameNumGap(ctx, ctx->common), 0xF020400Bu);
}

TEST(List0, OrderWrapAndLength)
{
    // frame_num wraps: with MaxFrameNum 16 and CurrPicNum 1, frame_num 15 has PicNum -1.
    PictureSim sim;
    sim.sps.numRefFrames = 2;
    sim.Start();
    ASSERT_EQ(sim.Picture(PictureSim::Idr()).code, 0u);
    for (int n = 1; n <= 16; n++) {
        ASSERT_EQ(sim.Picture(PictureSim::P(n % 16, (2 * n) % 64)).code, 0u) << n;
    }
    SliceFields h = PictureSim::P(1, 34);
    h.override = true;
    // l0 is the number of active entries less one, so this asks for two.
    h.l0 = 1;
    ASSERT_EQ(sim.Begin(h), 0u);
    EXPECT_EQ(sim.List0(), (std::vector<int>{0, 15}));
    EXPECT_EQ(sim.dec.ctx()->refList[0][1]->picNum, -1);

    // Three short-term references and one active entry: the highest PicNum alone.
    PictureSim three;
    three.sps.numRefFrames = 3;
    three.Start();
    three.Picture(PictureSim::Idr());
    three.Picture(PictureSim::P(1, 2));
    three.Picture(PictureSim::P(2, 4));
    // This header has no override, so the length is the default of the PPS, one entry.
    ASSERT_EQ(three.Begin(PictureSim::P(3, 6)), 0u);
    EXPECT_EQ(three.List0(), std::vector<int>{2});

    // A P slice with no reference picture at all.
    PictureSim none;
    none.Start();
    EXPECT_EQ(none.Begin(PictureSim::P(0, 0)), 0xF020400Bu);
}

TEST(List0, ReorderingMoves)
{
    // {0, d} and {1, d} step d + 1 down or up from the last PicNum, starting at the current 4; {2,
    // n} names a long-term number and {3, 0} ends. {0, 2} puts 4 - 3 = 1 first, then {1, 0} puts 1
    // + 1 = 2 behind it, giving 1, 2, 3. {1, 4} steps up by 5 to 9, which belongs to no reference.
    struct Row {
        const char *name;
        std::vector<std::pair<int, int>> commands;
        uint32_t code;
        std::vector<int> list;
    } rows[] = {
        {"default", {}, 0, {3, 2, 1}},
        {"1 to the front", {{0, 2}, {3, 0}}, 0, {1, 3, 2}},
        {"1 then 2", {{0, 2}, {1, 0}, {3, 0}}, 0, {1, 2, 3}},
        {"the identity", {{0, 0}, {0, 0}, {0, 0}, {3, 0}}, 0, {3, 2, 1}},
        {"3 again at the front", {{0, 0}, {3, 0}}, 0, {3, 2, 1}},
        {"long-term 0 first", {{2, 0}, {3, 0}}, 0, {0, 3, 2}},
        {"a PicNum that is no reference", {{1, 4}, {3, 0}}, 0xF020400B, {}},
        {"a long-term number that is none", {{2, 5}, {3, 0}}, 0xF020400B, {}},
    };
    for (const Row &r : rows) {
        PictureSim sim;
        sim.sps.numRefFrames = 4;
        sim.Start();
        SliceFields idr = PictureSim::Idr();
        idr.longTermReference = 1;  // the IDR stays as long-term index 0
        ASSERT_EQ(sim.Picture(idr).code, 0u);
        for (int n = 1; n <= 3; n++) {
            ASSERT_EQ(sim.Picture(PictureSim::P(n, 2 * n)).code, 0u) << r.name;
        }
        SliceFields h = PictureSim::P(4, 8);
        h.override = true;
        // Three active entries for four references. Short-term pictures come first in the initial
        // list, so the default leaves out the long-term IDR, and moving the IDR to the front
        // pushes out 1.
        h.l0 = 2;
        h.reorder = !r.commands.empty();
        h.reorderCommands = r.commands;
        const uint32_t code = sim.Begin(h);
        EXPECT_EQ(code, r.code) << r.name;
        if (code == 0) {
            EXPECT_EQ(sim.List0(), r.list) << r.name;
            EXPECT_EQ(sim.dec.ctx()->listLength[0], 3) << r.name;
        }
    }
}

TEST(List0, ReferenceFetchStaysInsideTheActiveList)
{
    PictureSim sim;
    sim.sps.numRefFrames = 3;
    sim.Start();
    sim.Picture(PictureSim::Idr());
    sim.Picture(PictureSim::P(1, 2));
    sim.Picture(PictureSim::P(2, 4));
    SliceFields h = PictureSim::P(3, 6);
    h.override = true;
    // One active entry for three references. Index 1 then has a pointer but lies outside the list,
    // so GetRefPic must check against listLength and not for null.
    h.l0 = 0;
    ASSERT_EQ(sim.Begin(h), 0u);
    const h264d::DecObj *ctx = sim.dec.ctx();
    ASSERT_EQ(ctx->listLength[0], 1);
    EXPECT_NE(ctx->refList[0][1], nullptr);  // a stale entry stays behind the active length
    EXPECT_EQ(h264d::GetRefPic(ctx, 0), ctx->refList[0][0]);
    EXPECT_EQ(h264d::GetRefPic(ctx, 1), nullptr);
    EXPECT_EQ(h264d::GetRefPic(ctx, 2), nullptr);
    EXPECT_EQ(h264d::GetRefPic(ctx, -1), nullptr);
}

TEST(Dpb, ANewPictureNeverOverwritesAReference)
{
    PictureSim sim;
    sim.sps.numRefFrames = 1;
    sim.Start();
    ASSERT_EQ(sim.Picture(PictureSim::Idr()).code, 0u);
    ASSERT_EQ(sim.Picture(PictureSim::P(1, 2)).code, 0u);
    // Every store still a reference and none free.
    h264d::Dpb *dpb = sim.dec.ctx()->common->dpb;
    // The marks are set by hand, since numRefFrames 1 does not let both stores become references.
    // Begin must then fail rather than take one of them.
    for (int i = 0; i < dpb->size; i++) {
        dpb->fs[i]->refMark = 3;
        dpb->fs[i]->status = 1;
    }
    EXPECT_EQ(sim.Begin(PictureSim::P(2, 4)), 0xF020400Bu);
}

TEST(Output, IdrWithoutPriorPicturesAndTheOneCallDelay)
{
    PictureSim sim;
    sim.sps.numRefFrames = 2;
    sim.Start();
    ASSERT_EQ(sim.Picture(PictureSim::Idr()).code, 0u);
    ASSERT_EQ(sim.Picture(PictureSim::P(1, 2)).code, 0u);
    SliceFields idr = PictureSim::Idr();
    // The IDR itself is returned in the same call. No older picture is left waiting, so flush
    // stays 0.
    idr.noOutputOfPriorPics = 1;
    const Outcome o = sim.Picture(idr);
    ASSERT_EQ(o.code, 0u);
    EXPECT_EQ(o.outFrameNum, 0);
    EXPECT_EQ(sim.dec.ctx()->common->flush, 0);
    const h264d::Dpb *dpb = sim.dec.ctx()->common->dpb;
    int free = 0;
    for (int i = 0; i < dpb->size; i++) {
        // Status 3 is a free store. The IDR holds one of the three stores, so both earlier
        // pictures have given up theirs.
        free += dpb->fs[i]->status == 3;
    }
    EXPECT_EQ(free, 2);

    // An IDR with one older picture still waiting: that one now, the IDR on the next slice.
    PictureSim delay;
    delay.sps.numRefFrames = 2;
    delay.Start();
    ASSERT_EQ(delay.Picture(PictureSim::Idr()).code, 0u);
    ASSERT_EQ(delay.Picture(PictureSim::P(1, 2)).code, 0u);
    // The steps are run by hand because Picture would go straight on to the output, and picture 1
    // has to be put back to waiting just before that.
    ASSERT_EQ(delay.Begin(PictureSim::Idr(0)), 0u);
    h264d::DecObj *ctx = delay.dec.ctx();
    ASSERT_EQ(h264d::StorePicInDpb(ctx, ctx->common), 0u);
    h264d::EndOfPicture(ctx);
    h264d::FrameStore *older = nullptr;
    for (int i = 0; i < ctx->common->dpb->size; i++) {
        if (ctx->common->dpb->fs[i]->pic.frameNum == 1) {
            older = ctx->common->dpb->fs[i];
        }
    }
    ASSERT_NE(older, nullptr);
    older->status &= ~1;  // still waiting for output
    Outcome first;
    ASSERT_EQ(delay.Output(&first), 0u);
    EXPECT_EQ(first.outFrameNum, 1);
    EXPECT_EQ(ctx->common->flush, 1);
    // This P slice only brings out the waiting IDR, hence frame_num 0; it is not decoded itself.
    const Outcome second = delay.Picture(PictureSim::P(1, 2));
    EXPECT_TRUE(second.returned);
    EXPECT_EQ(second.outFrameNum, 0);
    EXPECT_EQ(ctx->common->flush, 0);
}

TEST(Dpb, RebuiltWhenNumRefFramesChanges)
{
    PictureSim sim;
    sim.sps.numRefFrames = 2;
    sim.Start();
    ASSERT_EQ(sim.Picture(PictureSim::Idr()).code, 0u);
    ASSERT_EQ(sim.Picture(PictureSim::P(1, 2)).code, 0u);
    // Kept only as an address to look up later. The rebuild frees the store, so it must not be
    // dereferenced after that.
    h264d::FrameStore *before = sim.dec.ctx()->common->dpb->fs[0];
    sim.sps.numRefFrames = 4;
    ASSERT_EQ(sim.dec.Sps(WriteSps(sim.sps)), 0u);
    ASSERT_EQ(sim.Picture(PictureSim::Idr()).code, 0u);
    // Fetched again, because pointers taken before the rebuild no longer hold.
    const h264d::Dpb *dpb = sim.dec.ctx()->common->dpb;
    EXPECT_EQ(dpb->size, 5);
    EXPECT_EQ(sim.References(), (std::set<std::pair<int, bool>>{{0, false}}));
    EXPECT_FALSE(sim.dec.callbacks().blocks.count(before));  // the old stores are gone
}

}  // namespace
