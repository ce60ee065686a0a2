// The page-change detector: strip sampling, strip comparison, the per-picture class and the
// encode-rate cycle after page turns and scrolls.
#include "page_detection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codec_log.h"

namespace {

// Row strips start at r * (height - 16) / 16; column strips at tenths of the height and twelfths
// of the width.
constexpr uint32_t kRowStripR[kPageStripCount] = {3, 5, 7, 9, 11, 13};
// Each column strip is half the picture height long, so the lowest start, 4/10, ends at 9/10 of
// the height and stays inside the plane. The last strip starts at 10/12 of the width: at width 96
// that is column 80, and its 16 samples end exactly at the right edge.
constexpr uint32_t kColTenths[kPageStripCount] = {4, 3, 2, 3, 4, 2};
constexpr uint32_t kColTwelfths[kPageStripCount] = {2, 3, 5, 7, 9, 10};

constexpr uint32_t kRowPixelSkip = 2;  // row strips count pixel differences above 2
constexpr uint32_t kColPixelSkip = 3;  // the column search counts differences of 4 or more
// A 16x16 block matches while its counted differences sum to less than this, an average of 6 for
// each of the 256 samples.
constexpr uint32_t kColMatchDiff = 1536;
// Markers in place of a distance. kNotFound is positive, so code that sorts distances by sign has
// to test for it before testing v > 0.
constexpr int32_t kNotFound = 10000;
constexpr int32_t kDistInvalid = -100000;

const uint8_t *Plane(uint64_t addr)
{
    return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(addr));
}

} // namespace

// The constructor cannot report a failed allocation, so callers get either a detector with its
// buffers or null, with the half-built object freed on return.
std::unique_ptr<ExtRcPageDetection> ExtRcPageDetection::Create(uint32_t id)
{
    std::unique_ptr<ExtRcPageDetection> d(new (std::nothrow) ExtRcPageDetection(id));
    if (d == nullptr || !d->Allocated()) {
        return nullptr;
    }
    return d;
}

ExtRcPageDetection::ExtRcPageDetection(uint32_t id) : m_id(id)
{
    m_ring[0] = MOTION_INVALID;
    CODEC_TRACE(JBXV_TRACE_INFO, "ExtRc [%u] ExtRcPageDetection is structed", m_id);
    m_rowKept.reset(new (std::nothrow) JbxvEncMotionInfo);
    m_rowDropped.reset(new (std::nothrow) JbxvEncMotionInfo);
    m_columns.reset(new (std::nothrow) JbxvEncMotionInfo);
    m_spare.reset(new (std::nothrow) JbxvEncMotionInfo);
    if (m_rowKept == nullptr || m_rowDropped == nullptr || m_columns == nullptr || m_spare == nullptr) {
        // Any one failed allocation also drops m_rowKept, so that single pointer shows whether all
        // four buffers exist.
        m_rowKept.reset();
        return;
    }
    InitParams();
}

ExtRcPageDetection::~ExtRcPageDetection()
{
    CODEC_TRACE(JBXV_TRACE_INFO, "ExtRc [%u] ExtRcPageDetection is distructed", m_id);
}

// Zeroed strip records have width 0, which the comparisons reject. The first picture after this
// therefore has no usable predecessor and is classed MOTION_INVALID rather than compared with
// blank samples.
void ExtRcPageDetection::InitParams()
{
    m_frameRate = m_modifyEncFr = m_cntInLowFr = m_frameNum = m_discardNum = 0;
    m_pageMoveCnt = m_staticCnt = 0;
    m_motionType = MOTION_NONE;
    m_reduceEncFr = m_discardImg = m_scrollLowFr = m_scrollMode = m_pageLowFr = m_pageTurnMode = false;
    m_detectPage = m_isPageMove = m_isPageScroll = m_isPageChange = false;
    m_thresholdsSet = false;
    m_mbDiffThr = m_bigMbDiffThr = m_minDifMbNum = m_pageMbNum = 0;
    for (auto *buf : {m_rowKept.get(), m_rowDropped.get(), m_columns.get(), m_spare.get()}) {
        if (buf != nullptr) {
            std::memset(buf, 0, sizeof(*buf));
        }
    }
    std::memset(m_cmp, 0, sizeof(m_cmp));
    std::memset(m_shareRing, 0, sizeof(m_shareRing));
    m_isPageDectOpen = m_isScrollDectOpen = false;
}

// Restarts the counters and the low-rate cycle but keeps the strip buffers, the class ring and the
// window counts, so the next picture is still compared with the last one sampled. picMbNum only
// decides how long the rate stays low after a page turn.
int ExtRcPageDetection::InitPageDetection(uint32_t frameRate, uint32_t picMbNum)
{
    m_modifyEncFr = m_cntInLowFr = m_frameNum = m_discardNum = 0;
    m_pageMoveCnt = m_staticCnt = 0;
    m_reduceEncFr = m_discardImg = m_scrollLowFr = m_scrollMode = m_pageLowFr = m_pageTurnMode = false;
    m_detectPage = m_isPageMove = m_isPageScroll = m_isPageChange = false;
    m_frameRate = m_modifyEncFr = frameRate;
    m_isPageDectOpen = m_isScrollDectOpen = true;
    m_picMbNum = picMbNum;
    return 0;
}

