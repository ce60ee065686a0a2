// The desktop encoder's macroblock layer: what changed since the last picture, the residual
// blocks' syntax and reconstruction, and the choice of each macroblock's coding, row by row.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "cavlc_writer.h"
#include "mb_coder.h"
#include "predict.h"
#include "transform.h"

namespace deskenc {

void MbCoder::Locate(int x, int y)
{
    mbx = x;
    mby = y;
    index = y * s.mbWidth + x;
    srcSum = -1;
    haveLeft = Available(x - 1, y);
    haveTop = Available(x, y - 1);
    const Picture &pic = *s.picture;
    const int w = s.config.width, h = s.config.height;
    for (int p = 0; p < 3; ++p) {
        const int size = p == 0 ? 16 : 8;
        rec[p] = s.cur.plane[p].origin + static_cast<size_t>(y * size) * s.cur.plane[p].stride + x * size;
        recStride[p] = s.cur.plane[p].stride;
    }
    if ((x + 1) * 16 <= w && (y + 1) * 16 <= h) {
        for (int p = 0; p < 3; ++p) {
            const int size = p == 0 ? 16 : 8;
            src[p] = pic.plane[p] + static_cast<size_t>(y * size) * pic.stride[p] + x * size;
            srcStride[p] = pic.stride[p];
        }
        return;
    }
    uint8_t *edge[3] = {edgeY, edgeU, edgeV};
    for (int p = 0; p < 3; ++p) {
        const int size = p == 0 ? 16 : 8;
        const int pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
        for (int r = 0; r < size; ++r) {
            const int sy = std::min(y * size + r, ph - 1);
            const uint8_t *row = pic.plane[p] + static_cast<size_t>(sy) * pic.stride[p];
            for (int c = 0; c < size; ++c) {
                edge[p][r * size + c] = row[std::min(x * size + c, pw - 1)];
            }
        }
        src[p] = edge[p];
        srcStride[p] = size;
    }
}


void MbCoder::ChromaResidual(const uint8_t *pu, const uint8_t *pv, int predStride, bool intra)
{
    bool anyDc = false, anyAc = false;
    const uint8_t *pred[2] = {pu, pv};
    const uint32_t zero = intra ? 0 : interZeroC;
    for (int p = 0; p < 2; ++p) {
        if (!intra && Sad8(src[p + 1], srcStride[p + 1], pred[p], predStride) < zero) {
            // The plane's DC and AC coefficients all lie inside the dead zone.
            std::memset(chroma[p], 0, sizeof(chroma[p]));
            std::memset(chromaDc[p], 0, sizeof(chromaDc[p]));
            continue;
        }
        bool planeAc = ForwardQuant8x8(src[p + 1], srcStride[p + 1], pred[p], predStride, qpc, intra, 1, chroma[p], 2, nullptr) != 0;
        for (int b = 0; b < 4; ++b) {
            chromaDc[p][b] = chroma[p][b][0];
        }
        if (planeAc && !intra && sparseDrop) {
            int score = 0;
            for (int b = 0; b < 4 && score < kSparseChromaScore; ++b) {
                score += SparseScore(chroma[p][b], 1);
            }
            if (score < kSparseChromaScore) {
                for (int b = 0; b < 4; ++b) {
                    std::memset(chroma[p][b] + 1, 0, 15 * sizeof(int16_t));
                }
                planeAc = false;
            }
        }
        anyAc |= planeAc;
        ForwardHadamard2x2(chromaDc[p]);
        anyDc |= QuantChromaDc(chromaDc[p], qpc, intra) != 0;
    }
    cbpChroma = anyAc ? 2 : (anyDc ? 1 : 0);
}


int MbCoder::LumaNc(int bx, int by)
{
    int a = -1, b = -1;
    const MbInfo &self = Info(mbx, mby);
    if (bx > 0) {
        a = self.nnzLuma[by * 4 + bx - 1];
    } else if (haveLeft) {
        a = Info(mbx - 1, mby).nnzLuma[by * 4 + 3];
    }
    if (by > 0) {
        b = self.nnzLuma[(by - 1) * 4 + bx];
    } else if (haveTop) {
        b = Info(mbx, mby - 1).nnzLuma[12 + bx];
    }
    if (a >= 0 && b >= 0) {
        return (a + b + 1) >> 1;
    }
    return a >= 0 ? a : (b >= 0 ? b : 0);
}

int MbCoder::ChromaNc(int plane, int bx, int by)
{
    auto nnz = [&](const MbInfo &m, int i) { return plane == 0 ? m.nnzCb[i] : m.nnzCr[i]; };
    int a = -1, b = -1;
    const MbInfo &self = Info(mbx, mby);
    if (bx > 0) {
        a = nnz(self, by * 2);
    } else if (haveLeft) {
        a = nnz(Info(mbx - 1, mby), by * 2 + 1);
    }
    if (by > 0) {
        b = nnz(self, bx);
    } else if (haveTop) {
        b = nnz(Info(mbx, mby - 1), 2 + bx);
    }
    if (a >= 0 && b >= 0) {
        return (a + b + 1) >> 1;
    }
    return a >= 0 ? a : (b >= 0 ? b : 0);
}

void MbCoder::WriteLumaBlocks(bool dcSeparate)
{
    MbInfo &self = Info(mbx, mby);
    int16_t levels[16];
    for (int blk = 0; blk < 16; ++blk) {
        const int bx = kBlkX[blk], by = kBlkY[blk];
        uint8_t &nnz = self.nnzLuma[by * 4 + bx];
        const bool coded = dcSeparate ? cbpLuma != 0 : ((cbpLuma >> (blk / 4)) & 1) != 0;
        if (!coded) {
            nnz = 0;
            continue;
        }
        const int nc = LumaNc(bx, by);
        ScanLevels4x4(luma[by * 4 + bx], dcSeparate ? 1 : 0, levels);
        nnz = static_cast<uint8_t>(WriteResidualCavlc(job.bits, levels, dcSeparate ? 15 : 16, nc));
    }
}

void MbCoder::WriteChroma()
{
    MbInfo &self = Info(mbx, mby);
    if (cbpChroma == 0) {
        std::memset(self.nnzCb, 0, sizeof(self.nnzCb));
        std::memset(self.nnzCr, 0, sizeof(self.nnzCr));
        return;
    }
    for (int p = 0; p < 2; ++p) {
        int16_t dc[4];
        for (int k = 0; k < 4; ++k) {
            chromaDc[p][k] = std::min<int16_t>(std::max<int16_t>(chromaDc[p][k], -2063), 2063);
            dc[k] = chromaDc[p][k];
        }
        (void)WriteResidualCavlc(job.bits, dc, 4, kChromaDcNc);
    }
    for (int p = 0; p < 2; ++p) {
        uint8_t *nnz = p == 0 ? self.nnzCb : self.nnzCr;
        for (int b = 0; b < 4; ++b) {
            if (cbpChroma != 2) {
                nnz[b] = 0;
                continue;
            }
            int16_t levels[16];
            const int nc = ChromaNc(p, b & 1, b >> 1);
            ScanLevels4x4(chroma[p][b], 1, levels);
            nnz[b] = static_cast<uint8_t>(WriteResidualCavlc(job.bits, levels, 15, nc));
        }
    }
}

// The residual of a macroblock whose pattern is coded apart from its type (inter, Intra4x4): its
// QP change and blocks when the pattern has any, else no coefficient anywhere.
void MbCoder::WriteResidual(int cbp)
{
    if (cbp != 0) {
        job.bits.PutSe(0); // mb_qp_delta
        WriteLumaBlocks(false);
        WriteChroma();
        return;
    }
    MbInfo &self = Info(mbx, mby);
    std::memset(self.nnzLuma, 0, sizeof(self.nnzLuma));
    std::memset(self.nnzCb, 0, sizeof(self.nnzCb));
    std::memset(self.nnzCr, 0, sizeof(self.nnzCr));
}

void MbCoder::ReconstructLuma(const uint8_t *pred, int predStride, bool intra16)
{
    uint8_t *out = rec[0];
    const int os = recStride[0];
    for (int r = 0; r < 16; ++r) {
        std::memcpy(out + static_cast<size_t>(r) * os, pred + static_cast<ptrdiff_t>(r) * predStride, 16);
    }
    if (!intra16) {
        // A moved block's coded 8x8 areas, each in one pass.
        for (int b8 = 0; b8 < 4; ++b8) {
            if (((cbpLuma >> b8) & 1) != 0) {
                DequantInverseAdd8x8(&luma[(b8 >> 1) * 8 + (b8 & 1) * 2], 4, qp, 0, nullptr,
                                     out + static_cast<size_t>((b8 >> 1) * 8) * os + (b8 & 1) * 8, os);
            }
        }
        return;
    }
    InverseLumaDc(lumaDc, qp);
    for (int blk = 0; blk < 16; ++blk) {
        const int bx = blk & 3, by = blk >> 2;
        uint8_t *d = out + static_cast<size_t>(by * 4) * os + bx * 4;
        int16_t *c = luma[blk];
        if (cbpLuma != 0) {
            Dequant4x4(c, qp, 1);
        } else {
            std::memset(c, 0, 16 * sizeof(int16_t));
        }
        c[0] = lumaDc[blk];
        if (HasAc(c)) {
            InverseTransformAdd4x4(c, d, os);
        } else if (c[0] != 0) {
            InverseDcAdd4x4(c[0], d, os);
        }
    }
}

void MbCoder::ReconstructChroma(const uint8_t *pu, const uint8_t *pv, int predStride)
{
    const uint8_t *pred[2] = {pu, pv};
    for (int p = 0; p < 2; ++p) {
        uint8_t *out = rec[p + 1];
        const int os = recStride[p + 1];
        for (int r = 0; r < 8; ++r) {
            std::memcpy(out + static_cast<size_t>(r) * os, pred[p] + static_cast<ptrdiff_t>(r) * predStride, 8);
        }
        if (cbpChroma == 0) {
            continue;
        }
        InverseChromaDc(chromaDc[p], qpc);
        if (cbpChroma == 2) {
            DequantInverseAdd8x8(chroma[p], 2, qpc, 1, chromaDc[p], out, os);
            continue;
        }
        // Only the DCs are coded: each block's inverse is its DC's one value.
        for (int b = 0; b < 4; ++b) {
            if (chromaDc[p][b] != 0) {
                InverseDcAdd4x4(chromaDc[p][b], out + static_cast<size_t>((b >> 1) * 4) * os + (b & 1) * 4, os);
            }
        }
    }
}


void MbCoder::Code()
{
    BitWriter &bw = job.bits;
    MbInfo &self = Info(mbx, mby);
    // Whatever is coded here leaves this picture's samples different from the last one's; a
    // skip at no motion sets it again.
    uint8_t &same = s.sameInBoth[static_cast<size_t>(index)];
    wasSame = same != 0;
    same = 0;
    const uint8_t codedQp = s.codedQp[static_cast<size_t>(index)];
    if (!intraSlice) {
        Mv mvp, skipMv;
        PredictMv(mvp, skipMv);
        const bool unchanged = Unchanged();
        sparseDrop = false;
        if (unchanged && codedQp != 0xFF && codedQp <= qp + kRefineSlack) {
            // Still and fine enough: the last reconstruction stays.
            if (skipMv.x == 0 && skipMv.y == 0) {
                CodeSkip(skipMv);
                ++job.skipped;
                ++job.stillSkipped;
                ++job.skipRun;
                return;
            }
        }
        uint32_t sad = 0;
        bool found = false;
        bool flat = false;
        bool skipTried = false; // the residual at the skip vector is at hand
        Mv skipTriedMv;
        Mv mv;
        if (unchanged) {
            mv = {0, 0};
        } else {
            ++job.changed;
            // Where the skip vector leaves almost nothing (a scrolled or dragged region whose
            // neighbours already found the motion), the skip is tried before any search.
            // The skip vector's SAD by quarters: the skip try's dead-zone test takes them as they are.
            uint32_t skipQuarters[4];
            SadQuartersAt(skipMv, skipQuarters);
            const uint32_t skipSad = skipQuarters[0] + skipQuarters[1] + skipQuarters[2] + skipQuarters[3];
            const bool skipFound = FoundAt(skipMv);
            // A level change small enough for the dead zone would be skipped and its error kept
            // for the whole fade: such a block goes on to the intra choice.
            flat = skipSad != 0 && FlatLuma();
            // A camera's small shift is tried as a skip only where the skip vector is the
            // neighbours' motion: along a slice's top and left edges the skip is at no motion,
            // which a zoom's or a pan's block rarely is (with four slices that cost a 720p zoom
            // 3 % of its rate difference against x264, and a pan 1.5 %).
            const uint32_t leastShift = cameraSlice && haveLeft && haveTop ? kCameraSkipLevelShift : 128;
            if (skipSad <= SkipTrySad(qp) && !LevelChangeAt(skipMv, skipSad, leastShift) && !flat) {
                sparseDrop = changesEverywhere && !skipFound;
                InterResidual(skipMv, skipQuarters);
                skipTried = true;
                skipTriedMv = skipMv;
                if (cbpLuma == 0 && cbpChroma == 0) {
                    CodeSkip(skipMv, true);
                    ++job.skipped;
                    ++job.skipRun;
                    job.found += skipFound ? 1 : 0;
                    Coded();
                    return;
                }
            }
            mv = Search(mvp, &sad);
            found = mv == skipMv ? skipFound : FoundAt(mv);
            sparseDrop = changesEverywhere && !found;
        }
        bool intra = false;
        int lumaMode = 0;
        uint32_t intraSadSeen = 0;
        if (!unchanged && (sad > kIntraTrySad || LevelChangeAt(mv, sad) || (flat && sad != 0))) {
            uint32_t intraSad = 0;
            const uint32_t penalty = MotionLambda(qp) * 6;
            const int mode = BestLuma16Mode(&intraSad, sad > penalty ? sad - penalty : 0);
            if (mode >= 0 && intraSad + penalty < sad) {
                intra = true;
                lumaMode = mode;
                intraSadSeen = intraSad;
            }
        }
        bool haveResidual = false;
        if (!intra && (unchanged ? FlatLuma() : flat)) {
            // A flat area whose prediction is off by a level or a few everywhere (the last
            // picture of a fade to a plain colour over the ghost of what faded out) has sixteen
            // equal DCs that each lie in the inter dead zone, at this step and the finer ones the
            // still area is refined at: the offset would stay. The Intra16x16 DC levels, one
            // transform over the sixteen, take it.
            InterResidual(mv);
            haveResidual = true;
            if (cbpLuma == 0 && MotionCost(mv, mv, 0) != 0) {
                uint32_t intraSad = 0;
                const int mode = BestLuma16Mode(&intraSad);
                if (mode >= 0) {
                    intra = true;
                    lumaMode = mode;
                    intraSadSeen = intraSad;
                }
            }
        }
        if (!intra) {
            job.found += found ? 1 : 0;
            // The search often comes back to the skip vector: its residual is already made.
            if (!haveResidual && !(skipTried && mv == skipTriedMv)) {
                InterResidual(mv);
            }
            if (mv == skipMv && cbpLuma == 0 && cbpChroma == 0) {
                CodeSkip(mv, true);
                ++job.skipped;
                ++job.skipRun;
                Coded();
                return;
            }
            bw.PutUe(job.skipRun);
            job.skipRun = 0;
            bw.PutUe(0); // P_L0_16x16
            bw.PutSe(mv.x - mvp.x);
            bw.PutSe(mv.y - mvp.y);
            const int cbp = cbpLuma | (cbpChroma << 4);
            bw.PutUe(kInterCbpCode[cbp]);
            self.intra = 0;
            self.intra4 = 0;
            self.mvx = static_cast<int16_t>(mv.x);
            self.mvy = static_cast<int16_t>(mv.y);
            WriteResidual(cbp);
            ReconstructLuma(predYp, predYs, false);
            ReconstructChroma(predCp[0], predCp[1], predCs);
            ++job.inter;
            Coded();
            return;
        }
        bw.PutUe(job.skipRun);
        job.skipRun = 0;
        CodeIntra(true, lumaMode, intraSadSeen);
        return;
    }
    uint32_t intraSad = 0;
    const int lumaMode = BestLuma16Mode(&intraSad);
    CodeIntra(false, lumaMode, intraSad);
}

void KeepPicture(Encoder::State &s, SliceJob &job)
{
    const Picture &pic = *s.picture;
    for (int y = job.firstRow; y < job.endRow; ++y) {
        const size_t rowStart = static_cast<size_t>(y) * s.mbWidth;
        for (int x = 0; x < s.mbWidth; ++x) {
            const size_t i = rowStart + x;
            if (s.pendingQp[i] != kNoChange) {
                s.codedQp[i] = s.pendingQp[i];
            }
        }
        // Each run of changed macroblocks along the row is copied a sample row at a time (a camera
        // changes every one, and a copy call per macroblock row took as long as the copying).
        for (int x = 0; x < s.mbWidth;) {
            if (s.changed[rowStart + x] == 0) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < s.mbWidth && s.changed[rowStart + end] != 0) {
                ++end;
            }
            // The same samples the scan compares: the picture's own, not the edge's repeats.
            for (int p = 0; p < 3; ++p) {
                const int size = p == 0 ? 16 : 8;
                const int pw = p == 0 ? s.config.width : s.config.width / 2;
                const int ph = p == 0 ? s.config.height : s.config.height / 2;
                const int x0 = x * size, y0 = y * size;
                const int cols = std::min(end * size, pw) - x0, rows = std::min(size, ph - y0);
                Plane &last = s.lastSrc.plane[p];
                for (int r = 0; r < rows; ++r) {
                    std::memcpy(last.origin + static_cast<size_t>(y0 + r) * last.stride + x0,
                                pic.plane[p] + static_cast<size_t>(y0 + r) * pic.stride[p] + x0, static_cast<size_t>(cols));
                }
            }
            x = end;
        }
    }
}

