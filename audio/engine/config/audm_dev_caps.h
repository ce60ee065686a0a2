/*
 * The engine's audio device capacity tables: one table of input devices and one of output
 * devices, 25 entries each, first filled from the "audio_device_capacity" section of the engine
 * XML file, then changed at run time by the device monitor (devices that appear and disappear)
 * and by the port-state updates (plugged, used).
 *
 * One mutex guards both tables. Every add, delete, state update and walk below takes it. The
 * pointer list of AudmGetInputDevCaps / AudmGetOutputDevCaps is the caller's own (one per thread)
 * and points into the tables: an entry read through it can change under the reader, so whoever
 * answers a request copies the entries with the Copy functions, which read them under the lock.
 *
 * An entry holds no address: the platform endpoint id is kept inline as UTF-16 text, so an entry
 * can be copied whole into a message.
 */
#ifndef AUDM_DEV_CAPS_H
#define AUDM_DEV_CAPS_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_audio_api.h"
#include "vyra_audio_hal_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define AUDM_CAPS_STATIC_ASSERT static_assert
#else
#define AUDM_CAPS_STATIC_ASSERT _Static_assert
#endif

#define AUDM_DEV_CAPS_MAX 25u      /* entries per table */
#define AUDM_SUB_DEV_MAX 32u       /* sub-devices per entry */
#define AUDM_DEV_NAME_LEN 512u     /* devName and subDevName, with the terminator */
#define AUDM_DEV_ID_LEN 64u        /* platform endpoint id, UTF-16 units with the terminator */

/* Port types of the entries (portType) this engine gives a meaning to. */
#define AUDM_PORT_AI_TYPEC3 14u
#define AUDM_PORT_SOFT_MIC 22u
#define AUDM_PORT_SOFT_SPK 23u
#define AUDM_PORT_BUTT 27u

/* One sub-device: its number, its equipment id (a port id of the routing matrix) and the word
 * after it (0 as read from the file). */
typedef struct AudmSubDevCap {
    uint32_t subDev;
    uint32_t equipId;
    uint32_t word;
    char subDevName[AUDM_DEV_NAME_LEN];
} AudmSubDevCap;

/* One device. Inputs use plugDetect .. micInput; outputs use subDevNum and plugDetect only (the
 * other input words stay 0). */
typedef struct AudmDevCapacity {
    uint32_t adaptId;  /* input or output adapter */
    uint32_t portType; /* AUDIO_PORT_* */
    uint8_t slotUsed;  /* the slot holds a device */
    uint8_t active;    /* the platform endpoint is active (device monitor) */
    AudWChar deviceId[AUDM_DEV_ID_LEN]; /* platform endpoint id, NUL-terminated; empty for configured devices */
    uint32_t dev;    /* input or output device kind */
    uint32_t portId; /* the device's id in engine messages */
    char devName[AUDM_DEV_NAME_LEN];
    uint32_t phyJack;
    uint32_t plugDetect;
    uint32_t gainCtrl;
    uint32_t enableCtrl;
    uint32_t volDisplay;
    uint32_t subDevNum;
    uint32_t micInput;
    uint8_t isDefault;
    uint8_t isMuted;
    uint32_t volume;     /* percent */
    uint32_t sampleRate; /* Hz */
    uint8_t plugged;     /* 0/1, port state */
    uint8_t used;        /* 0/1, port state */
    AudmSubDevCap subDevs[AUDM_SUB_DEV_MAX];
} AudmDevCapacity;

AUDM_CAPS_STATIC_ASSERT(sizeof(AudmSubDevCap) == 524, "sub-device entry");
AUDM_CAPS_STATIC_ASSERT(offsetof(AudmDevCapacity, slotUsed) == 8, "slot byte");
AUDM_CAPS_STATIC_ASSERT(offsetof(AudmDevCapacity, deviceId) == 10, "endpoint id inline");
AUDM_CAPS_STATIC_ASSERT(offsetof(AudmDevCapacity, dev) == 140, "dev offset");
AUDM_CAPS_STATIC_ASSERT(offsetof(AudmDevCapacity, devName) == 148, "devName offset");
AUDM_CAPS_STATIC_ASSERT(offsetof(AudmDevCapacity, subDevs) == 704, "sub-devices offset");
AUDM_CAPS_STATIC_ASSERT(sizeof(AudmDevCapacity) == 17472, "device entry, free of addresses");

