/*
 * Pointer-free data blocks that engine messages and events carry between the engine's tasks and
 * to the audio service. Each keeps its size and positions; the fields the later modules give a
 * meaning to beyond these are named there.
 */
#ifndef AUDM_DATA_BLOCKS_H
#define AUDM_DATA_BLOCKS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define AUDM_BLOCK_STATIC_ASSERT static_assert
#else
#define AUDM_BLOCK_STATIC_ASSERT _Static_assert
#endif

/* MSG_FLASH_DATA: a prompt tone to load from a file. */
#define AUDM_FLASH_PATH_LEN 256u
typedef struct AudmFlashDataReq {
    uint32_t toneId;
    char path[AUDM_FLASH_PATH_LEN];
} AudmFlashDataReq;
AUDM_BLOCK_STATIC_ASSERT(sizeof(AudmFlashDataReq) == 260, "MSG_FLASH_DATA request");

/* A loaded tone file is kept behind a header of this many bytes. */
#define AUDM_FLASH_HEADER_LEN 36u

/* The state of one device: answer of MSG_GET_INPUT_DEV_STATUS and the device events. */
typedef struct AudmDevStatus {
    uint32_t portId;
    uint32_t state; /* plugged: 0 pulled out, 1 plugged in */
    uint32_t used;
} AudmDevStatus;
AUDM_BLOCK_STATIC_ASSERT(sizeof(AudmDevStatus) == 12, "device status answer");

/* Answer of the physical-device query. */
#define AUDM_PHY_DEV_NAME_LEN 80u
typedef struct AudmPhyDeviceRsp {
    uint8_t found;
    uint8_t reserved[3];
    uint32_t jackCount;
    char name[AUDM_PHY_DEV_NAME_LEN];
} AudmPhyDeviceRsp;
AUDM_BLOCK_STATIC_ASSERT(offsetof(AudmPhyDeviceRsp, jackCount) == 4, "jack count offset");
AUDM_BLOCK_STATIC_ASSERT(sizeof(AudmPhyDeviceRsp) == 88, "physical device answer");

/* The input device list event: the request's first 12 bytes, the entry count and up to 32
 * devices with their sub-devices. */
#define AUDM_DEV_LIST_ENTRIES 32u
#define AUDM_DEV_LIST_SUBDEVS 32u
#define AUDM_DEV_LIST_REQ_LEN 384u
#define AUDM_DEV_LIST_ENABLE_OFFSET 360u
typedef struct AudmDevListEntry {
    uint32_t portId;
    uint32_t subDevNum;
    uint32_t subDev[AUDM_DEV_LIST_SUBDEVS];
    uint32_t subDevWord[AUDM_DEV_LIST_SUBDEVS];
} AudmDevListEntry;
AUDM_BLOCK_STATIC_ASSERT(sizeof(AudmDevListEntry) == 264, "device list entry");
typedef struct AudmDevListEvent {
    uint32_t head[3];
    uint32_t entryCount;
    AudmDevListEntry entries[AUDM_DEV_LIST_ENTRIES];
} AudmDevListEvent;
AUDM_BLOCK_STATIC_ASSERT(offsetof(AudmDevListEvent, entries) == 16, "entries offset");
AUDM_BLOCK_STATIC_ASSERT(sizeof(AudmDevListEvent) == 8464, "device list event");

/* The remote loss report: a track first, then the loss figures. */
typedef struct AudmRemoteLoss {
    uint32_t track;
    uint32_t words[4];
} AudmRemoteLoss;
AUDM_BLOCK_STATIC_ASSERT(sizeof(AudmRemoteLoss) == 20, "remote loss report");

/* One CPU of the CPU-resource table. */
typedef struct AudmCpuResEntry {
    uint32_t cpuId;
    uint32_t started;
    uint32_t configured;
    uint32_t cfgWords[2];
    uint32_t spare;
} AudmCpuResEntry;
AUDM_BLOCK_STATIC_ASSERT(sizeof(AudmCpuResEntry) == 24, "CPU-resource entry");

/* A microphone-array command frame: header word 0xAAAAAAAA, the body, and the XOR of bytes
 * 0..382 in byte 383. */
#define AUDM_MIC_FRAME_LEN 384u
#define AUDM_MIC_FRAME_HEADER 0xAAAAAAAAu
typedef struct AudmMicCmdFrame {
    uint32_t header;
    uint8_t body[AUDM_MIC_FRAME_LEN - 5u];
    uint8_t xorSum;
} AudmMicCmdFrame;
AUDM_BLOCK_STATIC_ASSERT(offsetof(AudmMicCmdFrame, xorSum) == 383, "checksum offset");
AUDM_BLOCK_STATIC_ASSERT(sizeof(AudmMicCmdFrame) == AUDM_MIC_FRAME_LEN, "microphone command frame");

#ifdef __cplusplus
}
#endif

#endif /* AUDM_DATA_BLOCKS_H */