namespace {

// Compares one plane's rows of the job's macroblock rows with the last picture's, row by row (the
// source is read in order), and marks the macroblocks that changed. Columns and rows past the
// picture's edge are not compared: they are made from the edge samples.
void ScanPlane(Encoder::State &s, const SliceJob &job, int p)
{
    const Picture &pic = *s.picture;
    const int size = p == 0 ? 16 : 8;
    const int pw = p == 0 ? s.config.width : s.config.width / 2;
    const int ph = p == 0 ? s.config.height : s.config.height / 2;
    const Plane &last = s.lastSrc.plane[p];
    const int firstRow = job.firstRow * size, endRow = std::min(job.endRow * size, ph);
    for (int y = firstRow; y < endRow; ++y) {
        const uint8_t *src = pic.plane[p] + static_cast<size_t>(y) * pic.stride[p];
        const uint8_t *kept = last.origin + static_cast<size_t>(y) * last.stride;
        uint8_t *flags = s.changed.data() + static_cast<size_t>(y / size) * s.mbWidth;
        int x = 0;
        for (; x + 16 <= pw; x += 16) {
            if (size == 16 ? flags[x / 16] != 0 : (flags[x / 8] & flags[x / 8 + 1]) != 0) {
                // Known changed: nothing to compare, but the row is read on (a load per line) so
                // that the picture is in the cache when its macroblocks are coded.
                if ((x & 63) == 0) {
                    _mm_prefetch(reinterpret_cast<const char *>(src + x), _MM_HINT_T0);
                }
                continue;
            }
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kept + x));
            const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(a, b));
            if (same != 0xFFFF) {
                if (size == 16) {
                    flags[x / 16] = 1;
                } else {
                    // Sixteen chroma samples span two macroblocks.
                    flags[x / 8] |= (same & 0xFF) != 0xFF ? 1 : 0;
                    flags[x / 8 + 1] |= (same >> 8) != 0xFF ? 1 : 0;
                }
            }
        }
        for (; x < pw; ++x) {
            if (src[x] != kept[x]) {
                flags[x / size] = 1;
            }
        }
    }
}

} // namespace