// Also lifts a lowered encode rate for the next picture. m_reduceEncFr is left alone, so a cycle
// still running lowers the rate again in AutoModifyAuxEncFr.
void ExtRcPageDetection::SetFramerate(uint32_t fps)
{
    m_frameRate = m_modifyEncFr = fps;
}

bool ExtRcPageDetection::IsFrameDiscard(uint32_t frameRate, uint32_t encFr, uint32_t n)
{
    // Spreads the kept pictures evenly. With frameRate 30 and encFr 10 the remainders for n = 1,
    // 2, 3 are 20, 10, 0, so two pictures are dropped and the third is kept. The first test must
    // stay in front: it keeps the subtraction from wrapping and, as encFr < 0 is impossible,
    // prevents a division by zero at frameRate 0.
    return encFr < frameRate && ((frameRate - encFr) * n) % frameRate >= encFr;
}

// The drop decision is taken before the picture is classified, so it rests on the rate left by the
// previous picture; a page turn found now affects the next picture at the earliest. A null
// argument returns without touching the result, and a rejected picture fills the result but does
// not advance the detector's counters or history.
uint32_t ExtRcPageDetection::GetPageChangeResult(const RcFrameInfo *info, JbxvChangeDetectResult *result)
{
    if (info == nullptr || result == nullptr) {
        CODEC_ERR("%s is NULL!", info == nullptr ? "pageDetectFrameInfo" : "pageDetectResult");
        return MOTION_INVALID;
    }
    // Strips of a smaller picture would start before the plane or run past its rows.
    if (info->width < kPageMinWidth || info->height < kPageMinHeight || info->stride[0] < info->width ||
        info->planeAddr[0] == 0) {
        CODEC_ERR("ExtRc [%u] picture %ux%u stride %u not sampled", m_id, info->width, info->height,
                  info->stride[0]);
        ReturnPageDetectionResult(result);
        result->isPageMove = result->isPageChange = result->isPageScroll = 0;
        result->isDiscardImg = 0;
        result->motionType = MOTION_INVALID;
        return MOTION_INVALID;
    }
    // Dropped pictures are counted too, because the drop pattern is a function of the input
    // picture number.
    m_frameNum++;
    m_discardImg = IsFrameDiscard(m_frameRate, m_modifyEncFr, m_frameNum);
    if (m_discardImg) {
        m_discardNum++;
    }
    DoPageChange(*info);
    ReturnPageDetectionResult(result);
    // These three flags report one picture only, so they are cleared once copied out; cleared
    // earlier, the caller would never see them.
    m_isPageMove = m_isPageScroll = m_isPageChange = false;
    return result->motionType;
}

void ExtRcPageDetection::DoPageChange(const RcFrameInfo &info)
{
    // Row strips have separate histories: a kept picture is compared with the last kept one and a
    // dropped picture with the last dropped one. The column strips share one history, so they
    // compare each picture with the one sampled just before it.
    JbxvEncMotionInfo &rows = m_discardImg ? *m_rowDropped : *m_rowKept;
    CopyRowStrips(info, rows);
    CopyImgToCompare(info);
    // The order matters. Classification and the detection switches read window counts that end at
    // the previous picture; DetectImgMotion then adds this one, and the rate is adjusted last from
    // the flags it set.
    uint32_t t = IdentifyImgMotion(rows);
    DectionSwitch();
    DetectImgMotion(t);
    AutoModifyAuxEncFr();
}

void ExtRcPageDetection::ReturnPageDetectionResult(JbxvChangeDetectResult *result) const
{
    result->isPageMove = m_isPageMove ? 1 : 0;
    result->isPageChange = m_isPageChange ? 1 : 0;
    result->PageChangePlus = m_bIsMoveVideo ? 0 : 1;
    result->isPageScroll = m_isPageScroll ? 1 : 0;
    result->reserved = 0;
    result->isDiscardImg = m_discardImg ? 1 : 0;
    result->modifyEncFr = m_modifyEncFr;
    result->motionType = m_motionType;
}

// Starts a page-turn cycle without a detected page. The lowered rate applies from the next drop
// decision, unless m_bIsMoveVideo is set, in which case AutoModifyAuxEncFr cancels the cycle in
// the same call. The low-rate counter is not restarted here.
void ExtRcPageDetection::ForceDiscardImg()
{
    m_reduceEncFr = true;
    m_pageTurnMode = true;
    AutoModifyAuxEncFr();
}

// ---- Sampling ---------------------------------------------------------------------------------

