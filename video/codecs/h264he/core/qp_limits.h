// The QP range the hardware encoder gives oneVPL, by encoded picture size and target rate: two
// tables of rows {minimum macroblocks, minimum frame rate, minimum kbit/s, qpMin, qpMax} scanned
// in order, the first row whose three minimums are met giving the pair. Table A applies while the
// external bit-rate control is allowed by the configuration, table B otherwise.
#ifndef H264HE_QP_LIMITS_H
#define H264HE_QP_LIMITS_H

#include <cstdint>

struct QpLimitRow {
    uint32_t minMacroblocks;
    uint32_t minFrameRate;
    uint32_t minKbps;
    uint32_t qpMin;
    uint32_t qpMax;
};

constexpr uint32_t kQpLimitRows = 48;
/* Table A (true) or B. */
const QpLimitRow *QpLimitTable(bool tableA);

/* The range for a picture of width x height (the encoded, aligned size), the frame rate
 * frN / frD (0 for a zero denominator) and the target rate. */
void GetH264EncQpLimits(bool tableA, uint32_t width, uint32_t height, uint32_t frN, uint32_t frD, uint32_t kbps,
                        uint32_t &qpMin, uint32_t &qpMax);

#endif
