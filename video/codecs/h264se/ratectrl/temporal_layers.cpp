// Temporal-layer bookkeeping of the external rate controller.
#include "temporal_layers.h"

#include <cstring>

namespace {

int32_t Clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Entry 0 is the oldest. Before it is overwritten, its error (bits minus the target of its time)
// moves into acc, so 1200 bits against 1000 add 200. An entry without bits counts as unused and
// adds nothing.
void ShiftWindow(tagExtRcLayerParam &l, int32_t bits)
{
    if (l.bits[0] > 0) {
        l.acc = Clamp32(static_cast<int64_t>(l.acc) + l.bits[0] - l.tar[0]);
    }
    for (uint32_t i = 0; i + 1 < kRcLayerWindow; i++) {
        l.bits[i] = l.bits[i + 1];
        l.tar[i] = l.tar[i + 1];
    }
    l.bits[kRcLayerWindow - 1] = bits;
    // The target is stored beside the bits, so a later budget change leaves the error of older
    // pictures as it was.
    l.tar[kRcLayerWindow - 1] = l.target;
}

} // namespace

void SetLayerBudgets(ExtRcLayerState &s, uint32_t bitRate, uint32_t frameRate)
{
    // Scaling by 100 keeps the fraction of a quarter: 30 pictures a second give 750, not 7. At
    // 3000000 bit/s layer 0 then gets 900000 * 100 / 750 = 120000 bits. A zero rate divides by 1.
    const uint64_t f = static_cast<uint64_t>(frameRate) * 100;
    const uint64_t d4 = f / 4 != 0 ? f / 4 : 1;
    const uint64_t d2 = f / 2 != 0 ? f / 2 : 1;
    const uint64_t b = bitRate;
    s.layer[0].target = static_cast<int32_t>(static_cast<uint32_t>((b * 30 / 100) * 100 / d4));
    s.layer[1].target = static_cast<int32_t>(static_cast<uint32_t>((b * 25 / 100) * 100 / d4));
    s.layer[2].target = static_cast<int32_t>(static_cast<uint32_t>((b * 45 / 100) * 100 / d2));
}

void ResetLayerCycle(ExtRcLayerState &s)
{
    s.svcCnt = 0;
    s.svcSkipCnt = 0;
}

void FindSVClayer(ExtRcLayerState &s)
{
    const uint32_t old = s.svcCnt;
    s.svcCnt++;
    // Each discard cancels one count, so the position stays put for the next picture. Positions 1,
    // 2, 3, 4 give layers 2, 1, 2, 0.
    const uint32_t p = s.svcCnt - s.svcSkipCnt;
    s.curLayer = p % 4 == 0 ? 0 : p % 2 == 0 ? 1 : 2;
    s.svcPos = old + 9;
}

void SkipLayerPicture(ExtRcLayerState &s)
{
    s.svcSkipCnt++;
}

void JudgeIsOpenLayerCtrl(ExtRcLayerState &s, uint32_t skipLevel, int64_t bufErrAcc, int64_t w,
                          uint32_t tarAverBits)
{
    if (!s.layerCtrlOpen) {
        if (skipLevel != 0) {
            // One decision at a non-zero skip level restarts the count, so the calm ones must be
            // consecutive.
            s.openCnt = 0;
            return;
        }
        s.openCnt++;
        if (s.openCnt > kRcLayerOpenAfter) {
            s.layerCtrlOpen = true;
            s.layer[0].acc = Clamp32(bufErrAcc / 4);
            s.layer[1].acc = Clamp32(bufErrAcc / 4);
            s.layer[2].acc = Clamp32(bufErrAcc / 2);
        }
        return;
    }
    // Reached only when the control was already open on entry, so it never opens and closes in one
    // call.
    if (static_cast<int64_t>(tarAverBits) * 20 < w) {
        s.layerCtrlOpen = false;
        s.openCnt = 0;
    }
}

void SetRcLayerInfo(ExtRcLayerState &s, uint32_t refType, uint32_t preBits, uint32_t qp, bool isSkip,
                    bool frameRateReduced)
{
    uint32_t l;
    if (refType == DORU_REF_INTRA || refType == DORU_REF_LAYER0) {
        l = 0;
    } else if (refType == DORU_REF_LAYER1) {
        l = 1;
    } else if (refType == DORU_REF_LAYER2) {
        l = 2;
    } else {
        // Other types, DORU_REF_P among them, leave all layers untouched.
        return;
    }
    tagExtRcLayerParam &layer = s.layer[l];
    const bool intra = refType == DORU_REF_INTRA;
    layer.lastBits = Clamp32(intra ? preBits / 4 : preBits);
    if (!isSkip) {
        layer.lastQp = static_cast<int32_t>(qp);
    }
    if (intra) {
        // An intra picture counts for all three layers: a quarter, a quarter and a half.
        for (uint32_t k = 1; k < kRcLayers; k++) {
            // Layers 1 and 2 add their share to their newest entry without shifting the window, so
            // its target stays. Of 400000 bits they get 100000 and 200000.
            const int64_t share = k == 1 ? preBits / 4 : preBits / 2;
            s.layer[k].lastBits = Clamp32(s.layer[k].lastBits + share);
            s.layer[k].bits[kRcLayerWindow - 1] = Clamp32(s.layer[k].bits[kRcLayerWindow - 1] + share);
        }
    }
    // At a reduced frame rate, a picture below budget updates lastBits but stays out of the
    // window, so it earns no credit.
    if (frameRateReduced && layer.lastBits < layer.target) {
        return;
    }
    ShiftWindow(layer, layer.lastBits);
}

int64_t LayerWindowError(const tagExtRcLayerParam &l)
{
    int64_t w = l.acc;
    for (uint32_t i = 0; i < kRcLayerWindow; i++) {
        if (l.bits[i] > 0) {
            w += static_cast<int64_t>(l.bits[i]) - l.tar[i];
        }
    }
    return w;
}
