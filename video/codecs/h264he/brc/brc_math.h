// The quantiser-step model of the external bit-rate controller: the step table, the QP searches
// and the QP corrections from frame sizes and from the accumulated deviation, and the per-type
// QPs of the running state. Pure arithmetic, no state of its own.
#ifndef H264HE_BRC_MATH_H
#define H264HE_BRC_MATH_H

#include <cstdint>

// The frame types the controller tells apart.
enum class BrcFrameType : int { Unknown = 0, I = 1, P = 2, B = 3 };

// The running state of the controller (the fields the QP operations touch, in the record's order).
struct BrcFrameCtx {
    int32_t QuantI = 0;
    int32_t QuantP = 0;
    int32_t QuantB = 0;
    int32_t Quant = 0;
    int32_t QuantMin = 0;
    int32_t QuantMax = 0;
    bool bToRecode = false;
    bool bPanic = false;

    // The QP a frame of this type and pyramid layer would get now.
    int32_t GetCurQP(BrcFrameType type, int32_t layer) const;
};

constexpr int kQstepCount = 88;
// 2^((q - 4) / 6) rounded to three decimals, q = 0 .. 87.
double QstepAt(int q);

double QP2Qstep(int32_t qp, int32_t offset);
// The QP whose step is nearest qstep (a step at or above the midpoint rounds up), in
// 0 .. offset + 51.
int32_t Qstep2QP(double qstep, int32_t offset);
// The largest QP whose step lies at or below qstep (no rounding).
int32_t QStep2QpFloor(double qstep, int32_t offset);

// Bits of one raw picture: pixels x 1.5 (4:2:0), 2 (4:2:2) or 3 (4:4:4) times the bit depth,
// rounded down to a multiple of 8.
uint32_t GetRawFrameSize(uint32_t pixels, uint32_t chromaFormat, uint32_t bitDepth);

// The QP that would bring a frame of totalBits to targetBits at step-power `power`; strict moves
// at least one step, limited at most half-way to the range's end.
int32_t GetNewQP(double totalBits, double targetBits, int32_t minQP, int32_t maxQP, int32_t qp, int32_t offset,
                 double power, bool strict, bool limited);
// The QP from the accumulated deviation bo (in frame budgets) and the running average of 1/QP.
int32_t GetNewQPTotal(double bo, double dQP, int32_t minQP, int32_t maxQP, int32_t qp, bool pyramid,
                      bool sceneChange);
// Sets the frame QP and the three type QPs around it.
void UpdateQPParams(int32_t qp, BrcFrameType type, BrcFrameCtx &ctx, int32_t minQP, int32_t maxQP,
                    int32_t level);
// Prepares the re-encode of a refused frame; -16 when the new QP would go down for a big frame.
int SetRecodeParams(uint16_t brcStatus, int32_t qp, int32_t newQp, int32_t minQP, int32_t maxQP,
                    BrcFrameCtx &ctx, uint16_t *frameStatus);
// Whether order lies in the last stretch before the next intra frame.
bool isFrameBeforeIntra(uint32_t order, uint32_t intraOrder, uint32_t gopPicSize, uint32_t gopRefDist);

#endif