void ExtRcPageDetection::CopyRowStrips(const RcFrameInfo &info, JbxvEncMotionInfo &buf)
{
    // The two slots alternate, so the new strips overwrite the older set and the previous
    // picture's strips stay available for comparison.
    buf.curSlot ^= 1u;
    const uint32_t half = info.width / 2;
    const uint8_t *luma = Plane(info.planeAddr[0]);
    for (uint32_t i = 0; i < kPageStripCount; i++) {
        JbxvStripRecord &s = buf.slot[buf.curSlot][i];
        if (static_cast<uint64_t>(half) * 16 > kPageStripBytes) {
            CODEC_ERR("ExtRc [%u] memcpy_sp fail!", m_id);
            return;
        }
        // At height 1080 the first strip starts at row 3 * 1064 / 16 = 199 and the last at 864,
        // ending before row 880. Even strips take the left half of the picture and odd ones the
        // right half.
        const uint32_t row0 = kRowStripR[i] * (info.height - 16) / 16;
        const uint32_t col0 = (i % 2 == 0) ? 0 : half;
        for (uint32_t y = 0; y < 16; y++) {
            std::memcpy(s.luma + y * half, luma + static_cast<size_t>(row0 + y) * info.stride[0] + col0, half);
        }
        s.lumOffset = 0;
        s.cbOffset = 16 * 16;
        s.crOffset = 16 * 16 + 1;
        s.width = s.stride1 = s.stride2 = half;
        s.height = 16;
    }
}

// Copies narrow, tall strips for the vertical search. At height 1080 each holds 540 rows of 16
// samples, and the first covers rows 432 to 971.
void ExtRcPageDetection::CopyImgToCompare(const RcFrameInfo &info)
{
    JbxvEncMotionInfo &buf = *m_columns;
    buf.curSlot ^= 1u;
    const uint32_t rows = std::max(info.height / 2, 1u);
    const uint8_t *luma = Plane(info.planeAddr[0]);
    for (uint32_t i = 0; i < kPageStripCount; i++) {
        JbxvStripRecord &s = buf.slot[buf.curSlot][i];
        if (static_cast<uint64_t>(rows) * 16 > kPageStripBytes) {
            CODEC_ERR("ExtRc [%u] memcpy_sp fail!", m_id);
            return;
        }
        const uint32_t row0 = kColTenths[i] * info.height / 10;
        const uint32_t col0 = kColTwelfths[i] * info.width / 12;
        for (uint32_t y = 0; y < rows; y++) {
            std::memcpy(s.luma + y * 16, luma + static_cast<size_t>(row0 + y) * info.stride[0] + col0, 16);
        }
        s.lumOffset = 0;
        s.cbOffset = 16 * rows;
        s.crOffset = 16 * rows + 1;
        s.width = 16;
        s.height = rows;
        s.stride1 = s.stride2 = 16;
    }
}

// ---- Comparison -------------------------------------------------------------------------------

uint32_t ExtRcPageDetection::CalcMBDiff(const uint8_t *a, uint32_t strideA, const uint8_t *b, uint32_t strideB,
                                        uint32_t minDiff, bool histogram)
{
    if (histogram) {
        AddToHistogram(b, strideB);
    }
    // UINT32_MAX switches the early stop off: a block sums to at most 256 * 255 = 65280.
    return BlockDiff(a, strideA, b, strideB, minDiff, UINT32_MAX);
}

// A difference above minDiff counts in full, not just its excess: with minDiff 2, a difference of
// 2 adds 0 and one of 3 adds 3. This hides small noise without shrinking real changes. Once stopAt
// is reached the result is a partial sum, fit only for comparing with that limit.
uint32_t ExtRcPageDetection::BlockDiff(const uint8_t *a, uint32_t strideA, const uint8_t *b, uint32_t strideB,
                                       uint32_t minDiff, uint32_t stopAt)
{
    uint32_t sum = 0;
    for (uint32_t y = 0; y < 16; y++) {
        const uint8_t *ra = a + static_cast<size_t>(y) * strideA;
        const uint8_t *rb = b + static_cast<size_t>(y) * strideB;
        uint32_t row = 0;
        for (uint32_t x = 0; x < 16; x++) {
            const int d = static_cast<int>(ra[x]) - static_cast<int>(rb[x]);
            const uint32_t ad = static_cast<uint32_t>(d < 0 ? -d : d);
            row += ad > minDiff ? ad : 0;
        }
        sum += row;
        // Past the limit the block's exact sum no longer matters to the caller.
        if (sum >= stopAt) {
            break;
        }
    }
    return sum;
}

void ExtRcPageDetection::AddToHistogram(const uint8_t *b, uint32_t strideB)
{
    for (uint32_t y = 0; y < 16; y++) {
        const uint8_t *rb = b + static_cast<size_t>(y) * strideB;
        for (uint32_t x = 0; x < 16; x++) {
            m_hist[rb[x]]++;
        }
    }
    m_histSamples += 256;
}

