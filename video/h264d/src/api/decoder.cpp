// The decoder's interface and flow: creation and deletion of a context over the caller's
// callbacks, one NAL unit per decode call with its dispatch, the steps of a slice within its
// picture, and the macroblock loop of a slice.
#include <cstring>

#include "kernels/h264d_arch.h"
#include "mb/h264d_mb_decode.h"
#include "syntax/h264d_syntax.h"

namespace h264d {

namespace {

// Limits a QP to H.264's range of 0 to 51. A chroma offset can carry the sum outside it (50 + 5
// gives 51 here, 2 - 6 gives 0), and the result indexes QP_TO_QPC_MAP.
int32_t Clip51(int32_t v)
{
    return v < 0 ? 0 : (v > 51 ? 51 : v);
}

// The arithmetic decoder ends a CABAC slice; under CAVLC the RBSP and a pending skip run do.
// Inline, with the common answer first: more than one byte of the RBSP left is more data.
inline bool SliceGoesOn(DecObj *ctx, bool cabac)
{
    if (cabac) {
        // A terminate bin of 0 means another macroblock follows; the overrun flag ends the slice
        // even then.
        return CabacDecodeTerminate(ctx) == 0 && !ctx->cabac.overrun;
    }
    const Bitstream *bs = ctx->bitstream;
    // The tests run from cheapest to dearest. The skip run counts too, since a run may be the last
    // syntax element of the RBSP and still cover macroblocks not yet visited.
    return bs->iRbspLength - bs->iNextByte > 1 || MoreRbspData(ctx->bitstream) || ctx->mb.skipRun > 0;
}

// Keeps one four-byte entry for each macroblock of the picture, and allocates again when the
// macroblock count changes. A picture of 120 by 68 macroblocks takes 8160 entries, 32640 bytes.
uint32_t EnsureRefIdentity(DecObj *ctx)
{
    if (ctx->refIdentity != nullptr && ctx->refIdentityCount == ctx->picMbCount) {
        return IQV264D_OK;
    }
    MmFree(&ctx->mm, ctx->refIdentity);
    // Cleared before the allocation, so that a failure leaves a null table with a count of 0,
    // which DecodeSlice's size test turns down.
    ctx->refIdentityCount = 0;
    ctx->refIdentity = static_cast<uint8_t (*)[4]>(
        MmMalloc(&ctx->mm, static_cast<int32_t>(sizeof(*ctx->refIdentity)) * ctx->picMbCount, kMmAlign));
    if (ctx->refIdentity == nullptr) {
        return IQV264D_ERR_MEMORY;
    }
    ctx->refIdentityCount = ctx->picMbCount;
    return IQV264D_OK;
}

// The end of a picture: the loop filter with the border, reference marking and the
// bookkeeping after it.
uint32_t CompletePicture(DecObj *ctx)
{
    // Filtering comes before storing because later pictures predict from the filtered samples. A
    // failure in either step returns before the bookkeeping, so pictureStarted and nextMb then
    // keep their values.
    uint32_t status = DeblockPictrure(ctx);
    if (status == IQV264D_OK) {
        status = StorePicInDpb(ctx, ctx->common);
    }
    if (status != IQV264D_OK) {
        return status;
    }
    EndOfPicture(ctx);
    ctx->sliceCount = 0;
    ctx->pictureCount++;
    ctx->pictureStarted = 0;
    // With -1 the next slice is not compared with the place where this picture's last one ended.
    ctx->nextMb = -1;
    return IQV264D_OK;
}

// A new picture starts while the one under way lacks macroblocks (its last slices were lost):
// the rest of it is concealed into its own frame store and it is completed.
uint32_t FinishInterruptedPicture(DecObj *ctx)
{
    // mbAddr is the last macroblock visited. With mbAddr 57 in a picture of 99, the addresses 58
    // to 98 are concealed; with -1 the whole picture is.
    const int32_t from = ctx->mb.mbAddr + 1;
    ctx->logFxn(ctx->userData, 1, "DecodeSliceNal : picture incomplete, the rest is concealed!\n");
    for (int32_t a = from < 0 ? 0 : from; a < ctx->picMbCount; a++) {
        if (MbErrReconstruct(ctx, a) != IQV264D_OK) {
            return IQV264D_ERR_SYNTAX;
        }
    }
    const uint32_t status = CompletePicture(ctx);
    if (status != IQV264D_OK) {
        return status;
    }
    int32_t index = 0, unreferenced = 0;
    // A failure here does not stop the slice that interrupted: with a null pendingOutput,
    // DecodeSliceNal goes on to report that slice's own result.
    if (GetDecodeOutput(ctx, &index, &unreferenced, &ctx->pendingOutput) != IQV264D_OK) {
        ctx->pendingOutput = nullptr;
    }
    return IQV264D_OK;
}

// Width and height are the cropped display size, while the stride comes from the coded width plus
// a border on both sides. A row of 120 macroblocks gives 1920 + 2 * kLumaBorder.
void FillOutputFromSps(const Sps &sps, IQV264D_OUTARGS *out)
{
    out->iProfile = sps.profile_idc;
    out->iLevel = sps.level_idc;
    out->iRefFrames = sps.num_ref_frames;
    out->iWidth = DisplayWidth(sps);
    out->iHeight = DisplayHeight(sps);
    out->iStride = 16 * PicWidthInMbs(sps) + 2 * kLumaBorder;
}

// Run on the template before it is copied out, so a call that returns no picture overwrites
// whatever pointers the caller's record still held.
void ClearPictureFields(IQV264D_OUTARGS *out)
{
    out->pY = nullptr;
    out->pU = nullptr;
    out->pV = nullptr;
    out->pBuffer = nullptr;
    out->iPoc = 0;
    out->iWidthInMbs = 0;
    out->iHeightInMbs = 0;
    out->pMbInfo = nullptr;
}

}  // namespace

// The freeze mode picks both the log level and the code: frozen, an error that stops the slice;
// otherwise a warning and the concealed code. Callers can return the value as it is.
uint32_t MbError(DecObj *ctx, const char *text)
{
    ctx->logFxn(ctx->userData, ctx->freeze ? 0 : 1, text);
    return ctx->freeze ? IQV264D_ERR_SYNTAX : IQV264D_CONCEALED;
}

// Logs a further message for a failure that already has its code, at the level MbError would have
// used for that code. A null text logs nothing.
void MbErrorAgain(DecObj *ctx, uint32_t code, const char *text)
{
    if (text != nullptr) {
        ctx->logFxn(ctx->userData, code == IQV264D_CONCEALED ? 1 : 0, text);
    }
}

// Copies the slice's values that MbUpdate and MbSave need. It reads activePps and the parsed slice
// header, so it has to be built after both are in place, and once for each slice.
MbSliceView SliceViewOf(const DecObj *ctx)
{
    MbSliceView v{};
    v.widthInMbs = ctx->widthInMbs;
    v.firstMb = ctx->slice.first_mb_in_slice;
    v.sliceQp = ctx->slice.slice_qp;
    v.entropyCodingModeFlag = ctx->activePps->entropy_coding_mode_flag;
    v.disableDeblockingFilterIdc = ctx->slice.disable_deblocking_filter_idc;
    v.sliceAlphaC0OffsetDiv2 = ctx->slice.slice_alpha_c0_offset_div2;
    v.sliceBetaOffsetDiv2 = ctx->slice.slice_beta_offset_div2;
    return v;
}

// Derives both chroma QPs from the luma QP, each with its own PPS offset, clipped before the table
// lookup: QP 50 with offset 4 looks up entry 51. As the offsets belong to the PPS, a slice with
// another PPS needs this run again even at an equal QP.
void SetMbQp(DecObj *ctx, int32_t qp)
{
    MbState &s = ctx->mb;
    s.qp = qp;
    s.qpCb = QP_TO_QPC_MAP[Clip51(qp + ctx->activePps->chroma_qp_index_offset)];
    s.qpCr = QP_TO_QPC_MAP[Clip51(qp + ctx->activePps->second_chroma_qp_index_offset)];
}

// What the macroblocks a few places on will write, asked for ahead (a hint only): their records
// and the samples of the current picture. Both were last written a picture or more ago and have
// left the caches; a write to a line not held waits for it to be read, and on a busy machine
// that wait grows. The record of the macroblock three on (its four cache lines), and of the
// picture one line in four a macroblock: the rows of the next four macroblocks' luma lines
// (four a macroblock, sixteen over the four) and of the next eight's chroma lines (one row of
// each plane a macroblock).
inline void PrefetchForWrite(const DecObj *ctx, const StorablePicture *pic, int32_t address, int32_t mbX,
                             int32_t mbY)
{
    const auto *record = reinterpret_cast<const char *>(ctx->mbRecords + address + 3);
    static_assert(sizeof(MbRecord) <= 4 * 64, "a record within four cache lines");
    // Near the picture's end this address lies past the last record; a prefetch is a hint and does
    // not fault.
    __builtin_prefetch(record, 1);
    __builtin_prefetch(record + 64, 1);
    __builtin_prefetch(record + 128, 1);
    // The last byte, not offset 192, so that the record's final line is reached whatever its exact
    // size.
    __builtin_prefetch(record + sizeof(MbRecord) - 1, 1);
    if (pic == nullptr || pic->y == nullptr) {
        return;
    }
    // Both start at the next group: four luma or eight chroma macroblocks, 64 bytes either way.
    // For mbX 5, lumaX is 128 and chromaX 64; the luma rows asked for are 4 to 7 of the macroblock
    // row and the chroma row is 5.
    const int32_t lumaX = 16 * ((mbX & ~3) + 4), chromaX = 8 * ((mbX & ~7) + 8);
    // The last group of a row has no group to its right; without the test the hints would fall in
    // the border or the next line.
    if (lumaX < ctx->lumaWidth) {
        const ptrdiff_t lp = ctx->lumaPitch;
        const uint8_t *y = pic->y + (16 * mbY + 4 * (mbX & 3)) * lp + lumaX;
        for (int row = 0; row < 4; row++) {
            __builtin_prefetch(y + row * lp, 1);
        }
    }
    if (chromaX < ctx->chromaWidth) {
        const ptrdiff_t off = (8 * mbY + (mbX & 7)) * static_cast<ptrdiff_t>(ctx->chromaPitch) + chromaX;
        __builtin_prefetch(pic->cb + off, 1);
        __builtin_prefetch(pic->cr + off, 1);
    }
}

// Decodes macroblocks from first_mb_in_slice until the data or the picture ends. Returns 2 when
// the picture's last macroblock is done, OK or the concealed code when the slice ends earlier, and
// an error otherwise. Two positions are checked first: mbAddr, the last macroblock visited, and
// nextMb, where the last slice that ended normally stopped.
uint32_t DecodeSlice(DecObj *ctx)
{
    MbState &s = ctx->mb;
    const int32_t first = ctx->slice.first_mb_in_slice;
    const int32_t cur = s.mbAddr;
    const int32_t next = ctx->nextMb;
    const int32_t n = ctx->picMbCount;
    const int32_t level = ctx->freeze ? 0 : 1;
    ctx->sliceConcealed = 0;
    // A slice at 0 is exempt, as it opens a picture. With cur 19 and first 30, the macroblocks 20
    // to 29 are concealed; a slice that jumps back has nothing to fill and is just marked.
    if (first != 0 && first != cur + 1) {
        ctx->logFxn(ctx->userData, level, "DecodeSlice : mb_idx is not continuous!\n");
        if (ctx->freeze) {
            return IQV264D_ERR_SYNTAX;
        }
        for (int32_t a = cur + 1; a < first && a < n; a++) {
            if (MbErrReconstruct(ctx, a) != IQV264D_OK) {
                return IQV264D_ERR_SYNTAX;
            }
        }
        ctx->sliceConcealed = 1;
    } else if (next != -1 && next != first && next != n) {
        // Reached when the slice follows the last macroblock visited but not the last slice that
        // ended normally. If a slice from 20 failed at 25, mbAddr is 25 and nextMb still 20, so a
        // slice at 26 is marked concealed here.
        ctx->logFxn(ctx->userData, level, "DecodeSlice : mb_idx is not continuous!\n");
        if (ctx->freeze) {
            return IQV264D_ERR_SYNTAX;
        }
        ctx->sliceConcealed = 1;
    }
    if (first <= cur) {
        // Macroblocks decoded again (a damaged stream): rows filtered so far stay as they are
        // and the rest waits for the picture's end.
        ctx->deblockAsDecoded = 0;
    }
    // Drops any run left from the slice before; both the MbUpdate argument and the end tests ask
    // for a run above 0.
    s.skipRun = -1;
    // The address comes from the stream and indexes the record, identity and summary tables, so it
    // is checked before the loop.
    if (first >= n) {
        ctx->logFxn(ctx->userData, 0, "DecodeSlice : mb_idx exceeds pic_mb_count!\n");
        return IQV264D_ERR_SYNTAX;
    }
    if (first != cur + 1) {
        // While waiting is set, DecodeOne refuses units until an IDR slice or a parameter set
        // arrives. It is set in freeze mode alone, and not for a slice that reorders its reference
        // list; in concealment mode this line clears it.
        ctx->waiting = ctx->freeze && ctx->slice.ref_pic_list_reordering_flag_l0 != 1 ? 1 : 0;
    }
    const bool cabac = ctx->activePps->entropy_coding_mode_flag != 0;
    if (cabac) {
        // The arithmetic decoder has to be started after the header's bits; CAVLC simply reads on
        // from the same bit position.
        const uint32_t status = StartDecodingCabacSlice(ctx);
        if (status != IQV264D_OK) {
            return status;
        }
    }
    const MbSliceView view = SliceViewOf(ctx);
    // The picture's summary and identity table, checked once for the slice (every address of
    // the loop is below the picture's count).
    const StorablePicture *pic = ctx->common->currentPic;
    auto *const summary = pic != nullptr && pic->mbInfo != nullptr ? reinterpret_cast<IQV264D_MB_INFO *>(pic->mbInfo)
                                                                   : nullptr;
    uint8_t(*const identities)[4] = ctx->refIdentityCount >= n ? ctx->refIdentity : nullptr;
    static_assert(sizeof(IQV264D_MB_INFO) == kMbInfoBytes, "a summary entry a macroblock");
    int32_t address = first;
    for (;;) {
        // The last argument marks a macroblock inside a CAVLC skip run that was read earlier.
        MbUpdate(&s, ctx->mbRecords, view, address, !cabac && s.skipRun > 0);
        PrefetchForWrite(ctx, pic, address, s.mbX, s.mbY);
        // Within the slice the predicted QP is the QP the last macroblock left, and so are the
        // chroma QPs: only the slice's first macroblock sets them.
        if (address == first) {
            SetMbQp(ctx, s.predQp);
        }
        s.cbp = 0;
        s.intraChromaPredMode = 0;
        // These fields sit in the state shared by successive macroblocks, so without the reset
        // they would keep the previous one's partitions: here one 16x16 part for each quarter.
        for (int q = 0; q < 4; q++) {
            s.subPartNum[q] = 1;
            s.subPartWidth[q] = 16;
            s.subPartHeight[q] = 16;
        }
        // This one is in the macroblock's own record, which is reused from picture to picture and
        // may hold an old mask.
        s.cur->codedBlockMask = 0;
        const uint32_t status = cabac ? CabacDecodeMb(ctx) : CavlcDecodeMb(ctx);
        if (status != IQV264D_OK) {
            ctx->logFxn(ctx->userData, level, "DecodeSlice : ENTROPY_decode_mb failed!\n");
            if (ctx->freeze) {
                return status;
            }
            // The macroblock that failed is concealed; the next slice conceals any gap.
            MbSave(&s, view);
            MbErrReconstruct(ctx, address);
            // Belongs to the picture, not the slice: even if the remaining slices decode well, the
            // finished picture is reported concealed. nextMb is left where the previous slice put
            // it.
            ctx->pictureConcealed = 1;
            return IQV264D_CONCEALED;
        }
        MbSave(&s, view);
        if (s.cur->mbType == kMbIPcm) {
            // The loop filter sees an I_PCM macroblock with QP 0.
            s.cur->qp = 0;
            // The offsets still apply to QP 0: an offset of 4 looks up entry 4, and -3 is clipped
            // to entry 0. This changes the saved record after MbSave and leaves s.qp alone.
            s.cur->qpCb = QP_TO_QPC_MAP[Clip51(ctx->activePps->chroma_qp_index_offset)];
            s.cur->qpCr = QP_TO_QPC_MAP[Clip51(ctx->activePps->second_chroma_qp_index_offset)];
        }
        if (identities != nullptr) {
            // The same reference index can mean different pictures in different slices, so the
            // table receives what refIdentityOf makes of the indices instead of the indices
            // themselves.
            WriteRefIdentity(identities[address], ctx->refIdentityOf, s.cur->refIdx);
        }
        if (summary != nullptr) {
            WriteMbSummary(summary + address, s);
        }
        // The last macroblock of a row. Intra prediction in H.264 uses unfiltered neighbours, so
        // the filter has to trail the decoding.
        if (s.mbX == ctx->widthInMbs - 1) {
            DeblockRowsAbove(ctx, s.mbY);
        }
        address++;
        if (address >= n) {
            // A skip run that reaches past the last macroblock means damaged data. It is refused
            // in both modes: with 3 macroblocks left, a run of 5 ends here.
            if (!cabac && s.skipRun > 0) {
                ctx->logFxn(ctx->userData, 0, "DecodeSlice : mb_idx exceeds pic_mb_count in mb-decoding loop!\n");
                return IQV264D_ERR_SYNTAX;
            }
            break;
        }
        if (!SliceGoesOn(ctx, cabac)) {
            break;
        }
    }
    // Reached on a normal end alone; the failing returns above leave the old value for the next
    // slice's check.
    ctx->nextMb = address;
    if (address == n) {
        // Makes the next slice open a new picture. The 2 is internal: DecodeSliceNal answers it
        // with CompletePicture and returns 1 to DecodeOne.
        ctx->common->newPicture = 1;
        return 2;
    }
    return ctx->sliceConcealed ? IQV264D_CONCEALED : IQV264D_OK;
}

// Takes one slice NAL unit, header byte first. It parses the header, closes an unfinished picture
// if this slice belongs to another, handles gaps in frame_num, opens a new picture if needed,
// builds the reference list and decodes. Returns 1 when the slice's own picture is complete, 3
// when the interrupted one is ready in pendingOutput, else a status code.
uint32_t DecodeSliceNal(DecObj *ctx, uint8_t *nal, int32_t length)
{
    Common *common = ctx->common;
    if (common->flush) {
        return 1;
    }
    NalFields &f = common->nal;
    // Both copies are taken before the parser overwrites the originals; an interrupted picture is
    // stored with them.
    const NalFields previousNal = f;
    const SliceHeader previousSlice = ctx->slice;
    const int32_t previousType = f.nalUnitType;
    // For a header byte of 0x65 the fields are forbidden bit 0, nal_ref_idc 3 and type 5.
    f.forbiddenZeroBit = (nal[0] >> 7) & 1;
    f.nalRefIdc = (nal[0] >> 5) & 3;
    f.prevNalUnitType = previousType;
    f.nalUnitType = nal[0] & 0x1F;
    if (f.nalUnitType != 1 && f.nalUnitType != 5) {
        return IQV264D_ERR_NAL;
    }
    BsInit(ctx->bitstream, nal + 1, length - 1);
    // Read before the header is parsed, which replaces ctx->slice. Without a current picture, -1
    // differs from any real frame_num.
    const int32_t prevFrameNum = common->currentPic != nullptr ? common->currentPic->frameNum : -1;
    const int32_t prevPocLsb = ctx->slice.pic_order_cnt_lsb;
    uint32_t status = DecodeSliceHeader1(ctx);
    if (status != IQV264D_OK) {
        return status;
    }
    // Must follow the header, which settles the active parameter sets; the next slice may name
    // another PPS with other scaling.
    AssignQuantParams(&ctx->dequant, *ctx->activeSps, *ctx->activePps);
    const SliceHeader &slice = ctx->slice;
    const bool idr = f.nalUnitType == 5;

    // A slice of another picture while the one under way is incomplete.
    bool interrupted = false;
    ctx->pendingOutput = nullptr;
    // A picture is under way and not complete. The slice belongs to another one if it starts at
    // macroblock 0, or if its frame_num, its being IDR or not, or, for order count type 0, its
    // pic_order_cnt_lsb differs.
    if (ctx->pictureStarted && !common->newPicture &&
        (slice.first_mb_in_slice == 0 || slice.frame_num != prevFrameNum || idr != (ctx->pictureIsIdr != 0) ||
         (ctx->activeSps->pic_order_cnt_type == 0 && slice.pic_order_cnt_lsb != prevPocLsb))) {
        if (ctx->freeze) {
            // Frozen until the next IDR picture: the slice position refuses what does not continue.
            if (!idr) {
                ctx->logFxn(ctx->userData, 0, "DecodeSlice : mb_idx is not continuous!\n");
                return IQV264D_ERR_SYNTAX;
            }
            // A frozen decoder drops the unfinished picture here, without concealing or storing
            // it, since the IDR picture starts afresh.
            ctx->pictureStarted = 0;
        } else {
            // The old picture is stored under its own slice header and NAL fields.
            const SliceHeader fresh = ctx->slice;
            const NalFields nalNew = f;
            ctx->slice = previousSlice;
            f = previousNal;
            // The saved NAL fields may come from a prefix unit of type 14, which is parsed into
            // the same record, so the type is taken from the picture itself.
            f.nalUnitType = ctx->pictureIsIdr ? 5 : 1;
            status = FinishInterruptedPicture(ctx);
            // slice is a reference to ctx->slice and showed the old header during the call. Both
            // are put back before the status is tested, so a failure leaves the new slice's fields
            // in place as well.
            f = nalNew;
            ctx->slice = fresh;
            if (status != IQV264D_OK) {
                return status;
            }
            interrupted = true;
        }
        common->newPicture = 1;
    }
    if (slice.first_mb_in_slice == 0) {
        common->newPicture = 1;
    }
    if (idr) {
        // frame_num starts again from 0 at an IDR picture; with the old value kept, the test below
        // would see a gap.
        common->prevRefFrameNum = 0;
        common->lastFrameNum = 0;
    }
    const int32_t maxFrameNum = 1 << common->log2MaxFrameNum;
    bool gap = false;
    // Equal or one more, modulo the maximum, is continuous. With a maximum of 16, 15 followed by 0
    // is no gap, while 3 followed by 6 is one, with 4 and 5 missing.
    if (slice.frame_num != common->prevRefFrameNum && slice.frame_num != (common->prevRefFrameNum + 1) % maxFrameNum) {
        ctx->waiting = ctx->freeze && slice.ref_pic_list_reordering_flag_l0 != 1 ? 1 : 0;
        gap = true;
    }
    if (common->newPicture && gap && !idr && common->currentFs != nullptr) {
        // A lost reference picture: frames stand in for the missing frame_num values, so the
        // window and the reference indices of the pictures after it stay as the sender had them.
        // The picture is still reported concealed below.
        if (FillFrameNumGap(ctx, common) != IQV264D_OK) {
            // A failed fill is just logged; the picture is decoded with the references there are.
            ctx->logFxn(ctx->userData, 0, "DecodeSliceNal : frame_num gap not filled!\n");
        }
    }
    if (common->newPicture) {
        status = NewPicture(ctx);
        if (status != IQV264D_OK) {
            if (status == IQV264D_ERR_MEMORY) {
                ctx->logFxn(ctx->userData, 0, "DecodeSliceNal : fs is null!\n");
            }
            return status;
        }
        status = EnsureRefIdentity(ctx);
        if (status != IQV264D_OK) {
            return status;
        }
        // Starts the picture's flag afresh: a gap before it already counts as concealment unless
        // frozen. Failing macroblocks may set it later.
        ctx->pictureConcealed = gap && !ctx->freeze ? 1 : 0;
        ctx->nextMb = idr ? -1 : ctx->nextMb;
        ctx->pictureStarted = 1;
        // These are reset for a picture, not for a slice, because filtering progress carries on
        // across the picture's slices.
        ctx->deblockedRows = 0;
        ctx->borderedRows = 0;
        ctx->deblockAsDecoded = 1;
        ctx->pictureMayFilter = 0;
        ctx->pictureIsIdr = idr ? 1 : 0;
    }
    // The order matters: the slice's reordering commands act on the initial list, and the
    // identities are taken from the final one. All three run again for each slice, since each can
    // order its list differently.
    ref_list_init(ctx);
    status = reorder_list(ctx);
    if (status != IQV264D_OK) {
        return status;
    }
    SetRefIdentities(ctx);
    // The value 1 turns the filter off for a slice. One slice with it on is enough to set the flag
    // for the picture.
    if (ctx->slice.disable_deblocking_filter_idc != 1) {
        ctx->pictureMayFilter = 1;
    }
    status = DecodeSlice(ctx);
    if (status == 2) {
        status = CompletePicture(ctx);
        if (status != IQV264D_OK) {
            return status;
        }
        return 1;
    }
    if (status == IQV264D_OK || status == IQV264D_CONCEALED) {
        // Counts slices of a picture still unfinished; the slice that completes it returns above,
        // after CompletePicture has set the count to 0.
        ctx->sliceCount++;
    }
    if (interrupted && ctx->pendingOutput != nullptr && (status == IQV264D_OK || status == IQV264D_CONCEALED)) {
        return 3;  // the interrupted picture is returned
    }
    // The gap is reported only over a plain success, so a failure code from the slice is kept.
    if (gap && !ctx->freeze && status == IQV264D_OK) {
        return IQV264D_CONCEALED;
    }
    return status;
}

}  // namespace h264d

