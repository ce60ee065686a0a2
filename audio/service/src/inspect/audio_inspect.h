// The audio items of the inspection service: twenty named checks answered from the
// configuration, by the engine through the control task, or later as engine events.
#ifndef AUDIO_INSPECT_H
#define AUDIO_INSPECT_H

#include <cstdint>

#include "vyra_audio_config.h"
#include "vyra_om_inspect_engine_client.h"

#define AUD_INSPECT_ITEM_COUNT 20u

struct AudInspectItem {
    uint32_t id;
    const char *name;
    const char *description;
};

const AudInspectItem *AudInspectItemTable(void);
// The id and description of an item name; an unknown name has id 20 and "invalid para".
uint32_t AudInspectFindItem(const char *name, const char **description);
void AudInspectSetResult(InspectItemResult *result, int32_t value);
// The registration records in table order (handler and wait of each item).
const InspectItemInfo *AudInspectRegistration(void);
void AudioInspectionExecInit(void);

extern "C" {
void AudSetEchoDetectResult(uint32_t done, const char *text);
void AudSetUltraCodeDetectResult(const char *text);
void AudSetUltraHFreResult(const char *text);
}

#endif