// Stores the percentage of samples that hold one of the two most frequent luma values, which is
// high for text on a plain background. With 2560 samples and top counts 1500 and 400 it is 74.
// With no samples the slot keeps its earlier value.
void ExtRcPageDetection::Histogram()
{
    if (m_histSamples == 0) {
        return;
    }
    uint32_t first = 0, second = 0;
    for (uint32_t v : m_hist) {
        if (v > first) {
            second = first;
            first = v;
        } else if (v > second) {
            second = v;
        }
    }
    // m_detectIdx moves on only in UpdateSceneChgState, so IdentifyImgByPiece reads this same slot
    // for the current picture.
    m_shareRing[m_detectIdx % kPageShareRing] =
        static_cast<uint32_t>((static_cast<uint64_t>(first) + second) * 100 / m_histSamples);
}

int ExtRcPageDetection::PrepareRowCompare(JbxvEncMotionInfo &buf, uint32_t i)
{
    if (i >= kPageStripCount) {
        CODEC_ERR("mbNum[%u] err", i);
        return -1;
    }
    // The slots are taken by fixed number, not by age; absolute differences are the same whichever
    // picture is newer.
    JbxvStripRecord &a = buf.slot[0][i];
    JbxvStripRecord &b = buf.slot[1][i];
    JbxvEncImgCompare &c = m_cmp[i];
    c.lum1 = a.luma + a.lumOffset;
    c.cb1 = a.luma + a.cbOffset;
    c.cr1 = a.luma + a.crOffset;
    c.lum2 = b.luma + b.lumOffset;
    c.cb2 = b.luma + b.cbOffset;
    c.cr2 = b.luma + b.crOffset;
    c.stride1 = a.stride1;
    c.stride2 = b.stride1;
    c.PieceWidthInMB = a.width / 16;
    c.PieceHeightInMB = a.height / 16;
    // The first pair compared fixes the thresholds. A block counts as changed from 768, an average
    // of 3 a sample, and as strongly changed from 5120, an average of 20. For a 1920 wide picture
    // a strip has 960 / 16 = 60 blocks, so 30 strongly changed ones make it a page.
    if (!m_thresholdsSet) {
        m_thresholdsSet = true;
        m_mbDiffThr = 768;
        m_bigMbDiffThr = 5120;
        m_minDifMbNum = 1;
        m_pageMbNum = c.PieceWidthInMB * c.PieceHeightInMB * 50 / 100;
    }
    return 0;
}

uint32_t ExtRcPageDetection::ClassifyRowStrip(JbxvEncImgCompare &cmp)
{
    // The chroma pointers are only checked for null; the class itself rests on luma alone.
    const char *missing = cmp.lum1 == nullptr ? "imgCmpInfo->lum1"
                          : cmp.lum2 == nullptr ? "imgCmpInfo->lum2"
                          : cmp.cb1 == nullptr  ? "imgCmpInfo->cb1"
                          : cmp.cb2 == nullptr  ? "imgCmpInfo->cb2"
                                                : nullptr;
    if (missing != nullptr) {
        CODEC_ERR("%s is NULL!", missing);
        return MOTION_INVALID;
    }
    uint32_t dif = 0, big = 0, sad = 0;
    for (uint32_t by = 0; by < cmp.PieceHeightInMB; by++) {
        for (uint32_t bx = 0; bx < cmp.PieceWidthInMB; bx++) {
            uint32_t d = BlockDiff(cmp.lum1 + by * 16 * cmp.stride1 + bx * 16, cmp.stride1,
                                   cmp.lum2 + by * 16 * cmp.stride2 + bx * 16, cmp.stride2, kRowPixelSkip, UINT32_MAX);
            sad += d;
            if (d >= m_mbDiffThr) {
                dif++;
            }
            if (d >= m_bigMbDiffThr) {
                big++;
            }
        }
    }
    cmp.DifMBNum = dif;
    cmp.PieceSadSum = sad;
    // The page test comes first, since a strip with many strongly changed blocks would also pass
    // as a move. Static requires that no block reaches m_mbDiffThr.
    if (big >= m_pageMbNum) {
        return MOTION_PAGE;
    }
    return dif < m_minDifMbNum ? MOTION_STATIC : MOTION_MOVE;
}

