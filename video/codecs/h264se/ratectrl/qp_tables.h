// The start-QP tables of screen content: QP limits by profile, size, frame rate and bit rate at
// creation, the QP to restart from after a page turn, and the page-mode start QP.
#ifndef H264SE_QP_TABLES_H
#define H264SE_QP_TABLES_H

#include <cstddef>
#include <cstdint>

#include "external_rc.h"

/* Key (profile), minimum macroblocks, frame rate and kbit/s, then I start/min/max and P
 * start/min/max; the start values are carried, not used. */
struct QpRangeRow {
    uint32_t key, mbs, fps, kbps, iStart, iMin, iMax, pStart, pMin, pMax;
};
/* Key (profile), minimum macroblocks and kbit/s, QP. */
struct QpPageRow {
    uint32_t key, mbs, kbps, qp;
};

template <typename Row>
struct QpTable {
    const Row *rows;
    size_t count;
};
QpTable<QpRangeRow> H264EncQpInfo();
QpTable<QpRangeRow> H265EncQpInfo();
QpTable<QpPageRow> H264PageTurnQpInfoAux();
QpTable<QpPageRow> H265PageTurnQpInfoAux();
QpTable<QpPageRow> H265IFrameQpInfoAuxPageMode();

/* The four QP limits from the first matching range row (none: unchanged). 0, or 1 for a codec
 * other than H.264 and H.265. */
int GetEncQpParam(uint32_t id, tagRcInitParam &p);
/* The page-mode QP for the bit rate; 0 when no row matches or the codec has no table. */
uint32_t CodecGetPageStartQpByTable(uint32_t id, const tagRcInitParam &p, uint32_t bitRate, bool isI);
/* The QP of the picture's size class. */
uint32_t GetDefaultQp(const tagRcInitParam &p);

/* The controller state the page-mode start QP reads and moves. */
struct ExtRcPageQpState {
    uint32_t nextStartQp;
    uint32_t curMaxQp;
    bool isPageMove, isPageChange, PageChangePlus, isPageScroll;
    uint32_t modifyEncFr;
    int64_t pageRingSum;
    int32_t bufRatio;
    uint32_t curLayer;
    bool layerRestart;
    uint32_t savedStartQp;
    uint32_t pageMoveCnt, pageChangeCnt, pageScrollCnt;
};
/* Moves the next start QP after a page move, page change or scroll. */
void OptimizeStartQP(uint32_t id, const tagRcInitParam &p, ExtRcPageQpState &s);

#endif
