// The output start-up sequence and the frequency splits it creates.
#ifndef AO_STARTUP_H
#define AO_STARTUP_H

#include "ao_state.h"

#define AO_SPLIT_MISSING 0xEF00Au
#define AO_SPLIT_INCOMPLETE 0xEF003u
#define AO_SPLIT_SAMPLES 384u
// The handle slots, in the order of the state record.
enum : uint32_t {
    AO_SPLIT_SPK_BASE_L = 0,
    AO_SPLIT_SPK_BASE_R,
    AO_SPLIT_SPK_L,
    AO_SPLIT_SPK_R,
    AO_SPLIT_LINE_OUT_BASS_L,
    AO_SPLIT_LINE_OUT_BASS_R
};

// Steps 1 to 8 of the start-up; playback is the routine of every device thread. 0, or 1 after
// the failed step's lines (nothing before it undone, except the splits).
uint32_t AudsAOAdaptInit(const char *configDir, AudPcmProcFunc playback);
// The six splits from the three coefficient pairs; all six deleted when one is missing.
uint32_t AudInitAOSplit(void);
uint32_t CheckDeleteFreqSplit(void **handleSlot);
void CheckAOInfoSp(HalAOInfo *info);

#endif
