/*
 * Small pieces of the adaptive buffer's playout side: the bandwidth code of an opus packet (for
 * the outside concealment library) and the concealment depth chosen from the average output loss.
 */
#ifndef JBX_JB_PCM_HELPERS_H
#define JBX_JB_PCM_HELPERS_H

#include <stdint.h>

#include "tplc_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1101..1105 from the packet's first payload byte. */
uint32_t JBX_JB_OpusBandwidthCode(uint8_t toc);

/* average = 0.9 average + 0.1 rate (fractions); the concealment depth follows it: 12.5 ms below
 * 0.5 %, 17.5 ms below 1.5 %, else 35 ms. Returns the depth in samples, or -1 for a null state. */
int32_t JBX_JB_PcmPro_ComputeAveJBLR(double *aveLoss, double periodLoss, TplcState *tplc);

#ifdef __cplusplus
}
#endif

#endif /* JBX_JB_PCM_HELPERS_H */