// Combines the six strips: three page strips settle it as a page and end the loop early, static
// needs all six, and everything else is a move. A size mismatch, or a slot not yet filled, gives
// MOTION_INVALID.
uint32_t ExtRcPageDetection::RowClass(JbxvEncMotionInfo &buf)
{
    uint32_t staticNum = 0, moveNum = 0, pageNum = 0;
    const uint32_t discard = m_discardImg ? 1 : 0;
    for (uint32_t i = 0; i < kPageStripCount; i++) {
        const JbxvStripRecord &a = buf.slot[0][i];
        const JbxvStripRecord &b = buf.slot[1][i];
        if (a.width != b.width || a.height != b.height || a.width == 0 || a.height == 0) {
            CODEC_ERR("ExtRc [%u] i[%u],ImgAWidth=[%u], ImgAHeight=[%u], ImgBWidth=[%u], ImgBHeight=[%u]!", m_id, i,
                      a.width, a.height, b.width, b.height);
            return MOTION_INVALID;
        }
        if (PrepareRowCompare(buf, i) != 0) {
            return MOTION_INVALID;
        }
        uint32_t c = ClassifyRowStrip(m_cmp[i]);
        staticNum += c == MOTION_STATIC;
        moveNum += c == MOTION_MOVE;
        pageNum += c == MOTION_PAGE;
        if (pageNum >= 3) {
            CODEC_TRACE(JBXV_TRACE_DEBUG,
                        "ExtRc [%u] isDiscardImg[%u] staticNum[%u] moveNum[%u] pageNum[%u], MOTION_PAGE", m_id,
                        discard, staticNum, moveNum, pageNum);
            return MOTION_PAGE;
        }
    }
    if (staticNum == kPageStripCount) {
        CODEC_TRACE(JBXV_TRACE_DEBUG,
                    "ExtRc [%u] isDiscardImg[%u] staticNum[%u] moveNum[%u] pageNum[%u], MOTION_STATIC", m_id,
                    discard, staticNum, moveNum, pageNum);
        return MOTION_STATIC;
    }
    CODEC_TRACE(JBXV_TRACE_DEBUG, "ExtRc [%u] isDiscardImg[%u] staticNum[%u] moveNum[%u] pageNum[%u], MOTION_MOVE",
                m_id, discard, staticNum, moveNum, pageNum);
    return MOTION_MOVE;
}

// Looks for the block in the middle of the current strip within the previous picture's strip. A
// positive result k means the content was k rows higher before, so it moved down; a negative one
// means it moved up. The first match wins, not the best, and the rows above are tried before those
// below, so unchanged or flat content yields 0 at once.
int32_t ExtRcPageDetection::CalcMBDist(uint32_t i)
{
    JbxvEncMotionInfo &buf = *m_columns;
    const JbxvStripRecord &p1 = buf.slot[buf.curSlot][i];
    const JbxvStripRecord &p2 = buf.slot[buf.curSlot ^ 1u][i];
    if (p1.width != p2.width || p1.height != p2.height || p1.width == 0 || p1.height == 0) {
        CODEC_ERR("ExtRc [%u] i[%u],ImgAWidth=[%u], ImgAHeight=[%u], ImgBWidth=[%u], ImgBHeight=[%u]!", m_id, i,
                  p1.width, p1.height, p2.width, p2.height);
        return kDistInvalid;
    }
    JbxvEncImgCompare &c = m_cmp[kPageStripCount + i];
    c.lum1 = p1.luma;
    c.lum2 = p2.luma;
    c.cb1 = p1.luma + p1.cbOffset;
    c.cb2 = p2.luma + p2.cbOffset;
    c.cr1 = p1.luma + p1.crOffset;
    c.cr2 = p2.luma + p2.crOffset;
    c.stride1 = p1.stride1;
    c.stride2 = p2.stride1;
    c.PieceWidthInMB = p1.width / 16;
    c.PieceHeightInMB = p1.height / 16;
    c.DifMBNum = 0;
    c.PieceSadSum = 0;
    // With 540 rows there are 33 whole blocks, so the reference row is 264; the search then
    // reaches 264 rows up and 260 rows down.
    const uint32_t refRow = 8 * c.PieceHeightInMB;
    // A strip shorter than 24 rows holds no whole block at the reference row.
    if (refRow + 16 > p1.height) {
        return kNotFound;
    }
    const uint8_t *ref = p1.luma + refRow * 16;
    for (uint32_t k = 0; k <= refRow; k++) {
        const uint8_t *cand = p2.luma + (refRow - k) * 16;
        // Sampling at every 16th offset takes blocks that do not overlap, so no sample of the
        // strip is counted twice in the histogram.
        if (k % 16 == 0) {
            AddToHistogram(cand, 16);
        }
        uint32_t d = BlockDiff(ref, 16, cand, 16, kColPixelSkip, kColMatchDiff);
        if (d < kColMatchDiff) {
            c.PieceSadSum = d;
            return static_cast<int32_t>(k);
        }
    }
    // Starts at 1 because the loop above already tried offset 0. The bound keeps the whole
    // candidate block inside the strip.
    for (uint32_t k = 1; refRow + k + 16 <= p2.height; k++) {
        const uint8_t *cand = p2.luma + (refRow + k) * 16;
        if (k % 16 == 0) {
            AddToHistogram(cand, 16);
        }
        uint32_t d = BlockDiff(ref, 16, cand, 16, kColPixelSkip, kColMatchDiff);
        if (d < kColMatchDiff) {
            c.PieceSadSum = d;
            return -static_cast<int32_t>(k);
        }
    }
    c.DifMBNum = 1;
    return kNotFound;
}

