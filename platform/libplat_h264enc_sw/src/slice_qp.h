// The quantiser of a coded picture, read from its first slice header with the parameter sets it
// refers to. For pictures whose encoder does not report it.
#ifndef SLICE_QP_H
#define SLICE_QP_H

#include <cstddef>
#include <cstdint>

/* What the slice header parser needs of the last SPS and PPS. */
struct SliceQpContext {
    bool haveSps = false, havePps = false;
    uint32_t log2MaxFrameNum = 0;
    uint32_t pocType = 0;
    uint32_t log2MaxPocLsb = 0;
    bool deltaPicOrderAlwaysZero = false;
    bool frameMbsOnly = true;
    bool separateColourPlane = false;
    bool entropyCabac = false;
    bool bottomFieldPicOrder = false;
    bool redundantPicCnt = false;
    bool weightedPred = false;
    uint32_t weightedBipred = 0;
    int32_t picInitQp = 26;
};

/* Feeds one NAL unit (start code included or not). SPS and PPS update the context; a slice
 * gives its QP (1..51) in *qp and true. False for anything else or a unit it cannot read. */
bool SliceQpFeed(SliceQpContext &ctx, const uint8_t *data, size_t size, uint32_t *qp);

#endif
