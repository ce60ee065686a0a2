/*
 * Questions about the engine's audio devices (the capacity entries of audm_dev_caps.h): lookups
 * by port id, adapter id, equipment id and platform endpoint id, the sub-device to equipment
 * maps, the plug and in-use state of every device and the report of its changes to the engine
 * manager, and the sub-device lists of the debug commands.
 *
 * The lookups return the entry in the table (the first match): it can change under the caller
 * when the device monitor removes the device; callers that answer requests copy it with
 * AudmCopyInDevCapByPortId / AudmCopyOutDevCapByPortId. The state bytes change only through the
 * four update functions, under the tables' lock.
 */
#ifndef AUDIO_DEVICE_H
#define AUDIO_DEVICE_H

#include <stdbool.h>
#include <stdint.h>

#include "audm_dev_caps.h"
#include "vyra_audio_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDM_IN_EQUIP_NUM 180u   /* input map slots; also "not mapped" */
#define AUDM_OUT_EQUIP_NUM 90u   /* output map slots; also "not mapped" */
#define AUDM_OUT_ADAPT_MAX 66u   /* the largest output adapter id */
#define AUDM_SUB_DEV_LIST_MAX 120u

AudmDevCapacity *AudmGetInDevCapByPortId(uint32_t portId);
AudmDevCapacity *AudmGetOutDevCapByPortId(uint32_t portId);
AudmDevCapacity *AudmGetInDevCapByAdaptId(uint32_t adaptId);
AudmDevCapacity *AudmGetOutDevCapByAdaptId(uint32_t adaptId);
/* The first input entry with a sub-device of that equipment id. */
AudmDevCapacity *AudmGetInDevCapByEquipId(uint32_t equipId);
/* The first entry whose platform endpoint id equals id (null id: logged, null). */
AudmDevCapacity *AudmGetInDevCapByDeviceId(const AudWChar *id);
AudmDevCapacity *AudmGetOutDevCapByDeviceId(const AudWChar *id);

/* The equipment id of a sub-device number: 180 (input) / 90 (output) when the number is that or
 * more or is not mapped. Each map is built once, by the first lookup, from the tables. */
uint32_t AudmInEquipIdToPort(uint32_t subDev);
uint32_t AudmOutEquipIdToPort(uint32_t subDev);

/* State of the first entry with that adapter id: stored as 0/1 when the new state, as given,
 * differs from the stored byte; a change is logged and, for a non-zero port id, sent to AUDMCTRL
 * as MSG_SYS_INPUT_DEV_EVENT (11) / MSG_SYS_OUTPUT_DEV_EVENT (12). Output adapters above 66 are
 * ignored. */
void AudUpdateInPortPlug(uint32_t adaptId, uint32_t state);
void AudUpdateInPortUse(uint32_t adaptId, uint32_t state);
void AudUpdateOutPortPlug(uint32_t adaptId, uint32_t state);
void AudUpdateOutPortUse(uint32_t adaptId, uint32_t state);
/* The plugged byte of the first entry with that adapter id, 0 when none. */
uint8_t AudIsInPortPlugged(uint32_t adaptId);
uint8_t AudIsOutPortPlugged(uint32_t adaptId);

/* Sub-devices for the debug commands; names point into the tables. */
typedef struct AudmSubDevItem {
    uint32_t equipId;
    const char *name;
} AudmSubDevItem;
typedef struct AudmSubDevList {
    AudmSubDevItem items[AUDM_SUB_DEV_LIST_MAX];
    uint32_t count;
} AudmSubDevList;

/* Appends every input sub-device, skipping devices of kind 5 when skipType5 is set. */
void AudmListInSubDevs(AudmSubDevList *list, bool skipType5);
void AudmListOutSubDevs(AudmSubDevList *list);
/* The title line, then "  |  %3u : %-20s" per entry, three to a line. */
void AudmPrintSubDevList(const AudmSubDevList *list, AudStrBuff *text, const char *title);
bool AudmSubDevListHas(const AudmSubDevList *list, uint32_t equipId);

#ifdef __cplusplus
}
#endif

#endif /* AUDIO_DEVICE_H */
