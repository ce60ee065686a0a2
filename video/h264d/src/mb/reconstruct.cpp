// Reconstruction of one macroblock straight into the current picture: motion compensation,
// intra prediction and I_PCM samples, each followed by the residual, and the concealment of
// a macroblock that could not be decoded.
#include <cstring>
#include <type_traits>

#include "kernels/h264d_arch.h"
#include "mb/h264d_mb_decode.h"

namespace h264d {

namespace {

struct MbPlanes {
    uint8_t *y;
    uint8_t *cb;
    uint8_t *cr;
};

MbPlanes PlanesAt(const DecObj *ctx, const StorablePicture *pic, int32_t mbX, int32_t mbY)
{
    const ptrdiff_t lp = ctx->lumaPitch, cp = ctx->chromaPitch;
    return MbPlanes{pic->y + 16 * mbY * lp + 16 * mbX, pic->cb + 8 * mbY * cp + 8 * mbX,
                    pic->cr + 8 * mbY * cp + 8 * mbX};
}

MbPlanes CurrentPlanes(const DecObj *ctx)
{
    return PlanesAt(ctx, ctx->common->currentPic, ctx->mb.mbX, ctx->mb.mbY);
}

// The coded 4x4 blocks among `count` blocks in decoding order (bit i of mask for block i).
// Blocks 4k to 4k + 3 make an 8x8 square: with the SIMD 4x4 kernel in the table (which the
// table holds only where AVX2 is there too) every square with a coded block goes through the
// four-block form, found by the mask's bits rather than by a test of each block. A block that
// is not coded holds zeros (the residual reader clears what the last macroblock wrote and
// writes only the blocks of the mask), and a zero block adds nothing to its samples, so the
// pictures are the ones of one call per coded block; which of a square's blocks are coded
// changes from square to square, and every test of it was a branch mispredicted as often (one
// call for the whole square costs less than the two-block form's two, even where only one
// pair has a coded block).
void AddBlocks4x4(const DecObj *ctx, uint8_t *base, const int32_t *offsets, const int16_t *coef, uint32_t mask,
                  int count, int32_t pitch)
{
    const PH264dIdctFunc one = ctx->kernels.idct4x4;
    if (one == IdctResAdd4x4_sse2) {
        uint32_t squares = (mask | (mask >> 1) | (mask >> 2) | (mask >> 3)) & 0x1111u & ((1u << count) - 1);
        while (squares != 0) {
            const int i = __builtin_ctz(squares);
            IdctResAdd4x4Quad_avx2(base + offsets[i], coef + 16 * i, pitch);
            squares &= squares - 1;
        }
        return;
    }
    for (int i = 0; i < count; i++) {
        if ((mask >> i) & 1) {
            one(base + offsets[i], coef + 16 * i, pitch);
        }
    }
}

void ChromaResidual(DecObj *ctx, const MbPlanes &p)
{
    const uint32_t mask = static_cast<uint32_t>(ctx->mb.cur->codedBlockMask);
    const int16_t *coef = ctx->mb.coeff;
    const int32_t *offsets = ctx->blocks.chromaBlockOffset;
    AddBlocks4x4(ctx, p.cb, offsets, coef + 256, (mask >> 16) & 0xF, 4, ctx->chromaPitch);
    AddBlocks4x4(ctx, p.cr, offsets, coef + 320, (mask >> 20) & 0xF, 4, ctx->chromaPitch);
}

void AddResidual(DecObj *ctx, const MbPlanes &p)
{
    const MbRecord *r = ctx->mb.cur;
    const uint32_t mask = static_cast<uint32_t>(r->codedBlockMask);
    const int16_t *coef = ctx->mb.coeff;
    if (r->transform8x8) {
        for (int q = 0; q < 4; q++) {
            if (mask & (0xFu << (4 * q))) {
                ctx->kernels.idct8x8(p.y + 8 * (q & 1) + 8 * (q >> 1) * ctx->lumaPitch, coef + 64 * q, ctx->lumaPitch);
            }
        }
    } else {
        AddBlocks4x4(ctx, p.y, ctx->blocks.lumaBlockOffset, coef, mask & 0xFFFF, 16, ctx->lumaPitch);
    }
    ChromaResidual(ctx, p);
}

// The reference samples the macroblocks a few places on will likely read, asked for ahead (a
// hint only): four luma rows and two chroma rows of each plane four macroblocks right of this
// one, moved by its first vector, other rows at each macroblock of a run of four (eight).
void PrefetchMotion(const DecObj *ctx, const StorablePicture *ref, int32_t mvx, int32_t mvy)
{
    if (ref == nullptr || ref->y == nullptr) {
        return;
    }
    const MbState &s = ctx->mb;
    auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    const int32_t mx = (mvx >> 2) + 16 * s.mbX + 72, my = (mvy >> 2) + 16 * s.mbY;
    const int32_t x = clamp(mx, ctx->lumaWidth - 1), y = clamp(my + (s.mbX & 3) * 4, ctx->lumaHeight - 4);
    const ptrdiff_t lp = ctx->lumaPitch, cp = ctx->chromaPitch;
    for (int row = 0; row < 4; row++) {
        __builtin_prefetch(ref->y + (y + row) * lp + x);
    }
    const int32_t cy = clamp(my / 2 + (s.mbX & 7), ctx->chromaHeight - 2);
    for (int row = 0; row < 2; row++) {
        __builtin_prefetch(ref->cb + (cy + row) * cp + x / 2);
        __builtin_prefetch(ref->cr + (cy + row) * cp + x / 2);
    }
}

// One partition predicted from its reference picture. Whole: the partition is the macroblock
// (every P_Skip and P_L0_16x16 macroblock, most of the inter ones): its place, size and kernel
// classes are constants here rather than the descriptor's fields.
template <bool Whole>
void McPartitionOf(DecObj *ctx, const PartDesc &d, const StorablePicture *ref, int32_t mvx, int32_t mvy,
                   const MbPlanes &p)
{
    const MbState &s = ctx->mb;
    const int32_t partX = Whole ? 0 : d.x, partY = Whole ? 0 : d.y;
    const int32_t px = 16 * s.mbX + partX, py = 16 * s.mbY + partY;
    ClampMv(px, py, ctx->lumaWidth, ctx->lumaHeight, &mvx, &mvy);
    const ptrdiff_t lp = ctx->lumaPitch, cp = ctx->chromaPitch;
    const int32_t lumaClass = Whole ? kLumaClass16x16 : d.lumaClass;
    const int32_t size = lumaClass == kLumaClass16x16 ? 16 : (lumaClass == kLumaClass8x8 ? 8 : 4);
    const PH264dLumaMcFunc luma = ctx->kernels.lumaMc[lumaClass][4 * (mvy & 3) + (mvx & 3)];
    const uint8_t *src = ref->y + (py + (mvy >> 2)) * lp + px + (mvx >> 2);
    uint8_t *dst = p.y + (Whole ? 0 : d.lumaOffset);
    // The partition's fields and the planes in locals: a sample store may write any byte as far
    // as the compiler knows, which would read each of them again after every row.
    const int32_t width = Whole ? 16 : d.width, height = Whole ? 16 : d.height;
    if (width == size && height == size) {
        // One kernel call covers the partition (every P_Skip and 16x16 macroblock, most of
        // them): no loops to set up around it.
        luma(dst, src, static_cast<int32_t>(lp));
    } else {
        for (int32_t oy = 0; oy < height; oy += size) {
            for (int32_t ox = 0; ox < width; ox += size) {
                luma(dst + oy * lp + ox, src + oy * lp + ox, static_cast<int32_t>(lp));
            }
        }
    }
    // Positions are never negative: halved by a shift.
    const ptrdiff_t cOff = ((py >> 1) + (mvy >> 3)) * cp + (px >> 1) + (mvx >> 3);
    const int32_t chromaOffset = Whole ? 0 : d.chromaOffset;
    uint8_t *const dcb = p.cb + chromaOffset, *const dcr = p.cr + chromaOffset;
    const uint8_t *const scb = ref->cb + cOff, *const scr = ref->cr + cOff;
    const int32_t chromaRows = height / 2;
    if ((mvx & 7) == 0 && (mvy & 7) == 0) {
        // A whole-sample vector: the interpolation would give the reference samples themselves.
        // Copies of a width known here, so that each row is one move.
        // The whole macroblock's eight rows with their count known too (every P_Skip and 16x16
        // macroblock with such a vector: a still screen's), so that they need no loop.
        auto rows = [&](auto bytes, auto count) {
            for (int32_t row = 0; row < count; row++) {
                std::memcpy(dcb + row * cp, scb + row * cp, bytes);
                std::memcpy(dcr + row * cp, scr + row * cp, bytes);
            }
        };
        if (width == 16 && height == 16) {
            rows(std::integral_constant<size_t, 8>(), std::integral_constant<int32_t, 8>());
            return;
        }
        switch (width) {
        case 16: rows(std::integral_constant<size_t, 8>(), chromaRows); break;
        case 8: rows(std::integral_constant<size_t, 4>(), chromaRows); break;
        default: rows(static_cast<size_t>(width / 2), chromaRows); break;
        }
        return;
    }
    const PH264dChromaMcFunc chroma = ctx->kernels.chromaMc[Whole ? 0 : d.chromaClass];
    if (chroma == McDecChromaMc8_ssse3 && (ctx->cpuFlags & QV264D_CPU_AVX2) != 0) {
        // Both planes in one call where AVX2 allows: one choice of form and one instruction for
        // each step of the two.
        McDecChromaMc8Pair_avx2(dcb, dcr, scb, scr, static_cast<int32_t>(cp), chromaRows, mvx & 7, mvy & 7);
        return;
    }
    chroma(dcb, scb, static_cast<int32_t>(cp), chromaRows, mvx & 7, mvy & 7);
    chroma(dcr, scr, static_cast<int32_t>(cp), chromaRows, mvx & 7, mvy & 7);
}

void McPartition(DecObj *ctx, const PartDesc &d, const StorablePicture *ref, int32_t mvx, int32_t mvy, const MbPlanes &p)
{
    McPartitionOf<false>(ctx, d, ref, mvx, mvy, p);
}

void McMacroblock(DecObj *ctx, const StorablePicture *ref, int32_t mvx, int32_t mvy, const MbPlanes &p)
{
    McPartitionOf<true>(ctx, ctx->blocks.p16x16[0], ref, mvx, mvy, p);
}

// The partitions of the current macroblock in decoding order.
template <typename Fn>
void ForEachPartition(const DecObj *ctx, Fn fn)
{
    const MbState &s = ctx->mb;
    const BlockLayout &b = ctx->blocks;
    switch (s.cur->mbType) {
    case kMbP16x16:
    case kMbPSkip: fn(b.p16x16[0]); return;
    case kMbP16x8: fn(b.p16x8[0]); fn(b.p16x8[1]); return;
    case kMbP8x16: fn(b.p8x16[0]); fn(b.p8x16[1]); return;
    default: break;
    }
    for (int q = 0; q < 4; q++) {
        const int n = s.subPartNum[q];
        for (int k = 0; k < n; k++) {
            if (n == 1) {
                fn(b.p8x8[q]);
            } else if (n == 4) {
                fn(b.p4x4[q][k]);
            } else if (s.subPartWidth[q] == 8) {
                fn(b.p8x4[q][k]);
            } else {
                fn(b.p4x8[q][k]);
            }
        }
    }
}

// The picture concealment copies from: the most recent reference picture other than the
// current one.
const StorablePicture *ConcealmentSource(const DecObj *ctx)
{
    const StorablePicture *current = ctx->common->currentPic;
    if (ctx->listLength[0] > 0 && ctx->refList[0][0] != nullptr && ctx->refList[0][0] != current &&
        ctx->refList[0][0]->y != nullptr) {
        return ctx->refList[0][0];
    }
    const StorablePicture *best = nullptr;
    const Dpb *dpb = ctx->common->dpb;
    for (int32_t i = 0; i < dpb->size; i++) {
        const FrameStore *fs = dpb->fs[i];
        if (fs == nullptr || &fs->pic == current || fs->refMark == 0 || fs->pic.y == nullptr) {
            continue;
        }
        if (best == nullptr || fs->pic.frameNumWrap > best->frameNumWrap) {
            best = &fs->pic;
        }
    }
    return best;
}

constexpr bool RequiredNeighbour(int32_t mode, uint32_t avail)
{
    switch (mode) {
    case 0:  // V
    case 3:  // DDL
    case 7:  // VL
        return (avail & kNbB) != 0;
    case 1:  // H
    case 8:  // HU
        return (avail & kNbA) != 0;
    default:  // DDR, VR, HD
        return (avail & (kNbA | kNbB | kNbD)) != 0;
    }
}

// Per Intra 4x4 mode, bit m set when the mode may be used with the availability mask m (left
// 1, top 2, top-right 4, top-left 8): DC with any, the others with the neighbours they need.
struct ModeTable {
    uint16_t v[9];
};

constexpr ModeTable BuildIntra4x4Allowed()
{
    ModeTable t{};
    for (int mode = 0; mode < 9; mode++) {
        for (uint32_t avail = 0; avail < 16; avail++) {
            if (mode == 2 || RequiredNeighbour(mode, avail)) {
                t.v[mode] = static_cast<uint16_t>(t.v[mode] | (1u << avail));
            }
        }
    }
    return t;
}

constexpr ModeTable kIntra4x4Allowed = BuildIntra4x4Allowed();

// The macroblock still counts as decoded; with concealment its picture is returned as
// concealed, so that the caller asks for a new IDR picture.
uint32_t ModeError(DecObj *ctx, const char *text)
{
    ctx->pictureConcealed = ctx->freeze ? ctx->pictureConcealed : 1;
    ctx->logFxn(ctx->userData, ctx->freeze ? 0 : 1, text);
    return ctx->freeze ? IQV264D_ERR_SYNTAX : IQV264D_CONCEALED;
}

}  // namespace

void ClampMv(int32_t px, int32_t py, int32_t width, int32_t height, int32_t *mvx, int32_t *mvy)
{
    if (px + (*mvx >> 2) < -24) {
        *mvx = -4 * px - 96;
    } else if (px + (*mvx >> 2) > width + 8) {
        *mvx = (width + 8 - px) * 4;
    }
    if (py + (*mvy >> 2) < -24) {
        *mvy = -4 * py - 96;
    } else if (py + (*mvy >> 2) > height + 8) {
        *mvy = (height + 8 - py) * 4;
    }
}

void SetRefIdentities(DecObj *ctx)
{
    const Dpb *dpb = ctx->common->dpb;
    const int32_t length = ctx->listLength[0];
    std::memset(ctx->refIdentityOf, kNoRefIdentity, sizeof ctx->refIdentityOf);
    for (int32_t i = 0; i < length && i < kMaxListEntries; i++) {
        const StorablePicture *pic = ctx->refList[0][i];
        uint8_t id = kNoRefIdentity;
        for (int32_t j = 0; pic != nullptr && dpb != nullptr && j < dpb->size && j < kMaxFrameStores; j++) {
            if (dpb->fs[j] != nullptr && &dpb->fs[j]->pic == pic) {
                id = static_cast<uint8_t>(j);
                break;
            }
        }
        ctx->refIdentityOf[i] = id;
    }
}

void SaveRefIdentity(DecObj *ctx)
{
    const MbState &s = ctx->mb;
    if (ctx->refIdentity == nullptr || s.mbAddr < 0 || s.mbAddr >= ctx->refIdentityCount) {
        return;
    }
    WriteRefIdentity(ctx->refIdentity[s.mbAddr], ctx->refIdentityOf, s.cur->refIdx);
}

void McSkip(DecObj *ctx)
{
    const StorablePicture *ref = GetRefPic(ctx, 0);
    if (ref == nullptr || ref->y == nullptr) {
        MbErrReconstruct(ctx, ctx->mb.mbAddr);
        ctx->sliceConcealed = 1;
        return;
    }
    const MbRecord *r = ctx->mb.cur;
    PrefetchMotion(ctx, ref, r->mv[0][0], r->mv[0][1]);
    McMacroblock(ctx, ref, r->mv[0][0], r->mv[0][1], CurrentPlanes(ctx));
}

uint32_t InterMbReconstruct(DecObj *ctx)
{
    const MbRecord *r = ctx->mb.cur;
    for (int q = 0; q < 4; q++) {
        const StorablePicture *ref = GetRefPic(ctx, r->refIdx[q]);
        if (ref == nullptr || ref->y == nullptr) {
            // No picture behind the index: the macroblock is concealed instead.
            MbErrReconstruct(ctx, ctx->mb.mbAddr);
            ctx->sliceConcealed = 1;
            return IQV264D_OK;
        }
    }
    const MbPlanes p = CurrentPlanes(ctx);
    PrefetchMotion(ctx, GetRefPic(ctx, r->refIdx[0]), r->mv[0][0], r->mv[0][1]);
    if (r->mbType == kMbP16x16) {
        McMacroblock(ctx, GetRefPic(ctx, r->refIdx[0]), r->mv[0][0], r->mv[0][1], p);
    } else {
        ForEachPartition(ctx, [&](const PartDesc &d) {
            McPartition(ctx, d, GetRefPic(ctx, r->refIdx[d.quadrant]), r->mv[d.block][0], r->mv[d.block][1], p);
        });
    }
    AddResidual(ctx, p);
    return IQV264D_OK;
}

uint32_t IntraMbReconstrut(DecObj *ctx)
{
    MbState &s = ctx->mb;
    const MbRecord *r = s.cur;
    const MbPlanes p = CurrentPlanes(ctx);
    const H264dKernelTable &k = ctx->kernels;
    const int32_t lp = ctx->lumaPitch, cp = ctx->chromaPitch;
    const uint32_t nb = s.nbFlags;
    const bool left = nb & kNbA, top = nb & kNbB;
    const uint32_t mask = static_cast<uint32_t>(r->codedBlockMask);
    uint32_t status = IQV264D_OK;

    if (r->mbType == kMbI16x16) {
        int slot = -1;
        switch (s.i16PredMode) {
        case 0: slot = top ? H264D_I16_V : -1; break;
        case 1: slot = left ? H264D_I16_H : -1; break;
        case 2:
            slot = left && top ? H264D_I16_DC_BOTH : (left ? H264D_I16_DC_LEFT : (top ? H264D_I16_DC_TOP : H264D_I16_DC_NONE));
            break;
        default: slot = (nb & (kNbA | kNbB | kNbD)) ? H264D_I16_PLANE : -1; break;
        }
        if (slot < 0) {
            return ModeError(ctx, "IntraMbReconstrut : intra 16x16 predict mode error!\n");
        }
        k.intra16x16[slot](p.y, lp);
        AddBlocks4x4(ctx, p.y, ctx->blocks.lumaBlockOffset, s.coeff, mask & 0xFFFF, 16, lp);
    } else if (r->transform8x8) {
        for (int q = 0; q < 4; q++) {
            const uint32_t avail = s.intraAvail8x8[q];
            const int32_t mode = s.ipredCache[24 + 2 * (q & 1) + 32 * (q >> 1)];
            uint8_t *dst = p.y + 8 * (q & 1) + 8 * (q >> 1) * lp;
            int slot = mode;
            if (mode == 2) {
                const bool a = avail & kNbA, b = avail & kNbB;
                slot = a && b ? H264D_I8_DC_BOTH : (a ? H264D_I8_DC_LEFT : (b ? H264D_I8_DC_TOP : H264D_I8_DC_NONE));
            } else if (mode < 0 || mode > 8 || !RequiredNeighbour(mode, avail)) {
                return ModeError(ctx, "IntraMbReconstrut : intra 8x8 predict mode error!\n");
            }
            k.intra8x8[slot](dst, (avail & kNbD) ? 1 : 0, (avail & kNbC) ? 1 : 0, lp);
            if (mask & (0xFu << (4 * q))) {
                k.idct8x8(dst, s.coeff + 64 * q, lp);
            }
        }
    } else if (r->mbType == kMbINxN) {
        for (int i = 0; i < 16; i++) {
            const uint32_t avail = s.intraAvail4x4[i];
            const int32_t mode = s.ipredCache[BLOCK_4X4_SCAN[i]];
            uint8_t *dst = p.y + ctx->blocks.lumaBlockOffset[i];
            // Whether the mode may be used, from a table by its neighbours; one kernel call
            // with the argument the mode takes (DC its left and top, the others whether the
            // top-right is there), chosen without a branch: the modes change from block to
            // block, and the tests of them were mispredicted as often.
            if (static_cast<uint32_t>(mode) > 8 || ((kIntra4x4Allowed.v[mode] >> avail) & 1) == 0) {
                return ModeError(ctx, "IntraMbReconstrut : intra 4x4 predict mode error!\n");
            }
            const int32_t arg = mode == H264D_I4_DC ? static_cast<int32_t>(avail & 3)
                                                    : static_cast<int32_t>((avail >> 2) & 1);
            k.intra4x4[mode](dst, lp, arg);
            if (mask & (1u << i)) {
                k.idct4x4(dst, s.coeff + 16 * i, lp);
            }
        }
    }

    int slot = -1;
    switch (s.intraChromaPredMode) {
    case 0:
        slot = left && top ? H264D_IC_DC_BOTH : (left ? H264D_IC_DC_LEFT : (top ? H264D_IC_DC_TOP : H264D_IC_DC_NONE));
        break;
    case 1: slot = left ? H264D_IC_H : -1; break;
    case 2: slot = top ? H264D_IC_V : -1; break;
    default: slot = (nb & (kNbA | kNbB | kNbD)) ? H264D_IC_PLANE : -1; break;
    }
    if (slot < 0) {
        return ModeError(ctx, "IntraMbReconstrut : chroma predict mode error!\n");
    }
    k.intraChroma[slot](p.cb, cp);
    k.intraChroma[slot](p.cr, cp);
    ChromaResidual(ctx, p);
    return status;
}

uint32_t DecodeIntraPcm(DecObj *ctx, Bitstream *bs)
{
    const MbPlanes p = CurrentPlanes(ctx);
    auto rows = [bs](uint8_t *dst, int32_t pitch, int32_t n) {
        for (int32_t y = 0; y < n; y++) {
            for (int32_t x = 0; x < n; x++) {
                uint32_t v = 0;
                const uint32_t status = BsReadNbits(bs, 8, &v);
                dst[y * pitch + x] = static_cast<uint8_t>(v);
                if (status != IQV264D_OK) {
                    return status;
                }
            }
        }
        return IQV264D_OK;
    };
    uint32_t status = rows(p.y, ctx->lumaPitch, 16);
    if (status == IQV264D_OK) {
        status = rows(p.cb, ctx->chromaPitch, 8);
    }
    if (status == IQV264D_OK) {
        status = rows(p.cr, ctx->chromaPitch, 8);
    }
    return status;
}

uint32_t MbErrReconstruct(DecObj *ctx, int32_t address)
{
    ctx->pictureMayFilter = 1;
    const StorablePicture *cur = ctx->common->currentPic;
    if (cur == nullptr || address < 0 || address >= ctx->picMbCount) {
        return IQV264D_ERR_SYNTAX;
    }
    const int32_t mbX = address % ctx->widthInMbs, mbY = address / ctx->widthInMbs;
    const MbPlanes dst = PlanesAt(ctx, cur, mbX, mbY);
    const ptrdiff_t lp = ctx->lumaPitch, cp = ctx->chromaPitch;
    const StorablePicture *src = nullptr;
    if (ctx->pictureCount != 0 && ctx->common->nal.nalUnitType != 5) {
        src = ConcealmentSource(ctx);
    }
    MbPlanes from{};
    if (src != nullptr) {
        from = PlanesAt(ctx, src, mbX, mbY);
    } else if (mbY > 0) {
        from = MbPlanes{dst.y - 16 * lp, dst.cb - 8 * cp, dst.cr - 8 * cp};  // the macroblock above
    } else {
        // Nothing above in the first row: the border there still holds an older picture's
        // samples, so the macroblock is filled with mid-grey instead.
        for (int y = 0; y < 16; y++) {
            ctx->kernels.blockFill(dst.y + y * lp, 16, 128, 16);
        }
        for (int y = 0; y < 8; y++) {
            ctx->kernels.blockFill(dst.cb + y * cp, 8, 128, 8);
            ctx->kernels.blockFill(dst.cr + y * cp, 8, 128, 8);
        }
        ctx->pictureConcealed = 1;
        return IQV264D_OK;
    }
    for (int y = 0; y < 16; y++) {
        if (ctx->kernels.blockCopy(dst.y + y * lp, 16, from.y + y * lp, 16) != 0) {
            return IQV264D_ERR_SYNTAX;
        }
    }
    for (int y = 0; y < 8; y++) {
        if (ctx->kernels.blockCopy(dst.cb + y * cp, 8, from.cb + y * cp, 8) != 0 ||
            ctx->kernels.blockCopy(dst.cr + y * cp, 8, from.cr + y * cp, 8) != 0) {
            return IQV264D_ERR_SYNTAX;
        }
    }
    ctx->pictureConcealed = 1;
    return IQV264D_OK;
}

}  // namespace h264d