// Groups the distances by direction and measures the spread in each. For 40, 44, 52, 0, 0 and
// kNotFound it gives posNum 3 and posDistDiff 12: three strips moving down together. kDistInvalid
// does not arrive here, as IdentifyImgMotion returns before the call.
void ExtRcPageDetection::CountMbDirectionNum()
{
    JbxvMbDirection d = {};
    int32_t posMin = kNotFound, posMax = 0, negMin = 0, negMax = -kNotFound;
    for (int32_t v : m_mbDist) {
        if (v == 0) {
            d.zeroNum++;
        } else if (v == kNotFound) {
            d.notFindNum++;
        } else if (v > 0) {
            d.posNum++;
            posMin = std::min(posMin, v);
            posMax = std::max(posMax, v);
        } else {
            d.negNum++;
            negMin = std::min(negMin, v);
            negMax = std::max(negMax, v);
        }
    }
    d.posDistDiff = d.posNum != 0 ? posMax - posMin : 0;
    d.negDistDiff = d.negNum != 0 ? negMax - negMin : 0;
    m_dir = d;
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "ExtRc [%u] DetectIdx [%u] vertical MB distance: zero [%u], pos [%u], neg [%u], not find [%u]", m_id,
                m_detectIdx, d.zeroNum, d.posNum, d.negNum, d.notFindNum);
}

uint32_t ExtRcPageDetection::IdentifyImgMotion(JbxvEncMotionInfo &rows)
{
    // CalcMBDist adds to the histogram as it searches, so it has to be emptied before the loop and
    // evaluated only after it.
    std::memset(m_hist, 0, sizeof(m_hist));
    m_histSamples = 0;
    for (uint32_t i = 0; i < kPageStripCount; i++) {
        int32_t d = CalcMBDist(i);
        if (d == kDistInvalid) {
            return MOTION_INVALID;
        }
        m_mbDist[i] = d;
    }
    CountMbDirectionNum();
    Histogram();
    return IdentifyImgByPiece(RowClass(rows));
}

// Merges the row class h with the column distances and recent history. sc(s, t) is the number of
// pictures of class t in window s, which spans s times the frame rate in pictures. An h of
// MOTION_INVALID matches neither later test and ends as a move unless the columns show a scroll.
uint32_t ExtRcPageDetection::IdentifyImgByPiece(uint32_t h)
{
    const uint32_t share = m_shareRing[m_detectIdx % kPageShareRing];
    const uint64_t f = m_frameRate;
    const auto sc = [this](uint32_t s, uint32_t t) { return static_cast<uint64_t>(m_sceneCnt[s][t]); };
    // Three strips shifted the same way within 20 rows of each other look like a scroll. It is
    // accepted only if moves are rare enough, at 30 fps fewer than 40 in the 60 pictures of window
    // 2, and two luma values dominate; otherwise it counts as a move.
    if ((m_dir.posNum >= 3 && m_dir.posDistDiff <= 20) || (m_dir.negNum >= 3 && m_dir.negDistDiff <= 20)) {
        return (3 * sc(2, MOTION_MOVE) < 4 * f && share > 59) ? MOTION_SCROLL : MOTION_MOVE;
    }
    if (h == MOTION_STATIC && m_dir.zeroNum == kPageStripCount) {
        return MOTION_STATIC;
    }
    if (h == MOTION_PAGE) {
        // A fast scroll can change as many blocks as a page turn, so a recent scroll together with
        // dominant luma values decides for scroll.
        if (sc(5, MOTION_SCROLL) != 0 && share >= 61) {
            return MOTION_SCROLL;
        }
        // At 30 fps this needs more than 25 moves in window 5 and more than 30 pages in window 2;
        // changes that frequent are continuous motion, not page turns.
        if (6 * sc(5, MOTION_MOVE) > 5 * f && sc(2, MOTION_PAGE) > f) {
            return MOTION_MOVE;
        }
        return MOTION_PAGE;
    }
    return MOTION_MOVE;
}

// ---- Statistics and decisions -----------------------------------------------------------------

void ExtRcPageDetection::DectionSwitch()
{
    const uint64_t f = m_frameRate;
    for (uint32_t s = 1; s <= 10; s++) {
        const uint64_t move = m_sceneCnt[s][MOTION_MOVE];
        const uint64_t page = m_sceneCnt[s][MOTION_PAGE];
        if (3 * move >= 2 * s * f) {
            CODEC_TRACE(JBXV_TRACE_INFO, "auto close pg detection, i:%d, srcollFr:%d; encFr:%d", static_cast<int>(s),
                        static_cast<int>(move), static_cast<int>(f));
        }
        // At 30 fps, 8 moves and pages together in the one-second window are enough to close page
        // detection; window s needs s times as many.
        if (15 * (move + page) >= 4 * s * f) {
            m_isPageDectOpen = false;
            CODEC_TRACE(JBXV_TRACE_INFO, "auto close pg detection, i:%d, motionFr:%d; encFr:%d",
                        static_cast<int>(s), static_cast<int>(move + page), static_cast<int>(f));
        }
    }
    // These tests come after the loop so that a quiet recent history reopens detection even if a
    // longer window has just closed it.
    if (m_sceneCnt[2][MOTION_MOVE] < 2) {
        m_isScrollDectOpen = true;
    }
    if (m_sceneCnt[3][MOTION_MOVE] < 2) {
        m_isPageDectOpen = true;
    }
}

