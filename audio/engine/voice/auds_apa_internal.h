// What the voice-processing task's files share inside the engine: the capture task's context
// readers and the input equaliser's frequency table.
#ifndef AUDS_APA_INTERNAL_H
#define AUDS_APA_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apa_param_record.h"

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
// The delay-estimator byte of the parameter record for the current selection: the switch of the
// 3A state, but never for the soft microphone, whose capture is already aligned to the far end.
uint8_t AudApaDelayEstSwitch(void);
// Command 29's statistics into st and the 3A state: the frame counter, the newest cost's time-out
// ring and the cost ring's copy. sumNew: the main path adds every new entry to lastStat; the slave
// path keeps the first entry after the previous read.
void AudApaReadCostStatistics(uint32_t handle, AudApaParamRecord *st, uint32_t sumNew);
}

// The library's status words are named by their historical byte positions inside the record's
// reserved areas.
inline uint8_t *AudApaRecordAt(AudApaParamRecord *rec, uint32_t pos) { return ApaRecordHistoricalAt(rec, pos); }

// The 32-bit word at a historical position (0 outside the areas).
inline uint32_t AudApaRecordWord(AudApaParamRecord *rec, uint32_t pos)
{
    uint32_t v = 0;
    const uint8_t *at = AudApaRecordAt(rec, pos);
    if (at != nullptr && AudApaRecordAt(rec, pos + 3u) == at + 3) {
        std::memcpy(&v, at, sizeof(v));
    }
    return v;
}

#endif
