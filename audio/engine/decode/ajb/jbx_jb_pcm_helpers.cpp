/*
 * Opus bandwidth code and the concealment depth of the adaptive buffer's playout side.
 */
#include "jbx_jb_pcm_helpers.h"

#include "jbx_jb_internal.h"

// Maps the opus TOC byte to a bandwidth code and turns a smoothed loss rate into a concealment
// depth in samples. The two share no state; the running average belongs to the caller, who passes
// it back in on each call.
extern "C" uint32_t JBX_JB_OpusBandwidthCode(uint8_t toc)
{
    const uint32_t bits = (toc >> 5) & 3u;
    // Here 1102 is skipped: bits 1, 2 and 3 give 1103, 1104 and 1105.
    if (toc >= 128u) {
        return bits == 0u ? 1101u : 1102u + bits;
    }
    if (bits != 3u) {
        return 1101u + bits;
    }
    return 1104u + ((toc >> 4) & 1u);
}

extern "C" int32_t JBX_JB_PcmPro_ComputeAveJBLR(double *aveLoss, double periodLoss, TplcState *tplc)
{
    if (aveLoss == nullptr || tplc == nullptr) {
        return -1;
    }
    *aveLoss = 0.9 * *aveLoss + 0.1 * periodLoss;
    JbxJbLog(JBX_JB_LOG_4, ". JBX_JB_PcmPro_ComputeAveJBLR, (AveJBOutLossRate = %5.2f)", *aveLoss * 100.0);
    const double msF = tplc->sampleRate / 1000.0;
    double depthMs = 35.0;
    if (*aveLoss < 0.005) {
        depthMs = 12.5;
    } else if (*aveLoss < 0.015) {
        depthMs = 17.5;
    }
    // At 48000 Hz, 17.5 ms becomes 17.5 * 48 = 840 samples.
    const int16_t depth = static_cast<int16_t>(depthMs * msF);
    return TPLC_SetBufDepth(tplc, depth) == TPLC_OK ? depth : -1;
}