// Keeps the window counts current without rescanning the ring: each window gains the new class and
// loses the one that drops out of it. The old entry must be read before the new class is written
// to the ring, and the test for a positive count stops the unsigned counter from wrapping.
void ExtRcPageDetection::UpdateSceneChgState(uint32_t t)
{
    for (uint32_t s = 1; s <= kPageWindows; s++) {
        m_sceneCnt[s][t]++;
        const uint32_t leaving = m_ring[(m_detectIdx + 901u - s * m_frameRate) % kPageRingSize];
        if (leaving != MOTION_INVALID && m_sceneCnt[s][leaving] > 0) {
            m_sceneCnt[s][leaving]--;
        }
    }
    m_detectIdx = (m_detectIdx + 1) % kPageRingSize;
    m_ring[m_detectIdx] = static_cast<uint8_t>(t);
}

void ExtRcPageDetection::DetectImgMotion(uint32_t t)
{
    // The class is used as an array index below, so larger values are folded into MOTION_INVALID
    // first.
    if (t > MOTION_INVALID) {
        t = MOTION_INVALID;
    }
    // Counting comes before the handlers, so the windows they read already include this picture.
    UpdateSceneChgState(t);
    m_detectPage = false;
    m_motionType = t;
    if (t == MOTION_STATIC) {
        m_staticCnt++;
        return;
    }
    if (t == MOTION_PAGE) {
        m_staticCnt = 0;
        ProcessMotionPage();
    } else if (t == MOTION_SCROLL && m_isScrollDectOpen) {
        m_staticCnt = 0;
        ProcessMotionScroll();
    } else {
        // Also reached by MOTION_INVALID and by a scroll while scroll detection is closed. A
        // low-rate cycle already running goes on; only its count or m_bIsMoveVideo ends it.
        m_scrollLowFr = m_pageLowFr = false;
        // A move is reported as a page move only after at least 26 static pictures, so the steady
        // motion of a video does not raise it.
        if (m_staticCnt > 25) {
            m_isPageMove = true;
            m_pageMoveCnt++;
        }
        m_staticCnt = 0;
    }
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "ExtRc [%u] motionType [%u], isPageDectOpen [%u], isScrollDectOpen [%u], modifyEncFr [%u]", m_id, t,
                m_isPageDectOpen ? 1u : 0u, m_isScrollDectOpen ? 1u : 0u, m_modifyEncFr);
}

// Reports the page change in any case, but starts the low-rate cycle only for an isolated turn.
// Frequent moves or pages in the recent windows mark the content as video instead.
void ExtRcPageDetection::ProcessMotionPage()
{
    m_isPageChange = true;
    m_scrollLowFr = m_scrollMode = false;
    const int64_t f = m_frameRate;
    const auto sc = [this](uint32_t s, uint32_t t) { return static_cast<int64_t>(m_sceneCnt[s][t]); };
    bool moving = false;
    bool stopped = false;
    for (uint32_t s = 2; s <= 6 && !stopped; s++) {
        // The difference of neighbouring windows is the number of moves in one single second, s -
        // 1 to s seconds back. At 30 fps more than 6 moves there, or at least 15 * s pages within
        // window s, count as moving.
        if (sc(s, MOTION_MOVE) - sc(s - 1, MOTION_MOVE) > f * 20 / 100 || sc(s, MOTION_PAGE) >= f * s * 50 / 100) {
            moving = stopped = true;
        }
    }
    if (!stopped) {
        moving = sc(1, MOTION_MOVE) > f * 25 / 100;
    }
    // At 30 fps the last second may hold at most 14 pages, this one included.
    if (sc(1, MOTION_PAGE) < f * 50 / 100 && !moving && m_isPageDectOpen) {
        m_pageTurnMode = m_pageLowFr = m_detectPage = true;
        m_bIsMoveVideo = false;
    } else {
        m_bIsMoveVideo = true;
    }
}

// At 30 fps, 40 or more moves in window 2 mean video, and the scroll does not lower the rate. An
// accepted scroll replaces a page-turn cycle, just as a page change clears the scroll mode.
void ExtRcPageDetection::ProcessMotionScroll()
{
    if (3 * static_cast<uint64_t>(m_sceneCnt[2][MOTION_MOVE]) >= 4 * static_cast<uint64_t>(m_frameRate)) {
        m_bIsMoveVideo = true;
        return;
    }
    if (m_sceneCnt[3][MOTION_SCROLL] != 0) {
        m_bIsMoveVideo = false;
        m_isPageScroll = true;
        m_scrollLowFr = m_scrollMode = true;
        m_pageLowFr = m_pageTurnMode = false;
    } else {
        m_bIsMoveVideo = true;
    }
}

