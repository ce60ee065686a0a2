// Picture geometry and the decoded-picture buffer's frame stores.
#include <cstring>

#include "syntax/h264d_syntax.h"

namespace h264d {

void UnmarkFrameStore(FrameStore *fs)
{
    fs->refMark = 0;
    fs->longTermMark = 0;
    fs->pic.isReference = 0;
    fs->pic.isLongTerm = 0;
    fs->status |= kFsNotForReference;
}

void SetPlanePointers(FrameStore *fs, int32_t widthInMbs, int32_t heightInMbs)
{
    const ptrdiff_t w = 16 * widthInMbs, h = 16 * heightInMbs;
    const ptrdiff_t lumaPitch = w + 2 * kLumaBorder;
    const ptrdiff_t chromaPitch = w / 2 + 2 * kChromaBorder;
    const ptrdiff_t lumaBytes = lumaPitch * (h + 2 * kLumaBorder);
    const ptrdiff_t chromaBytes = chromaPitch * (h / 2 + 2 * kChromaBorder);
    fs->pic.y = fs->buffer + kLumaBorder * lumaPitch + kLumaBorder;
    fs->pic.cb = fs->buffer + lumaBytes + kChromaBorder * chromaPitch + kChromaBorder;
    fs->pic.cr = fs->buffer + lumaBytes + chromaBytes + kChromaBorder * chromaPitch + kChromaBorder;
    fs->pic.width = static_cast<int32_t>(w);
    fs->pic.height = static_cast<int32_t>(h);
    fs->pic.pitch = static_cast<int32_t>(lumaPitch);
}

int32_t StorePageOffset(int32_t index, int32_t stores)
{
    return stores > 0 ? ((index % stores) * kMmPage / stores) & ~63 : 0;
}

// An allocator that hands out whole pages (the software decoder plug-in's guarded blocks) starts
// every block at the same place in a page, so a sample of the picture being decoded and the same
// sample of its reference would share their low twelve address bits. A skipped or still
// macroblock copies between just such addresses, the processor takes each load from the one for
// a load of the store just made to the other and makes it wait, and both pictures' lines crowd
// the same cache sets: two to four per cent of the desktop streams' decoding time (two thirds of
// their macroblocks are skipped). The stores' blocks are therefore spread evenly over a page,
// whatever the allocator does.
bool AllocStoreSamples(DecObj *ctx, FrameStore *fs, int32_t index, int32_t blockBytes)
{
    void *raw = nullptr;
    uint8_t *buffer = MmMallocAtPageOffset(&ctx->mm, blockBytes, StorePageOffset(index, ctx->common->dpb->size), &raw);
    if (buffer == nullptr) {
        return false;
    }
    fs->buffer = buffer;
    fs->rawBase = static_cast<uint8_t *>(raw);
    return true;
}

uint32_t FrameReset(DecObj *ctx, int32_t widthInMbs, int32_t heightInMbs, bool reallocate)
{
    if (widthInMbs <= 0 || heightInMbs <= 0 ||
        static_cast<int64_t>(widthInMbs) * heightInMbs > static_cast<int64_t>(kMaxPicMbs)) {
        return IQV264D_ERR_SYNTAX;
    }
    ctx->widthInMbs = widthInMbs;
    ctx->heightInMbs = heightInMbs;
    ctx->picMbCount = widthInMbs * heightInMbs;
    ctx->lumaWidth = 16 * widthInMbs;
    ctx->lumaHeight = 16 * heightInMbs;
    ctx->lumaPitch = 16 * widthInMbs + 2 * kLumaBorder;
    ctx->chromaWidth = 8 * widthInMbs;
    ctx->chromaHeight = 8 * heightInMbs;
    ctx->chromaPitch = 8 * widthInMbs + 2 * kChromaBorder;
    if (reallocate) {
        MmFree(&ctx->mm, ctx->mbRecords);
        ctx->mbRecords = static_cast<MbRecord *>(
            MmMalloc(&ctx->mm, static_cast<int32_t>(sizeof(MbRecord)) * ctx->picMbCount, kMmAlign));
        if (ctx->mbRecords == nullptr) {
            return IQV264D_ERR_MEMORY;
        }
    }
    return IQV264D_OK;
}

void CleanupDpb(DecObj *ctx, Common *common)
{
    Dpb *dpb = common->dpb;
    for (FrameStore *&fs : dpb->fs) {
        if (fs == nullptr) {
            continue;
        }
        MmFreeRaw(&ctx->mm, fs->rawBase);
        MmFree(&ctx->mm, fs->pic.mbInfo);
        MmFree(&ctx->mm, fs);
        fs = nullptr;
    }
    // No list entry may outlive the stores it points into.
    for (StorablePicture *&entry : ctx->refList[0]) {
        entry = nullptr;
    }
    ctx->listLength[0] = 0;
    dpb->size = 0;
    dpb->totalBytes = 0;
    dpb->allocatedBytes = 0;
    common->currentFs = nullptr;
    common->currentPic = nullptr;
}

uint32_t InitDpb(DecObj *ctx, Common *common, bool withBorder)
{
    Dpb *dpb = common->dpb;
    for (FrameStore *&fs : dpb->fs) {
        fs = nullptr;
    }
    const int32_t w = ctx->widthInMbs, h = ctx->heightInMbs;
    common->pictureBytes = w * h * 384;
    if (withBorder) {
        common->borderBytes = static_cast<int32_t>(PictureBlockBytes(w, h)) - common->pictureBytes;
    }
    const int32_t blockBytes = common->pictureBytes + common->borderBytes;
    dpb->size = ctx->activeSps->num_ref_frames + 1;
    dpb->totalBytes = dpb->size * blockBytes;
    dpb->allocatedBytes = 0;
    for (int32_t i = 0; i < dpb->size; i++) {
        auto *fs = static_cast<FrameStore *>(MmMalloc(&ctx->mm, sizeof(FrameStore), kMmAlign));
        if (fs == nullptr) {
            return IQV264D_ERR_MEMORY;
        }
        dpb->fs[i] = fs;
        if (!AllocStoreSamples(ctx, fs, i, blockBytes)) {
            return IQV264D_ERR_MEMORY;
        }
        fs->status = kFsFree;
        fs->refMark = 0;
        fs->longTermMark = 0;
        fs->pic.owner = fs;
        fs->pic.widthInMbs = w;
        fs->pic.heightInMbs = h;
        fs->pic.mbInfo = static_cast<uint8_t *>(MmMallocNotReset(&ctx->mm, kMbInfoBytes * w * h, kMmAlign));
        if (fs->pic.mbInfo == nullptr) {
            return IQV264D_ERR_MEMORY;
        }
        dpb->allocatedBytes += blockBytes;
        ctx->refList[0][i] = &fs->pic;
    }
    return IQV264D_OK;
}

uint32_t ConfigureSequence(DecObj *ctx, Common *common, bool withBorder)
{
    for (FrameStore *fs : common->dpb->fs) {
        if (fs != nullptr) {
            UnmarkFrameStore(fs);
        }
    }
    CleanupDpb(ctx, common);
    const uint32_t status = InitDpb(ctx, common, withBorder);
    if (status != IQV264D_OK) {
        return status;
    }
    MmFree(&ctx->mm, common->sliceGroupMap);
    common->sliceGroupMap = static_cast<uint8_t *>(MmMalloc(&ctx->mm, 8 * ctx->picMbCount, kMmAlign));
    return common->sliceGroupMap == nullptr ? IQV264D_ERR_MEMORY : IQV264D_OK;
}

uint32_t ConfigurePictureBuffer(DecObj *ctx)
{
    const Sps &sps = *ctx->activeSps;
    const int32_t w = PicWidthInMbs(sps), h = PicHeightInMbs(sps);
    auto failed = [ctx](const char *text, uint32_t code) {
        ctx->logFxn(ctx->userData, 0, text);
        return code;
    };
    uint32_t status = IQV264D_OK;
    if (ctx->widthInMbs == w && ctx->heightInMbs == h && ctx->configuredNumRefFrames == sps.num_ref_frames &&
        ctx->mbRecords != nullptr && ctx->common->dpb->size != 0) {
        status = FrameReset(ctx, w, h, false);
        if (status != IQV264D_OK) {
            return failed("DecodeSliceHeader1 : FrameReset failed!\n", status);
        }
        BlockInit(ctx);
        return IQV264D_OK;
    }
    ctx->configuredNumRefFrames = sps.num_ref_frames;
    status = FrameReset(ctx, w, h, true);
    if (status != IQV264D_OK) {
        return failed("DecodeSliceHeader1 : FrameReset failed!\n", status);
    }
    status = ConfigureSequence(ctx, ctx->common, true);
    if (status != IQV264D_OK) {
        // Nothing half-built stays behind: the next slice configures again.
        ctx->common->dpb->size = 0;
        return failed("DecodeSliceHeader1 : ConfigureSequence failed!\n", status);
    }
    BlockInit(ctx);
    ctx->common->flush = 0;
    ctx->common->newPicture = 1;
    return IQV264D_OK;
}

}  // namespace h264d