using namespace h264d;

extern "C" {

// Checks the arguments, allocates the context and sets its starting state. The log callback is
// checked first because the later refusals report through it. Nothing is allocated until all
// arguments pass, and *phDecoder is written on success alone.
uint32_t IQV264D_Create(void **phDecoder, const IQV264D_INIT_PARAM *pstInitParam)
{
    if (phDecoder == nullptr || pstInitParam == nullptr) {
        WelsEmms();
        return IQV264D_ERR_NULL_POINTER;
    }
    const IQV264D_LOG_FXN log = pstInitParam->logFxn;
    void *user = pstInitParam->pUserData;
    if (log == nullptr) {
        WelsEmms();
        return IQV264D_ERR_LOG_NULL;
    }
    // For refusals made before there is a context to release.
    auto refuse = [&](const char *text, uint32_t code) {
        log(user, 0, text);
        WelsEmms();
        return code;
    };
    if (pstInitParam->mallocFxn == nullptr) {
        return refuse("IHW264D_Create : pstInitParam->mallocFxn is NULL !\n", IQV264D_ERR_MALLOC_NULL);
    }
    if (pstInitParam->freeFxn == nullptr) {
        return refuse("IHW264D_Create : pstInitParam->freeFxn is NULL !\n", IQV264D_ERR_FREE_NULL);
    }
    if (pstInitParam->iRsolutionInterval < 15) {
        return refuse("IHW264D_Create : pstInitParam->iRsolutionInterval is less than 15 !\n", IQV264D_ERR_INTERVAL);
    }
    // The unsigned cast catches negative values too: -1 becomes 4294967295.
    if (static_cast<uint32_t>(pstInitParam->ifFreeze) > 1) {
        return refuse("IHW264D_Create : pstInitParam->ifFreeze is should be 0  or 1 \n", IQV264D_ERR_FREEZE);
    }
    // Allocated straight from the caller's callback, not through the memory record, because that
    // record lies inside the context.
    auto *ctx = static_cast<DecObj *>(
        QV264dAlignMalloc(pstInitParam->mallocFxn, user, static_cast<int32_t>(sizeof(DecObj)), kMmAlign));
    if (ctx == nullptr) {
        return refuse("IHW264D_Create : decObj malloc failed!\n", IQV264D_ERR_MEMORY);
    }
    // Parameter set lists, frame pointers and flags rely on starting at zero. It has to come
    // before InitMm, whose result it would wipe.
    std::memset(static_cast<void *>(ctx), 0, sizeof(DecObj));
    InitMm(&ctx->mm, user, pstInitParam->mallocFxn, pstInitParam->freeFxn);
    // For failures once the context exists. The memory record's blocks go first, as the record is
    // part of the context released after them.
    auto fail = [&](const char *text, uint32_t code) {
        if (text != nullptr) {
            log(user, 0, text);
        }
        MmDestroy(&ctx->mm);
        QV264dAlignFree(pstInitParam->freeFxn, user, ctx);
        WelsEmms();
        return code;
    };
    ctx->common = static_cast<Common *>(MmMalloc(&ctx->mm, sizeof(Common), kMmAlign));
    ctx->bitstream = static_cast<Bitstream *>(MmMalloc(&ctx->mm, sizeof(Bitstream), kMmAlign));
    if (ctx->common == nullptr || ctx->bitstream == nullptr) {
        return fail("IHW264D_Create : common or bitstream malloc failed!\n", IQV264D_ERR_MEMORY);
    }
    ctx->common->dpb = static_cast<Dpb *>(MmMalloc(&ctx->mm, sizeof(Dpb), kMmAlign));
    if (ctx->common->dpb == nullptr) {
        return fail("IHW264D_Create : p_dpb malloc failed!\n", IQV264D_ERR_MEMORY);
    }
    ctx->userData = user;
    ctx->freeze = pstInitParam->ifFreeze;
    ctx->logFxn = log;
    init_arch(ctx, 1);
    InitDequantTables(&ctx->dequant);
    const uint32_t status = MbInit(&ctx->mb, &ctx->mm, log, user);
    if (status != IQV264D_OK) {
        return fail(nullptr, status);
    }
    // States for which zero would be wrong: no long-term frames, the first slice opens a picture,
    // and no macroblock visited, so that a slice at 0 counts as continuous.
    ctx->common->maxLongTermFrameIdx = -1;
    ctx->common->newPicture = 1;
    ctx->nextMb = -1;
    ctx->mb.mbAddr = -1;
    ctx->outTemplate.pUserData = user;
    // Set once everything above has succeeded; IQV264D_Decode and IQV264D_Delete refuse a handle
    // without it.
    ctx->magic = kDecObjMagic;
    *phDecoder = ctx;
    WelsEmms();
    return IQV264D_OK;
}

// Releases all blocks of the memory record and then the context, after checking the handle's magic
// value. The handle must not be used afterwards.
uint32_t IQV264D_Delete(void *hDecoder)
{
    if (hDecoder == nullptr) {
        WelsEmms();
        return IQV264D_ERR_HANDLE_NULL;
    }
    auto *ctx = static_cast<DecObj *>(hDecoder);
    if (ctx->magic != kDecObjMagic) {
        WelsEmms();
        return IQV264D_ERR_HANDLE_MAGIC;
    }
    // Read out before MmDestroy, since the callback is a field of the record being destroyed.
    const IQV264D_FREE_FXN freeFxn = ctx->mm.freeFxn;
    void *user = ctx->userData;
    MmDestroy(&ctx->mm);
    QV264dAlignFree(freeFxn, user, ctx);
    WelsEmms();
    return IQV264D_OK;
}

namespace {

// Frames one NAL unit, dispatches on its type and fills the output record. Parameter sets update
// outTemplate, which later calls copy out, so stream values persist between calls; slices go to
// DecodeSliceNal, and its result decides whether a picture is returned.
uint32_t DecodeOne(DecObj *ctx, IQV264D_INARGS *in, IQV264D_OUTARGS *out)
{
    out->pUserData = ctx->userData;
    if (in->iStreamSize <= 5) {
        out->iBytesUsed = 0;
        ctx->logFxn(ctx->userData, 0, "IHW264D_Decode : pstInArgs->iStreamSize is too small !\n");
        return IQV264D_ERR_STREAM_SIZE;
    }
    NalFrame frame{};
    int32_t bytesUsed = 0;
    uint32_t status = FrameNalUnit(&ctx->mm, LogOf(ctx), *in, &frame, &bytesUsed, &ctx->nalScratch);
    // Every return after the framing goes through here: it reports the bytes used and frees the
    // frame's copy if there is one. A direct return would leak that copy.
    auto finish = [&](uint32_t code) {
        out->iBytesUsed = bytesUsed;
        if (frame.copy != nullptr) {
            MmFree(&ctx->mm, frame.copy);
        }
        return code;
    };
    out->iNalType = -1;
    if (status != IQV264D_OK) {
        return finish(status);
    }
    int32_t type = -1, refIdc = 0;
    if (PVAVCDecGetNALType(frame.nal, frame.nalLength, &type, &refIdc) != IQV264D_OK) {
        out->iNalType = -1;
        return finish(IQV264D_ERR_NAL);
    }
    out->iNalType = type;

    // IDR slices, SPS and PPS end the waiting; any other type is refused while it lasts.
    if (type == 5 || type == 7 || type == 8) {
        ctx->waiting = 0;
    } else if (ctx->waiting) {
        return finish(IQV264D_ERR_NAL);
    }
    // Types 0, 13 and 15 upwards are refused. One marked as a reference (nal_ref_idc above 0) also
    // starts the waiting, in either mode, since later pictures may depend on it.
    if (type == 0 || type == 13 || type >= 15) {
        if (refIdc > 0) {
            ctx->waiting = 1;
            ctx->logFxn(ctx->userData, 0, "IHW264D_Decode :ref nal type err,waiting for I slice!\n");
        }
        return finish(IQV264D_ERR_NAL);
    }

    // A reference, not a copy: what is written here is seen by the calls that follow.
    IQV264D_OUTARGS &tpl = ctx->outTemplate;
    switch (type) {
    case 7: {
        int32_t id = -1;
        status = DecodeSpsNal(ctx, frame.nal, frame.nalLength, &id);
        if (status != IQV264D_OK) {
            return finish(status);
        }
        ctx->common->spsSeen = 1;
        // A new SPS also restarts the count of slices.
        ctx->sliceCount = 0;
        FillOutputFromSps(*ctx->sps_list[id], &tpl);
        tpl.iHasPicture = 0;
        tpl.eFrameType = 3;
        ClearPictureFields(&tpl);
        const int32_t bytes = out->iBytesUsed;
        *out = tpl;
        out->iBytesUsed = bytes;
        // Set after the copy, which overwrote it with the template's value.
        out->iNalType = type;
        return finish(IQV264D_OK);
    }
    case 8: {
        status = DecodePpsNal(ctx, frame.nal, frame.nalLength);
        if (status != IQV264D_OK) {
            return finish(status);
        }
        ctx->common->ppsSeen = 1;
        tpl.eFrameType = 3;
        tpl.iHasPicture = 0;
        ClearPictureFields(&tpl);
        *out = tpl;
        out->iNalType = type;
        return finish(IQV264D_OK);
    }
    case 14: {
        // The SVC extension takes three bytes after the header byte, so at least four are needed.
        if (frame.nalLength <= 3) {
            ctx->logFxn(ctx->userData, 0, "IHW264D_Decode : pstInArgs->iStreamSize is too small !\n");
            // finish then reports that nothing was consumed.
            bytesUsed = 0;
            return finish(IQV264D_ERR_STREAM_SIZE);
        }
        status = DecodeSvcNalHeaders(LogOf(ctx), &ctx->common->nal, ctx->bitstream, frame.nal, frame.nalLength);
        tpl.eFrameType = ctx->common->nal.idrFlag == 1 ? 3 : 0;
        tpl.iHasPicture = 0;
        ClearPictureFields(&tpl);
        *out = tpl;
        out->iNalType = type;
        // The parser's status is returned only after the output is filled, so the record is valid
        // even if it failed.
        return finish(status);
    }
    case 1:
    case 5: break;
    // Types 2 to 4, 6 and 9 to 12, such as SEI and access unit delimiters, are skipped with
    // success.
    default:
        out->iHasPicture = 0;
        return finish(IQV264D_OK);
    }

    if (type == 5) {
        // Done for each IDR slice, so within an IDR picture DecodeSlice checks continuity by
        // mbAddr alone.
        ctx->nextMb = -1;
    }
    if (!ctx->common->spsSeen) {
        return finish(IQV264D_ERR_NO_SPS);
    }
    if (!ctx->common->ppsSeen) {
        return finish(IQV264D_ERR_NO_PPS);
    }
    uint32_t result = DecodeSliceNal(ctx, frame.nal, frame.nalLength);
    // 0, 1 and 3 are the good results; the concealed code passes only when not frozen. Anything
    // else ends the call with the output left mostly unfilled.
    const bool accepted = result == 0 || result == 1 || result == 3 || (!ctx->freeze && result == IQV264D_CONCEALED);
    if (!accepted) {
        return finish(result);
    }
    const int32_t ppsId = ctx->slice.pic_parameter_set_id;
    if (ppsId < 0 || ppsId >= kMaxPps || ctx->pps_list[ppsId] == nullptr) {
        ctx->logFxn(ctx->userData, 0, "IHW264D_Decode : pps_id exceeds 255 or pps_list is null!\n");
        return finish(IQV264D_ERR_NO_PPS);
    }
    const int32_t spsId = ctx->pps_list[ppsId]->seq_parameter_set_id;
    if (spsId < 0 || spsId >= kMaxSps || ctx->sps_list[spsId] == nullptr) {
        ctx->logFxn(ctx->userData, 0, "IHW264D_Decode : sps_id exceeds 31 or sps_list is null!\n");
        return finish(IQV264D_ERR_NO_SPS);
    }
    const Sps &sps = *ctx->sps_list[spsId];
    // The template's size comes from the latest SPS, while the slice may use another. If their
    // display sizes differ the slice's output is refused.
    if (DisplayWidth(sps) != tpl.iWidth || DisplayHeight(sps) != tpl.iHeight) {
        return finish(IQV264D_ERR_NAL);
    }
    tpl.iStride = ctx->lumaPitch;
    tpl.iHasPicture = 0;
    ClearPictureFields(&tpl);
    *out = tpl;
    out->iNalType = type;
    // The slice decoded but completed no picture: the caller gets the stream values with
    // iHasPicture 0.
    if (result != 1 && result != 3) {
        return finish(result);
    }
    int32_t index = 0, unreferenced = 0;
    // Taken out and cleared, so that the same picture is not returned again by a later call.
    StorablePicture *pic = ctx->pendingOutput;
    ctx->pendingOutput = nullptr;
    if (result == 1) {
        // When the slice that interrupted a picture completes its own, the interrupted one is
        // still the one returned; the output state moves on as for any completed picture.
        StorablePicture *completed = nullptr;
        status = GetDecodeOutput(ctx, &index, &unreferenced, &completed);
        if (status != IQV264D_OK) {
            return finish(status);
        }
        if (pic == nullptr) {
            pic = completed;
        } else {
            // From here on the call counts as returning an interrupted picture, which makes the
            // final status concealed.
            result = 3;
        }
    }
    const Sps &active = *ctx->activeSps;
    // Written to the caller's record and not to the template, so iHasPicture and the pointers do
    // not carry over to later calls.
    FillOutputFromSps(active, out);
    out->iHasPicture = 1;
    // The pointers go to the first displayed sample.
    const ptrdiff_t cropX = active.frame_crop_left_offset, cropY = active.frame_crop_top_offset;
    // In progressive 4:2:0, a crop unit is two luma samples or one chroma sample: a top offset of
    // 4 skips 8 luma rows and 4 chroma rows.
    out->pY = pic->y + 2 * cropY * pic->pitch + 2 * cropX;
    out->pU = pic->cb + cropY * ctx->chromaPitch + cropX;
    out->pV = pic->cr + cropY * ctx->chromaPitch + cropX;
    out->pBuffer = pic->owner != nullptr ? pic->owner->buffer : nullptr;
    out->iWidthInMbs = pic->widthInMbs;
    out->iHeightInMbs = pic->heightInMbs;
    out->pMbInfo = pic->mbInfo;
    out->iReserved = 0;
    out->iPoc = ctx->common->currentPic != nullptr ? ctx->common->currentPic->poc : pic->poc;
    out->eFrameType = type == 5 ? 3 : 0;
    const bool concealed = ctx->pictureConcealed || result == 3 || (ctx->freeze == 0 && result == IQV264D_CONCEALED);
    return finish(concealed ? IQV264D_CONCEALED : IQV264D_OK);
}

}  // namespace

// Checks the handle first, because the log callback that reports the other faults lies behind it.
// A null or foreign handle is therefore refused without a message. The rest of the work is
// DecodeOne's, and each exit runs WelsEmms.
uint32_t IQV264D_Decode(void *hDecoder, IQV264D_INARGS *pstInArgs, IQV264D_OUTARGS *pstOutArgs)
{
    if (hDecoder == nullptr) {
        WelsEmms();
        return IQV264D_ERR_HANDLE_NULL;
    }
    auto *ctx = static_cast<DecObj *>(hDecoder);
    if (ctx->magic != kDecObjMagic) {
        WelsEmms();
        return IQV264D_ERR_HANDLE_MAGIC;
    }
    if (pstInArgs == nullptr || pstOutArgs == nullptr) {
        ctx->logFxn(ctx->userData, 0,
                    pstInArgs == nullptr ? "IHW264D_Decode : pstInArgs is NULL !\n" : "IHW264D_Decode : pstOutArgs is NULL !\n");
        WelsEmms();
        return IQV264D_ERR_NULL_POINTER;
    }
    if (pstInArgs->pStream == nullptr) {
        ctx->logFxn(ctx->userData, 0, "IHW264D_Decode : pstInArgs->pStream is NULL !\n");
        WelsEmms();
        return IQV264D_ERR_STREAM_NULL;
    }
    const uint32_t status = DecodeOne(ctx, pstInArgs, pstOutArgs);
    WelsEmms();
    return status;
}

}  // extern "C"
