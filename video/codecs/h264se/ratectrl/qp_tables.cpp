// Table lookups of the start QPs and the page-mode start QP.
#include "qp_tables.h"

#include <algorithm>

#include "codec_log.h"
#include "qp_tables_data.h"

namespace {

template <typename Row, size_t N>
QpTable<Row> View(const Row (&rows)[N])
{
    return {rows, N};
}

// Size classes of the default page QP: more than this many pixels picks the row's QP.
struct DefaultQpRow {
    uint32_t sizeClass, qp;
};
constexpr DefaultQpRow kPageTurnQpInfoDefault[] = {{32000, 42}, {8000, 38}, {3500, 36}, {0, 36}};

const QpPageRow *FindPage(QpTable<QpPageRow> t, bool keyed, uint32_t key, uint32_t mbs, uint32_t bitRate)
{
    for (size_t i = 0; i < t.count; i++) {
        const QpPageRow &r = t.rows[i];
        if ((!keyed || r.key == key) && mbs >= r.mbs && static_cast<uint64_t>(r.kbps) * 1000 <= bitRate) {
            return &r;
        }
    }
    return nullptr;
}

} // namespace

QpTable<QpRangeRow> H264EncQpInfo() { return View(kH264EncQpInfo); }
QpTable<QpRangeRow> H265EncQpInfo() { return View(kH265EncQpInfo); }
QpTable<QpPageRow> H264PageTurnQpInfoAux() { return View(kH264PageTurnQpInfoAux); }
QpTable<QpPageRow> H265PageTurnQpInfoAux() { return View(kH265PageTurnQpInfoAux); }
QpTable<QpPageRow> H265IFrameQpInfoAuxPageMode() { return View(kH265IFrameQpInfoAuxPageMode); }

int GetEncQpParam(uint32_t id, tagRcInitParam &p)
{
    QpTable<QpRangeRow> t;
    if (p.codecType == EXT_RC_CODEC_H264) {
        t = H264EncQpInfo();
    } else if (p.codecType == EXT_RC_CODEC_H265) {
        t = H265EncQpInfo();
    } else {
        CODEC_ERR("ExtRc [%u] Invalid codecType [%u] to get default QP!", id, p.codecType);
        return 1;
    }
    const uint32_t mbs = p.imgWidth * p.imgHeight / 256;
    const uint32_t kbps = p.bitRate / 1000;
    for (size_t i = 0; i < t.count; i++) {
        const QpRangeRow &r = t.rows[i];
        if (r.key == p.profile && mbs >= r.mbs && p.frameRate >= r.fps && kbps >= r.kbps) {
            p.minIqp = r.iMin;
            p.maxIqp = r.iMax;
            p.minPqp = r.pMin;
            p.maxPqp = r.pMax;
            break;
        }
    }
    CODEC_INFO("ExtRc [%u] get default QP success, width [%u], height [%u]!", id, p.imgWidth, p.imgHeight);
    return 0;
}

uint32_t CodecGetPageStartQpByTable(uint32_t id, const tagRcInitParam &p, uint32_t bitRate, bool isI)
{
    const uint32_t mbs = p.imgWidth * p.imgHeight / 256;
    const QpPageRow *row = nullptr;
    if (p.codecType == EXT_RC_CODEC_H264) {
        row = FindPage(H264PageTurnQpInfoAux(), true, p.profile, mbs, bitRate);
    } else if (p.codecType == EXT_RC_CODEC_H265) {
        // The H.265 tables are searched without their key.
        row = FindPage(isI ? H265IFrameQpInfoAuxPageMode() : H265PageTurnQpInfoAux(), false, 0, mbs, bitRate);
    } else {
        CODEC_ERR("ExtRc [%u] enc codecType[%u] is not H264 or H265", id, p.codecType);
        return 0;
    }
    if (row == nullptr) {
        CODEC_ERR("ExtRc [%u] incorrect width [%u] or height [%u]", id, p.imgWidth, p.imgHeight);
        return 0;
    }
    return row->qp;
}

uint32_t GetDefaultQp(const tagRcInitParam &p)
{
    const uint32_t pixels = p.imgWidth * p.imgHeight;
    size_t row = pixels > 8191999u ? 0 : pixels > 2047999u ? 1 : pixels >= 896000u ? 2 : 3;
    return kPageTurnQpInfoDefault[row].qp;
}

void OptimizeStartQP(uint32_t id, const tagRcInitParam &p, ExtRcPageQpState &s)
{
    uint32_t floor = 35;
    if (p.codecType == EXT_RC_CODEC_H264 && p.profile == 66) {
        floor = 33;
    }
    if (p.imgWidth >= 3840 && p.imgHeight >= 2160) {
        floor = 38;
    }
    if (s.isPageMove) {
        s.pageMoveCnt++;
        s.nextStartQp = std::max({(s.curMaxQp + p.minPqp) / 2, s.nextStartQp, floor});
    }
    if (s.isPageChange || s.isPageScroll) {
        uint32_t q = CodecGetPageStartQpByTable(id, p, p.bitRate, false);
        if (q == 0) {
            CODEC_ERR("ExtRc [%u] Got invalid QP!", id);
            q = GetDefaultQp(p);
        }
        const uint32_t qc = std::max(p.minPqp, std::min(q, s.curMaxQp));
        uint32_t v = qc;
        if (!s.PageChangePlus || s.pageRingSum > 0 || s.bufRatio > 99) {
            v = s.nextStartQp < qc ? (3 * qc + s.nextStartQp) / 4 : s.nextStartQp;
        }
        if (s.isPageChange) {
            s.pageChangeCnt++;
            s.nextStartQp = v;
        }
        if (s.isPageScroll) {
            s.pageScrollCnt++;
            s.nextStartQp = v + s.modifyEncFr / 2;
        }
    }
    // On an upper temporal layer a page event restarts from the I ceiling until the next base
    // layer picture.
    if (p.enableSVCRc == 1 && s.curLayer != 0 && (s.isPageMove || (s.isPageChange && !s.PageChangePlus))) {
        s.layerRestart = true;
        s.savedStartQp = s.nextStartQp;
        s.nextStartQp = p.maxIqp;
    }
}