/* The answer records of one device (MSG_SYS_GET_DEVICE_CAPS, the output capability event):
 * the audio service's device capability records, filled from an entry. */
AUDM_CAPS_STATIC_ASSERT(sizeof(VyraAudioInDevCap) == 17068, "input capability answer");
AUDM_CAPS_STATIC_ASSERT(sizeof(VyraAudioOutDevCaps) == 17052, "output capability answer");

/* An up-stream key and the input adapter it names. */
typedef struct AudmUpStreamPort {
    uint32_t key;
    uint32_t inport;
} AudmUpStreamPort;

/* ---- Reading the section --------------------------------------------------------------------- */

/* The section itself is read by AudioXmlParseDeviceCapacity (the engine XML reader's own
 * header). Empties both tables and both lists (tests, and the end of the process). */
void AudmDevCapsClear(void);

/* ---- The tables ------------------------------------------------------------------------------ */

/* The used entries in slot order, as this thread's own list; count := the table's count. */
AudmDevCapacity **AudmGetInputDevCaps(uint32_t *count);
AudmDevCapacity **AudmGetOutputDevCaps(uint32_t *count);
/* The up-stream pairs and the supported port types, in file order. */
AudmUpStreamPort *AudmGetAndroidRemoteCaps(uint32_t *count);
uint32_t *AudmGetPortSupportList(uint32_t *count);

/* Copies the entry into the first free slot: the new count, or 0 when the table is full. */
uint32_t AudmAddInDeviceCapacity(const AudmDevCapacity *entry);
uint32_t AudmAddOutDeviceCapacity(const AudmDevCapacity *entry);
/* Clears every used entry with that port id. */
void AudmDelInDeviceCapacity(uint32_t portId);
void AudmDelOutDeviceCapacity(uint32_t portId);
/* Without a side Type-C port on the board, clears the first input entry of port type 14. */
void AudmDelSideTypecCapacity(void);

uint32_t AudmCountJackInputs(void);
uint32_t AudmCountJackOutputs(void);
/* The devName of the first used physical-jack entry that is plugged: 1 when copied; 0 when none,
 * for a null destination or a size outside 1..512. */
uint32_t AudmGetPluggedJackInputName(char *dst, uint32_t size);
uint32_t AudmGetPluggedJackOutputName(char *dst, uint32_t size);

/* ---- Reading under the lock ------------------------------------------------------------------ */

/* Copies at most max used entries, in slot order; the number copied. */
uint32_t AudmCopyInputDevCaps(AudmDevCapacity *out, uint32_t max);
uint32_t AudmCopyOutputDevCaps(AudmDevCapacity *out, uint32_t max);
/* The entry with that port id (0 when none; out untouched). */
uint32_t AudmCopyInDevCapByPortId(uint32_t portId, AudmDevCapacity *out);
uint32_t AudmCopyOutDevCapByPortId(uint32_t portId, AudmDevCapacity *out);
/* The answer records of an entry: kind, port id, name, jack and plug words, the sub-device
 * numbers and names, default, mute and level (output: connected = plugged). 0, or 1 when a
 * sub-device name does not fit (the record is then zero). */
uint32_t AudmFillInDevCapRsp(const AudmDevCapacity *entry, VyraAudioInDevCap *rsp);
uint32_t AudmFillOutDevCapRsp(const AudmDevCapacity *entry, VyraAudioOutDevCaps *rsp);

/* The tables' lock, for the lookups and state updates that walk them (one mutex, not
 * recursive). */
void AudmDevCapsLock(void);
void AudmDevCapsUnlock(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_DEV_CAPS_H */
