// The raw PCM decoder's row operations (acm_pcm_decoder.cpp): no codec library behind it.
#ifndef ACM_PCM_DECODER_H
#define ACM_PCM_DECODER_H

#include <cstdint>

#include "acm_dec_internal.h"

namespace acmdec {

uint32_t PcmObjectSize(void);
int32_t PcmCreate(AcmDecObj *obj, const AcmDecPara *para);
int32_t PcmDelete(AcmDecObj *obj);
int32_t PcmSetParams(AcmDecObj *obj, AcmCodecInfo *info);
int32_t PcmProcess(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room,
                   uint32_t *samples, const AcmDecLostInfo *lost);
// The operations record the manager keeps for the row (no entry of a codec library is called).
const AcmCodecOps *PcmOps(void);

}  // namespace acmdec

#endif
