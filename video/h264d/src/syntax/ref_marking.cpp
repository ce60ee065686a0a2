// Reference marking: the sliding window, the memory management control operations one routine
// each, and the frames inferred for a gap in frame_num.
#include <cstring>

#include "syntax/h264d_syntax.h"

namespace h264d {

// Age is judged by frameNumWrap, not frameNum, so frames from before a frame_num wrap count as
// older. The caller must have brought frameNumWrap up to date. Returns null when no short-term
// reference is left; on a tie the first store visited wins.
FrameStore *OldestShortTerm(Dpb *dpb, const FrameStore *except)
{
    FrameStore *oldest = nullptr;
    ForEachStore(dpb, [&](FrameStore *fs) {
        if (fs != except && ShortTermRef(fs) && (oldest == nullptr || fs->pic.frameNumWrap < oldest->pic.frameNumWrap)) {
            oldest = fs;
        }
    });
    return oldest;
}

void UnmarkForReference(Dpb *dpb, const FrameStore *except)
{
    ForEachStore(dpb, [&](FrameStore *fs) {
        if (fs != except) {
            UnmarkFrameStore(fs);
        }
    });
}

// Frees a long-term index before it is given to another frame. The except store keeps its marking
// even if it already holds that index.
void UnmarkLongTermFrameForReferenceByFrameIdx(Dpb *dpb, int32_t longTermFrameIdx, const FrameStore *except)
{
    ForEachStore(dpb, [&](FrameStore *fs) {
        if (fs != except && LongTermRef(fs) && fs->pic.longTermFrameIdx == longTermFrameIdx) {
            UnmarkFrameStore(fs);
        }
    });
}

// Makes room for one more reference: it unmarks until fewer than numRefFrames remain, not counting
// current. With 4 allowed and 4 marked, one goes and 3 stay.
uint32_t SlidingWindowProcess(Dpb *dpb, const FrameStore *current, int32_t numRefFrames)
{
    // A stream that allows 0 reference frames is handled as if it allowed 1; otherwise count <
    // window could not be met.
    const int32_t window = numRefFrames > 1 ? numRefFrames : 1;
    for (;;) {
        int32_t count = 0;
        ForEachStore(dpb, [&](FrameStore *fs) {
            if (fs != current && (LongTermRef(fs) || ShortTermRef(fs))) {
                count++;
            }
        });
        if (count < window) {
            return IQV264D_OK;
        }
        FrameStore *oldest = OldestShortTerm(dpb, current);
        // Long-term frames count towards the window but are not removed by it. If they fill it
        // alone, there is nothing to slide out and the picture is rejected.
        if (oldest == nullptr) {
            return IQV264D_ERR_SYNTAX;
        }
        UnmarkFrameStore(oldest);
    }
}

// Unmarks the first short-term frame with this picNum. A number that matches nothing is ignored,
// not reported.
void MemMgrCtrlOp1(Dpb *dpb, int32_t picNumX)
{
    for (int32_t k = 0; k < dpb->size; k++) {
        FrameStore *fs = dpb->fs[k];
        if (fs != nullptr && ShortTermRef(fs) && fs->pic.picNum == picNumX) {
            UnmarkFrameStore(fs);
            return;
        }
    }
}

void MemMgrCtrlOp2(Dpb *dpb, int32_t longTermPicNum)
{
    ForEachStore(dpb, [&](FrameStore *fs) {
        if (LongTermRef(fs) && fs->pic.longTermPicNum == longTermPicNum) {
            UnmarkFrameStore(fs);
        }
    });
}

// Turns a short-term reference into a long-term one, leaving its samples in place. The previous
// holder of the index is unmarked first, so that the index names one frame; this happens even if
// picNumX then matches nothing.
void MemMgrCtrlOp3(Dpb *dpb, int32_t picNumX, int32_t longTermFrameIdx)
{
    UnmarkLongTermFrameForReferenceByFrameIdx(dpb, longTermFrameIdx, nullptr);
    for (int32_t k = 0; k < dpb->size; k++) {
        FrameStore *fs = dpb->fs[k];
        if (fs != nullptr && fs->refMark == kMarked && !fs->pic.isLongTerm && fs->pic.picNum == picNumX) {
            fs->pic.longTermFrameIdx = longTermFrameIdx;
            fs->pic.longTermPicNum = longTermFrameIdx;
            // Both the picture flag and the store mark must change together: ref_list_init selects
            // by longTermMark, GetLongTermPic by isLongTerm.
            fs->pic.isLongTerm = 1;
            fs->longTermMark = kMarked;
            return;
        }
    }
}

// The value arrives plus one so that 0 can mean no long-term indices: the limit becomes -1 and
// every index of 0 or more is above it. A value of 2 keeps indices 0 and 1.
void MemMgrCtrlOp4(Common *common, Dpb *dpb, int32_t maxLongTermFrameIdxPlus1)
{
    common->maxLongTermFrameIdx = maxLongTermFrameIdxPlus1 - 1;
    const FrameStore *current = common->currentFs;
    ForEachStore(dpb, [&](FrameStore *fs) {
        if (fs != current && LongTermRef(fs) && fs->pic.longTermFrameIdx > common->maxLongTermFrameIdx) {
            UnmarkFrameStore(fs);
        }
    });
}

// Drops the other references and leaves the current store marked as it was. The limit of -1 allows
// no long-term index until operation 4 raises it.
void MemMgrCtrlOp5(Common *common, Dpb *dpb)
{
    common->maxLongTermFrameIdx = -1;
    UnmarkForReference(dpb, common->currentFs);
    common->flush = 1;
    common->hadMmco5 = 1;
}

// Marks the current picture itself as long-term. It is passed as the exception so that it is not
// unmarked when it already holds the index.
void MemMgrCtrlOp6(Common *common, Dpb *dpb, int32_t longTermFrameIdx)
{
    FrameStore *current = common->currentFs;
    UnmarkLongTermFrameForReferenceByFrameIdx(dpb, longTermFrameIdx, current);
    current->refMark = kMarked;
    current->longTermMark = kMarked;
    current->pic.isReference = 1;
    current->pic.isLongTerm = 1;
    current->pic.longTermFrameIdx = longTermFrameIdx;
    current->pic.longTermPicNum = longTermFrameIdx;
}

// Carries out the commands in stream order up to the first 0, or to the end of the array if there
// is none. Order matters, since a later command sees the marks left by an earlier one. An unknown
// operation is an error, but the commands before it have already taken effect.
uint32_t AdaptiveMemoryMarking(Common *common, Dpb *dpb, const SliceHeader &slice)
{
    FrameStore *current = common->currentFs;
    const int32_t currPicNum = slice.frame_num;
    for (int i = 0; i < kMaxMmcoEntries; i++) {
        // Gives the same signed form as picNum: frame_num 2 with a coded difference of 2 yields
        // -1, which is frame 15 when the maximum is 16. Operations 1 and 3 use it.
        const int32_t picNumX = currPicNum - (slice.difference_of_pic_nums_minus1[i] + 1);
        switch (slice.memory_management_control_operation[i]) {
        case 0:
            return IQV264D_OK;
        case 1:
            MemMgrCtrlOp1(dpb, picNumX);
            break;
        case 2:
            MemMgrCtrlOp2(dpb, slice.long_term_pic_num[i]);
            break;
        case 3:
            MemMgrCtrlOp3(dpb, picNumX, slice.long_term_frame_idx[i]);
            break;
        case 4:
            MemMgrCtrlOp4(common, dpb, slice.max_long_term_frame_idx_plus1[i]);
            break;
        case 5:
            MemMgrCtrlOp5(common, dpb);
            // Within the marking of a picture, operation 5 also starts its frame_num and
            // order count again, as an IDR picture would.
            current->pic.frameNum = 0;
            current->pic.poc = 0;
            break;
        case 6:
            MemMgrCtrlOp6(common, dpb, slice.long_term_frame_idx[i]);
            break;
        default:
            return IQV264D_ERR_SYNTAX;
        }
    }
    return IQV264D_OK;
}

namespace {

// The short-term reference decoded last: the one with the previous reference frame_num, else
// the largest FrameNumWrap.
FrameStore *LatestShortTerm(Dpb *dpb, int32_t prevRefFrameNum)
{
    FrameStore *latest = nullptr;
    ForEachStore(dpb, [&](FrameStore *fs) {
        // Once the frame with the previous reference frame_num is held, no later store can replace
        // it.
        if (!ShortTermRef(fs) || (latest != nullptr && latest->pic.frameNum == prevRefFrameNum)) {
            return;
        }
        if (latest == nullptr || fs->pic.frameNum == prevRefFrameNum || fs->pic.frameNumWrap > latest->pic.frameNumWrap) {
            latest = fs;
        }
    });
    return latest;
}

}  // namespace

uint32_t FillFrameNumGap(DecObj *ctx, Common *common)
{
    const Sps *sps = ctx->activeSps;
    Dpb *dpb = common->dpb;
    const int32_t maxFrameNum = int32_t{1} << common->log2MaxFrameNum;
    const int32_t frameNum = ctx->slice.frame_num;
    if (sps == nullptr || dpb == nullptr || frameNum < 0 || frameNum >= maxFrameNum) {
        return IQV264D_ERR_SYNTAX;
    }
    // An equal frame_num leaves no gap. Without this return, first would lie one past frameNum and
    // the loop would go nearly all the way round.
    if (frameNum == common->prevRefFrameNum) {
        return IQV264D_OK;
    }
    const int32_t window = sps->num_ref_frames > 1 ? sps->num_ref_frames : 1;
    int32_t first = (common->prevRefFrameNum + 1) % maxFrameNum;
    // Only the last window frames are made, as earlier ones would slide out again. With a maximum
    // of 16, previous 14, current 5 and window 4, the distance from 15 is 6, so first becomes 1
    // and frames 1 to 4 are inserted.
    if ((frameNum - first + maxFrameNum) % maxFrameNum > window) {
        first = (frameNum - window + maxFrameNum) % maxFrameNum;
    }
    const int32_t blockBytes = common->pictureBytes + common->borderBytes;
    const int32_t w = ctx->widthInMbs, h = ctx->heightInMbs;
    FrameStore *source = LatestShortTerm(dpb, common->prevRefFrameNum);
    // The copy uses the current picture's sizes, so a source with other dimensions or without
    // buffers cannot serve.
    if (source != nullptr && (source->buffer == nullptr || source->pic.mbInfo == nullptr ||
                              source->pic.widthInMbs != w || source->pic.heightInMbs != h)) {
        source = nullptr;
    }
    // Steps modulo maxFrameNum, so a gap may run across the wrap. When frame_num simply follows
    // the previous one, first equals frameNum and the body does not run.
    for (int32_t unused = first; unused != frameNum; unused = (unused + 1) % maxFrameNum) {
        // Each inserted frame is decoded as far as marking goes: the short-term references
        // wrap against its frame_num before the window removes the oldest.
        ForEachStore(dpb, [&](FrameStore *fs) {
            if (ShortTermRef(fs)) {
                fs->pic.frameNumWrap = fs->pic.frameNum > unused ? fs->pic.frameNum - maxFrameNum : fs->pic.frameNum;
            }
        });
        // No store is exempt, since the inserted frame has none yet. The window must slide before
        // the search below, which accepts only unmarked free stores.
        const uint32_t status = SlidingWindowProcess(dpb, nullptr, sps->num_ref_frames);
        if (status != IQV264D_OK) {
            return status;
        }
        FrameStore *slot = nullptr;
        for (int32_t i = 0; i < dpb->size && slot == nullptr; i++) {
            FrameStore *fs = dpb->fs[i];
            if (fs != nullptr && fs->refMark == 0 && fs->status == kFsFree) {
                slot = fs;
            }
        }
        if (slot == nullptr) {
            return IQV264D_ERR_SYNTAX;
        }
        // The window may have let the source go; its samples are still there and it is taken
        // again as it stands.
        if (slot != source) {
            if (DpbStoreRealloc(ctx, common, slot) != IQV264D_OK) {
                return IQV264D_ERR_MEMORY;
            }
            if (source != nullptr) {
                std::memcpy(slot->buffer, source->buffer, static_cast<size_t>(blockBytes));
                std::memcpy(slot->pic.mbInfo, source->pic.mbInfo, static_cast<size_t>(kMbInfoBytes * w * h));
            } else {
                // With no picture to copy, the samples are set to mid-grey, the middle of the
                // 8-bit range.
                std::memset(slot->buffer, 128, static_cast<size_t>(blockBytes));
                std::memset(slot->pic.mbInfo, 0, static_cast<size_t>(kMbInfoBytes * w * h));
            }
            slot->pic.widthInMbs = w;
            slot->pic.heightInMbs = h;
            slot->pic.spare = nullptr;
            slot->pic.reserved = 0;
            slot->pic.owner = slot;
            // Comes after the reallocation, so that the plane pointers are set for the buffer now
            // in place.
            SetPlanePointers(slot, w, h);
        }
        slot->refMark = kMarked;
        slot->longTermMark = 0;
        slot->status = kFsOutputDone;  // never returned
        slot->pic.isReference = 1;
        slot->pic.isLongTerm = 0;
        // The three numbers are equal because the frame is the newest at this point. The next pass
        // recomputes frameNumWrap for it, as for the other short-term references.
        slot->pic.frameNum = unused;
        slot->pic.frameNumWrap = unused;
        slot->pic.picNum = unused;
        slot->pic.longTermFrameIdx = 0;
        slot->pic.longTermPicNum = 0;
        slot->pic.poc = 0;
        // Advanced with every frame, so after the loop the current frame_num directly follows it.
        // If a later frame fails, those already inserted remain accounted for.
        common->prevRefFrameNum = unused;
        // The next inserted frame copies this one, which passes the same picture along the whole
        // gap.
        source = slot;
    }
    return IQV264D_OK;
}

}  // namespace h264d
