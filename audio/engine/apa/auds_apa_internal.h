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
}

// The library's status words are named by their historical byte positions inside the record's
// reserved areas; this is where such a position lies in the record as built here (null for a
// position outside the areas).
inline uint8_t *AudApaRecordAt(AudApaParamRecord *rec, uint32_t pos)
{
    struct Area {
        uint32_t from;
        uint32_t len;
        size_t offset;
    };
    static const Area kAreas[] = {
        {140, sizeof(rec->rsv140), offsetof(AudApaParamRecord, rsv140)},
        {492, sizeof(rec->rsv492), offsetof(AudApaParamRecord, rsv492)},
        {528, sizeof(rec->rsv528), offsetof(AudApaParamRecord, rsv528)},
        {760, sizeof(rec->rsv760), offsetof(AudApaParamRecord, rsv760)},
        {3164, sizeof(rec->rsv3164), offsetof(AudApaParamRecord, rsv3164)},
        {4202, sizeof(rec->rsv4202), offsetof(AudApaParamRecord, rsv4202)},
    };
    for (const Area &a : kAreas) {
        if (pos >= a.from && pos < a.from + a.len) {
            return reinterpret_cast<uint8_t *>(rec) + a.offset + (pos - a.from);
        }
    }
    return nullptr;
}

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
