// Reference picture list 0 of a slice (8.2.4): short-term references by PicNum, highest
// first, then long-term references by LongTermPicNum, lowest first; then the slice's
// reordering commands.
#include "syntax/h264d_syntax.h"

namespace h264d {

namespace {

// Stable selection: position j takes the first of the highest (or lowest) of the rest, the
// others keeping their order.
template <typename Key>
void SelectInOrder(StorablePicture **list, int32_t count, Key key)
{
    // The strict comparison keeps the earliest of equal keys. The chosen entry is then moved up by
    // shifting those before it rather than by a swap, which would disturb their order.
    for (int32_t j = 0; j < count; j++) {
        int32_t best = j;
        for (int32_t k = j + 1; k < count; k++) {
            if (key(list[k]) > key(list[best])) {
                best = k;
            }
        }
        StorablePicture *chosen = list[best];
        for (int32_t k = best; k > j; k--) {
            list[k] = list[k - 1];
        }
        list[j] = chosen;
    }
}

}  // namespace

void SortPicByPicNum(StorablePicture **list, int32_t count)
{
    SelectInOrder(list, count, [](const StorablePicture *p) { return int64_t{p->picNum}; });
}

void long_term_store_by_frame_num(StorablePicture **list, int32_t count)
{
    // Negating the key turns highest first into lowest first. Widening to 64 bits before the minus
    // keeps the negation from overflowing.
    SelectInOrder(list, count, [](const StorablePicture *p) { return -int64_t{p->longTermPicNum}; });
}

// Must run before reorder_list and the marking operations of the same picture, since both look
// short-term frames up by the picNum refreshed here. Returns the length of list 0.
int32_t ref_list_init(DecObj *ctx)
{
    Common *common = ctx->common;
    Dpb *dpb = common->dpb;
    const int32_t currPicNum = ctx->slice.frame_num;
    const int32_t maxFrameNum = 1 << common->log2MaxFrameNum;
    // Done before the slice type test, so that picNum is also current for slices that build no
    // list.
    for (int32_t i = 0; i < dpb->size; i++) {
        FrameStore *fs = dpb->fs[i];
        if (fs != nullptr && fs->refMark == kMarked && fs->longTermMark == 0) {
            // A frame_num above the current one belongs to the period before the wrap. With a
            // maximum of 16 and current 2, frame 14 becomes -2 and frame 1 stays 1, so 1 sorts
            // ahead as the more recent.
            fs->pic.frameNumWrap = fs->pic.frameNum > currPicNum ? fs->pic.frameNum - maxFrameNum : fs->pic.frameNum;
            fs->pic.picNum = fs->pic.frameNumWrap;
        }
    }
    ctx->listLength[1] = 0;
    if (ctx->slice.slice_type == 2) {
        ctx->listLength[0] = 0;
        return 0;
    }
    StorablePicture **list = ctx->refList[0];
    int32_t shortCount = 0;
    for (int32_t i = 0; i < dpb->size; i++) {
        FrameStore *fs = dpb->fs[i];
        if (fs != nullptr && fs->refMark == kMarked && fs->longTermMark == 0) {
            list[shortCount++] = &fs->pic;
        }
    }
    SortPicByPicNum(list, shortCount);
    int32_t count = shortCount;
    for (int32_t i = 0; i < dpb->size; i++) {
        FrameStore *fs = dpb->fs[i];
        if (fs != nullptr && fs->longTermMark == kMarked) {
            fs->pic.longTermPicNum = fs->pic.longTermFrameIdx;
            list[count++] = &fs->pic;
        }
    }
    // Only the tail added after the short-term entries is sorted, so long-term pictures stay
    // behind them.
    long_term_store_by_frame_num(list + shortCount, count - shortCount);
    const int32_t active = ctx->slice.num_ref_idx_l0_active_minus1 + 1;
    // The length is cut to the active count, but entries beyond it remain in the array.
    ctx->listLength[0] = count < active ? count : active;
    return ctx->listLength[0];
}

// The number must be in picNum form, which is negative for frames from before a frame_num wrap.
// Returns null when no marked short-term frame has it, which the reordering treats as a syntax
// error.
StorablePicture *GetShortTermPic(Common *common, int32_t picNum)
{
    for (int32_t i = 0; i < common->dpb->size; i++) {
        FrameStore *fs = common->dpb->fs[i];
        if (fs != nullptr && fs->refMark == kMarked && !fs->pic.isLongTerm && fs->pic.picNum == picNum) {
            return &fs->pic;
        }
    }
    return nullptr;
}

// The isLongTerm test keeps the two numberings apart: a short-term picture may carry the same
// value in its picNum.
StorablePicture *GetLongTermPic(Common *common, int32_t longTermPicNum)
{
    for (int32_t i = 0; i < common->dpb->size; i++) {
        FrameStore *fs = common->dpb->fs[i];
        if (fs != nullptr && fs->refMark == kMarked && fs->pic.isLongTerm && fs->pic.longTermPicNum == longTermPicNum) {
            return &fs->pic;
        }
    }
    return nullptr;
}

// Puts target at position *index and drops its other appearances among the entries after it
// up to n + 1 (and the empty ones).
static void InsertAndCompact(StorablePicture **list, int32_t n, int32_t *index, StorablePicture *target)
{
    const int32_t i = *index;
    // More commands than active entries: nothing needs to move, so the target is simply stored and
    // the index advances.
    if (i > n) {
        list[i] = target;
        *index = i + 1;
        return;
    }
    // Opens a gap at i by shifting from the end. This writes list[n + 1], one entry past the
    // active ones, so the array must hold n + 2 entries.
    for (int32_t c = n + 1; c > i; c--) {
        list[c] = list[c - 1];
    }
    list[i] = target;
    int32_t keep = i + 1;
    // Closes the gap left by the target's old place. With A B C D, n = 3, i = 0 and target C, the
    // shift gives C A B C D, and dropping the second C leaves C A B D in the active part.
    for (int32_t c = i + 1; c <= n + 1; c++) {
        StorablePicture *e = list[c];
        // The kinds are compared first, because a short-term and a long-term picture may share a
        // number without being the same picture.
        const bool same = e != nullptr && e->isLongTerm == target->isLongTerm &&
                          (target->isLongTerm ? e->longTermPicNum == target->longTermPicNum : e->picNum == target->picNum);
        if (e != nullptr && !same) {
            list[keep++] = e;
        }
    }
    *index = i + 1;
}

uint32_t reorder_short_term(DecObj *ctx, int32_t picNum, int32_t *index)
{
    StorablePicture *target = GetShortTermPic(ctx->common, picNum);
    if (target == nullptr) {
        return IQV264D_ERR_SYNTAX;
    }
    InsertAndCompact(ctx->refList[0], ctx->slice.num_ref_idx_l0_active_minus1, index, target);
    return IQV264D_OK;
}

uint32_t ReorderLongTerm(DecObj *ctx, int32_t longTermPicNum, int32_t *index)
{
    StorablePicture *target = GetLongTermPic(ctx->common, longTermPicNum);
    if (target == nullptr) {
        return IQV264D_ERR_SYNTAX;
    }
    InsertAndCompact(ctx->refList[0], ctx->slice.num_ref_idx_l0_active_minus1, index, target);
    return IQV264D_OK;
}

// Runs the commands in stream order until idc 3. Each successful one fixes the next position of
// list 0, and the index carries that position from command to command. listLength is left as
// ref_list_init set it.
uint32_t reorder_ref_list(DecObj *ctx)
{
    const SliceHeader &sh = ctx->slice;
    const int32_t currPicNum = sh.frame_num;
    const int32_t maxPicNum = 1 << ctx->common->log2MaxFrameNum;
    const int32_t n = sh.num_ref_idx_l0_active_minus1;
    // Bounds the shift in InsertAndCompact, whose highest write is then entry 32.
    if (n > 31) {
        return IQV264D_ERR_SYNTAX;
    }
    int32_t picNumPred = currPicNum;
    int32_t index = 0;
    for (int32_t i = 0; i < kMaxReorderCommands; i++) {
        const int32_t idc = sh.reordering_of_pic_nums_idc[i];
        uint32_t status = IQV264D_OK;
        if (idc == 3) {
            return IQV264D_OK;
        }
        if (idc == 0 || idc == 1) {
            // The difference is applied modulo maxPicNum. With maxPicNum 16, current 2 and a
            // difference of 3, 2 - 3 = -1 becomes 15.
            const int32_t diff = sh.abs_diff_pic_num_minus1[i] + 1;
            int32_t noWrap = 0;
            if (idc == 0) {
                noWrap = picNumPred - diff;
                if (noWrap < 0) {
                    noWrap += maxPicNum;
                }
            } else {
                noWrap = picNumPred + diff;
                if (noWrap >= maxPicNum) {
                    noWrap -= maxPicNum;
                }
            }
            // The prediction keeps the unwrapped value, while the lookup needs the signed one: 15
            // is above the current 2, so picNum is -1, as ref_list_init numbered that frame.
            // Long-term commands leave the prediction alone.
            picNumPred = noWrap;
            const int32_t picNum = noWrap > currPicNum ? noWrap - maxPicNum : noWrap;
            status = reorder_short_term(ctx, picNum, &index);
        } else if (idc == 2) {
            status = ReorderLongTerm(ctx, sh.long_term_pic_num_reorder[i], &index);
        } else {
            return IQV264D_ERR_SYNTAX;
        }
        // Checking the index after each command stops the next one from storing past the end of
        // the list.
        if (status != IQV264D_OK || index >= kMaxListEntries) {
            return IQV264D_ERR_SYNTAX;
        }
    }
    return IQV264D_OK;
}

// Call after ref_list_init, whose list it edits in place. Slice type 2 uses no references and
// passes at once.
uint32_t reorder_list(DecObj *ctx)
{
    if (ctx->slice.slice_type == 2) {
        return IQV264D_OK;
    }
    if (ctx->slice.ref_pic_list_reordering_flag_l0) {
        const uint32_t status = reorder_ref_list(ctx);
        if (status != IQV264D_OK) {
            return status;
        }
    }
    // A slice that predicts from other pictures cannot be decoded with an empty list, so that is
    // an error even without reordering commands.
    return ctx->listLength[0] == 0 ? IQV264D_ERR_SYNTAX : IQV264D_OK;
}

}  // namespace h264d
