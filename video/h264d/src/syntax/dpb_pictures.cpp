// The life of a picture in the decoded-picture buffer: a store chosen at its start, reference
// marking after it (sliding window or memory management control operations), the order-count
// predecessors, and the one picture returned for it.
#include "syntax/h264d_syntax.h"

namespace h264d {

// Takes the first store in table order that carries no reference mark and has both status bits
// set. An empty slot met before such a store ends the search with the memory error, even if a
// later slot would do. On either error currentFs keeps its old value.
uint32_t DpbInitBuffer(Common *common)
{
    Dpb *dpb = common->dpb;
    for (int32_t i = 0; i < dpb->size; i++) {
        FrameStore *fs = dpb->fs[i];
        if (fs == nullptr) {
            return IQV264D_ERR_MEMORY;
        }
        // Status must equal kFsFree exactly. A non-reference picture starts with status 2
        // (NewPicture), output adds 1, and the resulting 3 makes its store eligible here; a
        // picture with just one of the bits still holds its store.
        if (fs->refMark == 0 && fs->status == kFsFree) {
            common->currentFs = fs;
            return IQV264D_OK;
        }
    }
    // No free store: the previous one is decoded into again, but never while it is still a
    // reference, as the new picture would predict from itself.
    if (common->currentFs == nullptr || common->currentFs->refMark != 0) {
        return IQV264D_ERR_SYNTAX;
    }
    return IQV264D_OK;
}

// Both new blocks are obtained before either old one is freed, so a failure leaves the store
// usable. The plane pointers in fs->pic are not touched here: DpbInitPic must run afterwards to
// derive them from the new buffer.
uint32_t DpbStoreRealloc(DecObj *ctx, Common *common, FrameStore *fs)
{
    const int32_t blockBytes = common->pictureBytes + common->borderBytes;
    const int32_t w = ctx->widthInMbs, h = ctx->heightInMbs;
    int32_t index = 0;
    while (index < common->dpb->size && common->dpb->fs[index] != fs) {
        index++;
    }
    // The working copy receives the new buffer and rawBase, so fs still names the old blocks until
    // both allocations have succeeded.
    FrameStore fresh = *fs;
    if (!AllocStoreSamples(ctx, &fresh, index, blockBytes)) {
        return IQV264D_ERR_MEMORY;
    }
    auto *mbInfo = static_cast<uint8_t *>(MmMallocNotReset(&ctx->mm, kMbInfoBytes * w * h, kMmAlign));
    if (mbInfo == nullptr) {
        MmFreeRaw(&ctx->mm, fresh.rawBase);
        return IQV264D_ERR_MEMORY;
    }
    MmFreeRaw(&ctx->mm, fs->rawBase);
    MmFree(&ctx->mm, fs->pic.mbInfo);
    fs->buffer = fresh.buffer;
    fs->rawBase = fresh.rawBase;
    fs->pic.mbInfo = mbInfo;
    return IQV264D_OK;
}

uint32_t DpbInitBufferRealloc(DecObj *ctx, Common *common)
{
    // A store keeps the blocks it was given for the sequence's size: a new picture is written
    // over the old one whole, borders included. A fresh 3 MiB block per 1080p picture, freed a
    // picture later, made the caller's allocator hand the pages back and fault them in again,
    // a fifth of the decoding time.
    FrameStore *fs = common->currentFs;
    if (fs->buffer != nullptr && fs->pic.mbInfo != nullptr) {
        return IQV264D_OK;
    }
    const uint32_t status = DpbStoreRealloc(ctx, common, fs);
    if (status != IQV264D_OK) {
        // With currentFs null, DpbInitBuffer cannot fall back on this store and must find a free
        // one or fail.
        common->currentFs = nullptr;
        common->currentPic = nullptr;
    }
    return status;
}

// Needs currentFs chosen and picOrderCnt already computed, as it copies both into the picture
// record.
void DpbInitPic(DecObj *ctx, int32_t frameNum)
{
    Common *common = ctx->common;
    FrameStore *fs = common->currentFs;
    // All marks start at zero, so ShortTermRef and LongTermRef are false for the picture while it
    // is decoded; StorePicInDpb sets them once it is complete. Status 0 means neither output nor
    // free.
    fs->refMark = 0;
    fs->longTermMark = 0;
    fs->status = 0;
    StorablePicture &pic = fs->pic;
    pic.isReference = 0;
    pic.isLongTerm = 0;
    pic.poc = common->picOrderCnt;
    pic.frameNum = frameNum;
    pic.frameNumWrap = frameNum;
    pic.picNum = frameNum;
    pic.longTermFrameIdx = 0;
    pic.longTermPicNum = 0;
    pic.widthInMbs = ctx->widthInMbs;
    pic.heightInMbs = ctx->heightInMbs;
    pic.spare = nullptr;
    pic.reserved = 0;
    pic.owner = fs;
    SetPlanePointers(fs, ctx->widthInMbs, ctx->heightInMbs);
    common->currentPic = &pic;
}

// Sets up decoding of one picture: free the stores at an IDR, choose a store, make sure it has
// blocks, compute the order count, then fill in the record. An error returns at once, leaving
// newPicture set as it was.
uint32_t NewPicture(DecObj *ctx)
{
    Common *common = ctx->common;
    const bool idr = common->nal.nalUnitType == 5;
    if (idr) {
        ForEachStore(common->dpb, [](FrameStore *fs) {
            fs->refMark = 0;
            fs->longTermMark = 0;
            fs->status = kFsFree;
            fs->pic.isReference = 0;
            fs->pic.isLongTerm = 0;
        });
    }
    FrameStore *previous = common->currentFs;
    uint32_t status = DpbInitBuffer(common);
    if (status != IQV264D_OK) {
        return status;
    }
    // Skipped when DpbInitBuffer fell back on the previous store, recognisable by the same pointer
    // with a status other than kFsFree.
    if (common->currentFs != previous || previous == nullptr || previous->status == kFsFree) {
        status = DpbInitBufferRealloc(ctx, common);
        if (status != IQV264D_OK) {
            return status;
        }
    }
    MbReset(&ctx->mb);
    // Must come before DpbInitPic, which stores the resulting picOrderCnt as the picture's poc.
    status = DecodePoc(ctx);
    if (status != IQV264D_OK) {
        return status;
    }
    const int32_t frameNum = ctx->slice.frame_num;
    DpbInitPic(ctx, frameNum);
    common->hadMmco5 = 0;
    if (common->nal.nalRefIdc != 0) {
        common->currentPic->isReference = 1;
        common->prevRefFrameNum = frameNum;
    } else {
        common->currentFs->status |= kFsNotForReference;
    }
    common->lastFrameNum = frameNum;
    common->newPicture = 0;
    return IQV264D_OK;
}

// Applies the reference marking of the finished picture. An IDR unmarks every other store; any
// other reference picture goes through memory management control operations or the sliding window,
// never both.
uint32_t StorePicInDpb(DecObj *ctx, Common *common)
{
    FrameStore *current = common->currentFs;
    const SliceHeader &slice = ctx->slice;
    if (common->nal.nalUnitType == 5) {
        UnmarkForReference(common->dpb, current);
        if (slice.no_output_of_prior_pics_flag) {
            ForEachStore(common->dpb, [&](FrameStore *fs) {
                if (fs != current) {
                    fs->status = kFsFree;
                }
            });
        }
        current->pic.isReference = 1;
        current->refMark = kMarked;
        if (slice.long_term_reference_flag) {
            current->pic.longTermFrameIdx = 0;
            current->pic.longTermPicNum = 0;
            // refMark stays set as well: it is the non-zero longTermMark that makes ShortTermRef
            // false and LongTermRef true.
            current->longTermMark = kMarked;
            current->pic.isLongTerm = 1;
            common->maxLongTermFrameIdx = 0;
        } else {
            current->longTermMark = 0;
            common->maxLongTermFrameIdx = -1;
        }
        common->flush = 1;
        return IQV264D_OK;
    }
    if (current->pic.isReference) {
        const uint32_t status = slice.adaptive_ref_pic_marking_mode_flag
                                    ? AdaptiveMemoryMarking(common, common->dpb, slice)
                                    : SlidingWindowProcess(common->dpb, current, ctx->activeSps->num_ref_frames);
        if (status != IQV264D_OK) {
            return status;
        }
    }
    // DpbInitPic cleared isLongTerm, so a set flag here comes from the marking step just done, and
    // the long-term marks must not be overwritten.
    if (!current->pic.isLongTerm) {
        current->refMark = current->pic.isReference ? kMarked : 0;
        current->longTermMark = 0;
    }
    return IQV264D_OK;
}

// Must run after StorePicInDpb, which raises flush at an IDR, and before GetDecodeOutput, which
// may clear it; otherwise the predecessors would not be reset.
void EndOfPicture(DecObj *ctx)
{
    Common *common = ctx->common;
    if (common->flush) {
        common->prevRefFrameNum = 0;
        common->lastFrameNum = 0;
        common->prevPicOrderCntMsb = 0;
        common->prevFrameNumOffset = 0;
        // After operation 5 the order count is taken relative to the picture itself: a top field
        // count of 20 with picOrderCnt 18 leaves 2 as the predecessor.
        common->prevPicOrderCntLsb =
            common->hadMmco5 ? common->topFieldOrderCnt - common->picOrderCnt : common->topFieldOrderCnt;
    } else {
        common->prevFrameNumOffset = common->frameNumOffset;
        // Non-reference pictures leave the order-count predecessors alone, while the frame number
        // offset above follows every picture.
        if (common->currentPic->isReference) {
            common->prevPicOrderCntMsb = common->picOrderCntMsb;
            common->prevPicOrderCntLsb = ctx->slice.pic_order_cnt_lsb;
        }
    }
    // Older pictures still waiting for output are dropped: every completed picture is returned
    // at once.
    const int32_t currentPicNum = common->currentPic->picNum;
    ForEachStore(common->dpb, [&](FrameStore *fs) {
        if (fs->pic.y != nullptr && fs->pic.cb != nullptr && fs->pic.cr != nullptr && !(fs->status & kFsOutputDone) &&
            fs->pic.picNum != currentPicNum) {
            // A waiting non-reference store goes from 2 to 3 and is thereby free; a reference goes
            // from 0 to 1 and keeps its store.
            fs->status |= kFsOutputDone;
        }
    });
}

// Picks the waiting picture with the lowest poc, the first in table order on ties, and falls back
// on the current one. After an IDR the other stores are normally all output or free, so there are
// 0 candidates, flush is cleared and the current picture is returned.
uint32_t GetDecodeOutput(DecObj *ctx, int32_t *index, int32_t *unreferenced, StorablePicture **pic)
{
    Common *common = ctx->common;
    Dpb *dpb = common->dpb;
    if (dpb->size == 0) {
        return IQV264D_ERR_SYNTAX;
    }
    FrameStore *current = common->currentFs;
    int32_t chosen = -1, candidates = 0;
    for (int32_t i = 0; i < dpb->size; i++) {
        FrameStore *fs = dpb->fs[i];
        if (fs == nullptr || (fs->status & kFsOutputDone) || (common->flush && fs == current)) {
            continue;
        }
        candidates++;
        if (chosen < 0 || fs->pic.poc < dpb->fs[chosen]->pic.poc) {
            chosen = i;
        }
    }
    // For an IDR a single remaining candidate keeps flush raised, since that older picture is the
    // one returned by this call; for other pictures one candidate is enough to end it.
    if (common->flush && candidates <= 1) {
        const bool idr = common->nal.nalUnitType == 5;
        if (!idr) {
            common->flush = 0;
        } else if (candidates == 0) {
            common->flush = 0;
        }
    }
    FrameStore *out = chosen >= 0 ? dpb->fs[chosen] : current;
    if (out == nullptr || out->pic.y == nullptr) {
        out = current;
    }
    // Nothing can be returned, so the three outputs stay unwritten. If no store is free either,
    // the oldest short-term reference is given up before failing.
    if (out == nullptr || out->pic.y == nullptr) {
        bool anyFree = false;
        ForEachStore(dpb, [&](FrameStore *fs) { anyFree = anyFree || fs->status == kFsFree; });
        if (!anyFree) {
            FrameStore *oldest = OldestShortTerm(dpb, nullptr);
            if (oldest != nullptr) {
                UnmarkFrameStore(oldest);
            }
        }
        return IQV264D_ERR_SYNTAX;
    }
    *unreferenced = (out->status & kFsNotForReference) ? 1 : 0;
    // For a non-reference picture this completes kFsFree, so the next NewPicture may decode over
    // the samples that *pic points to.
    out->status |= kFsOutputDone;
    for (int32_t i = 0; i < dpb->size; i++) {
        if (dpb->fs[i] == out) {
            *index = i;
        }
    }
    *pic = &out->pic;
    return IQV264D_OK;
}

}  // namespace h264d