void FindChanges(Encoder::State &s, const SliceJob &job)
{
    const size_t first = static_cast<size_t>(job.firstRow) * s.mbWidth;
    const size_t end = static_cast<size_t>(job.endRow) * s.mbWidth;
    // Without a last picture every macroblock is new (and the scan keeps its source).
    std::fill(s.changed.begin() + static_cast<ptrdiff_t>(first), s.changed.begin() + static_cast<ptrdiff_t>(end),
              s.haveLast ? 0 : 1);
    for (int p = 0; p < 3; ++p) {
        ScanPlane(s, job, p);
    }
}

void EncodeSliceData(Encoder::State &s, SliceJob &job)
{
    MbCoder mb(s, job);
    mb.qp = s.qp;
    mb.qpc = ChromaQp(s.qp);
    mb.intraSlice = s.idr;
    if (!s.idr) {
        const auto from = s.changed.begin() + static_cast<ptrdiff_t>(job.firstRow) * s.mbWidth;
        const auto to = s.changed.begin() + static_cast<ptrdiff_t>(job.endRow) * s.mbWidth;
        const auto changed = std::count_if(from, to, [](uint8_t c) { return c != 0; });
        mb.changesEverywhere = static_cast<double>(changed) >= kEverywhereShare * static_cast<double>(to - from);
    }
    mb.cameraSlice = mb.changesEverywhere && s.lastCameraLike;
    const uint32_t zeroScale = mb.cameraSlice ? kCameraZeroScale : 1;
    mb.interZero = ZeroBound4x4(mb.qp) * zeroScale;
    mb.interZeroC = ZeroBound4x4(mb.qpc) * zeroScale;
    job.skipRun = 0;
    for (int y = job.firstRow; y < job.endRow; ++y) {
        for (int x = 0; x < s.mbWidth; ++x) {
            mb.Locate(x, y);
            mb.Code();
        }
    }
    if (!s.idr && job.skipRun > 0) {
        job.bits.PutUe(job.skipRun);
    }
    job.bits.PutTrailing();
}

} // namespace deskenc
