// What the voice-processing task's files share inside the engine: the capture task's context
// readers and the input equaliser's frequency table.
#ifndef AUDS_APA_INTERNAL_H
#define AUDS_APA_INTERNAL_H

#include <cstdint>

extern "C" {
int32_t AudApaCaptureInputGain(uint32_t index);
uint32_t AudApaCaptureInputEnabled(uint32_t index);
uint32_t AudApaCaptureMcseCap(void);
uint32_t AudApaCaptureSdLocnSwitch(void);
uint32_t AudApaCaptureMicMute(void);
uint32_t AudApaCaptureSpkQuiet(void);
const int32_t *AudApaInputEqFreqTable(void);
// The frame journey's previous selection, accumulator and pending re-creation back to zero.
void AudApaProcResetState(void);
}

#endif