void ExtRcPageDetection::AutoModifyAuxEncFr()
{
    // The two LowFr flags are triggers used up here. Each new page turn or scroll restarts the
    // count, so a run of them extends the low-rate stretch.
    if ((m_pageLowFr || m_scrollLowFr) && !m_bIsMoveVideo) {
        m_reduceEncFr = true;
        m_cntInLowFr = 0;
        m_scrollLowFr = m_pageLowFr = false;
    }
    if (m_reduceEncFr && m_frameRate != 0) {
        bool lowered = false;
        if (m_pageTurnMode) {
            // Length of the stretch in seconds of input: one for page turns on pictures under
            // 10000 macroblocks, otherwise two.
            m_lowFrTime = m_picMbNum < 10000 ? 1 : 2;
            lowered = true;
        } else if (m_scrollMode) {
            m_lowFrTime = 2;
            lowered = true;
        }
        if (lowered) {
            // At 30 fps the rate falls to 2, unless m_auxEncLowFr sets a higher floor.
            m_modifyEncFr = std::max(m_frameRate / 15, m_auxEncLowFr);
            CODEC_TRACE(JBXV_TRACE_DEBUG, "m_auxEncLowFr:%d, encFr:%d, modifyFr:%d", static_cast<int>(m_auxEncLowFr),
                        static_cast<int>(m_frameRate), static_cast<int>(m_modifyEncFr));
        }
        m_cntInLowFr++;
    }
    // The count includes the picture that started the cycle. At 30 fps and one second, calls 1 to
    // 30 keep the low rate and call 31 ends it; m_bIsMoveVideo ends it at once.
    if (static_cast<uint64_t>(m_frameRate) * m_lowFrTime < m_cntInLowFr || m_bIsMoveVideo) {
        m_scrollMode = m_pageTurnMode = false;
        m_reduceEncFr = false;
        CODEC_TRACE(JBXV_TRACE_DEBUG,
                    "ExtRc [%u] m_lowFrTime[%u] CntInLowFr[%u] FrameRate[%u] isReduceEncFr[%u] isMoveVideo[%d].", m_id,
                    m_lowFrTime, m_cntInLowFr, m_frameRate, m_reduceEncFr ? 1u : 0u, m_bIsMoveVideo ? 1 : 0);
    }
    if (!m_reduceEncFr) {
        m_modifyEncFr = m_frameRate;
        m_cntInLowFr = 0;
    }
}

// Only marks the content as video, which takes effect when AutoModifyAuxEncFr next runs. At 30 fps
// it takes 23 pages or 8 moves in the last second.
void ExtRcPageDetection::QuitPageTurnMode(uint32_t type)
{
    const uint64_t f = m_frameRate;
    if (type >= MOTION_INVALID) {
        CODEC_ERR("ExtRc [%u] motionType (%d) exceeds the limit", m_id, static_cast<int>(type));
        return;
    }
    if (type == MOTION_PAGE && 100 * static_cast<uint64_t>(m_sceneCnt[1][MOTION_PAGE]) >= 75 * f) {
        m_bIsMoveVideo = true;
    } else if (type == MOTION_MOVE && 100 * static_cast<uint64_t>(m_sceneCnt[1][MOTION_MOVE]) >= 25 * f) {
        m_bIsMoveVideo = true;
    }
}

// The text lives in a member buffer, so the pointer lasts no longer than the detector and the next
// call overwrites the contents. The block figures are those of the first column strip, and
// snprintf cuts off text that does not fit.
const char *ExtRcPageDetection::GetPageDetectInfo()
{
    const JbxvEncImgCompare &c = m_cmp[kPageStripCount];
    std::snprintf(m_auxPageParam, sizeof(m_auxPageParam),
                  " --------External Rate Control [%u]--------\r\n"
                  " ----------------m_auxPageParam--------------\r\n"
                  "FrameNum   %-10u  PieceWidthInMB %-10u  PieceHeightInMB %-10u DifMBNum %-10u PieceSadSum %-10u "
                  "\r\n\n"
                  "m_DetectIdx %-10u   ImgNumPer15S %-10u   TotalPageCnt   %-10u   ulCostTimeMs %-10u   \r\n\n"
                  "DetectPage  %-10u   ReduceEncFr  %-10u   ModifyEncFr    %-10u   CntInLowFr   %-10u   \r\n\n"
                  "DiscardImg  %-10u   DiscardNum   %-10u   LockErrClosePD %-10u   staticCntSec %-10u   \r\n\n"
                  "moveCntSec  %-10u   pageCntSec   %-10u   bIsMoveVideo   %-10u   \r\n\n",
                  m_id, m_frameNum, c.PieceWidthInMB, c.PieceHeightInMB, c.DifMBNum, c.PieceSadSum, m_detectIdx, 0u,
                  0u, 0u, m_detectPage ? 1u : 0u, m_reduceEncFr ? 1u : 0u, m_modifyEncFr, m_cntInLowFr,
                  m_discardImg ? 1u : 0u, m_discardNum, 0u, 0u, 0u, 0u, m_bIsMoveVideo ? 1u : 0u);
    return m_auxPageParam;
}
