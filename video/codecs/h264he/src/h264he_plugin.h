// Inside the hardware H.264 encoder plug-in: its capability answer with the one-time hardware
// probe, the invalid-parameter hook, and the seams its tests reach them through.
#ifndef H264HE_PLUGIN_H
#define H264HE_PLUGIN_H

#include <cstdint>
#include <memory>

#include "codec_log.h"
#include "enc_plugin_frame.h"

extern "C" {
/* The hook for invalid parameters found by a checked library function: two error traces, then
 * back to the function, which fails with its error code. Null texts are traced as empty. */
VYRA_CODEC_PLUGIN_EXPORT void myInvalidParameterHandler(const wchar_t *expression, const wchar_t *function,
                                                        const wchar_t *file, unsigned int line,
                                                        uintptr_t reserved);
}

/* Writes the capability record: the probe's answer (0 until a probe has finished) and the fixed
 * limits; starts the probe when none has finished and none runs. */
void H264HeFillAbility(VyraVideoCodecAbility *ability);

/* ---- Seams for the tests ------------------------------------------------------------------------ */
using H264HeProbeFunc = bool (*)(unsigned adaptType);
/* The hardware question the probe asks (null: IsOsSupportHardCodec). */
void H264HeSeamSetProbe(H264HeProbeFunc probe);
/* Waits for a running probe, then forgets its answer: the next query probes again. */
void H264HeSeamResetProbe();
/* Whether a probe has finished (its answer is then cached). */
bool H264HeSeamProbeFinished();
/* The encoders the manager makes (null: the hardware encoder). */
using H264HeEncoderFactory = std::shared_ptr<BaseEncoder> (*)(uint32_t deviceId, uint32_t channel);
void H264HeSeamSetEncoderFactory(H264HeEncoderFactory factory);

#endif
