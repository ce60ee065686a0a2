/* The audio output hardware-abstraction library as the audio engine binds it by name. The
 * records behind the accessors are the library's own (opaque here); the routing matrix is that
 * of vyra_audio_hal_abi.h. */
#ifndef VYRA_AUDIO_HALAO_H
#define VYRA_AUDIO_HALAO_H

#include <stdint.h>

#include "libvyra_audio_halao_export.h"
#include "vyra_audio_hal_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AudsAoDevCapacity AudsAoDevCapacity;
typedef struct AudsAoAlgCapacity AudsAoAlgCapacity;
typedef struct AudHaoDevCapability AudHaoDevCapability;
typedef struct AudOutPcmCap AudOutPcmCap;
typedef struct AudOutDevItem AudOutDevItem;

/* Output type 0..10; null for any other. */
VYRA_AUDIO_HALAO_API const AudsAoDevCapacity *AudsGetAodevCapacity(uint32_t type);
VYRA_AUDIO_HALAO_API const AudsAoAlgCapacity *AudsGetAoAlgCapacity(void);
VYRA_AUDIO_HALAO_API const AudHaoDevCapability *AudHaoGetDevCapability(void);
/* The default output map: count equipment numbers. */
VYRA_AUDIO_HALAO_API const uint32_t *AudsGetDefaultOutMap(uint32_t *count);
VYRA_AUDIO_HALAO_API AudMatrixInfo *AudGetMaxtrixInfoPtr(void);
/* The frame buffer of output equipment 0..89 (6144 bytes); any other number gives the spare one. */
VYRA_AUDIO_HALAO_API uint8_t *AudGetOutputPortData(int32_t equip);
VYRA_AUDIO_HALAO_API const AudOutPcmCap *AudGetOutPcmCapById(uint32_t id);
VYRA_AUDIO_HALAO_API const AudOutPcmCap *AudGetOutPcmCapByPortType(uint32_t portType);
VYRA_AUDIO_HALAO_API const AudOutDevItem *AudGetAoPcmSubDevByPortType(uint32_t portType);

/* The speaker and line-out split filters: 64 values each, a low-pass of 128 taps at 48 kHz in
 * two halves (the "Rev" table is the first one reversed). */
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48KOrder128To200HzHamming(void);
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48KRevOrder128To200HzHamming(void);
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48KOrder128To5KHzHamming(void);
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48KRevOrder128To5KHzHamming(void);
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48K3KHzHamming(void);
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48KRev3KHzHamming(void);

#ifdef __cplusplus
}
#endif

#endif
