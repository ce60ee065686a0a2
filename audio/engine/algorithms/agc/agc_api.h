/*
 * The gain-control library of the conference path: an instance for 1 to 3 channels of 16-bit
 * planar audio at 8, 16, 32 or 48 kHz, created over caller-provided or self-allocated state
 * memory. Records keep their field order; the two that carry the state memory's address hold a
 * native pointer and are copied by sizeof.
 */
#ifndef AGC_API_H
#define AGC_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define AGC_STATIC_ASSERT static_assert
#else
#define AGC_STATIC_ASSERT _Static_assert
#endif

#define AGC_MODULE_MAGIC 0x3A67690Bu
#define AGC_INSTANCE_MAGIC 0x3A67690Au
#define AGC_MAX_CHANNELS 3u
/* State bytes beyond the per-channel part: channels x bytes per channel + this. */
#define AGC_STATE_FIXED_BYTES 112u

/* Rate indexes (2 and 4 are refused). */
#define AGC_RATE_8K 0u
#define AGC_RATE_16K 1u
#define AGC_RATE_32K 3u
#define AGC_RATE_48K 5u

/* Memory modes. */
#define AGC_MEM_SELF 0u   /* the instance allocates its state */
#define AGC_MEM_CALLER 1u /* the caller's state memory (8-byte aligned, exact size) */

/* Result codes. */
#define AGC_OK 0u
#define AGC_ERR_NULL 0xC0090000u
#define AGC_ERR_MEM_SIZE 0xC0090001u
#define AGC_ERR_MEM_MODE 0xC0090002u
#define AGC_ERR_RATE 0xC0090003u
#define AGC_ERR_ALLOC 0xC0090004u
#define AGC_ERR_INIT 0xC0090005u
#define AGC_ERR_ALIGN 0xC0090006u
#define AGC_ERR_LEVELS 0xC0090007u
#define AGC_ERR_COMMAND 0xC0090008u
#define AGC_ERR_LENGTH 0xC0090009u
#define AGC_ERR_CHANNELS 0xC009000Au
#define AGC_ERR_MAGIC 0xC009000Bu
#define AGC_ERR_ATTEN_IDX 0xC009000Cu
#define AGC_ERR_MAX_GAIN_IDX 0xC009000Du
#define AGC_ERR_FRAME_LEN 0xC009000Eu

/* Control commands. */
#define AGC_CMD_SET_LEVELS 0u      /* upper >= middle >= lower >= 0 */
#define AGC_CMD_GET_STATUS 1u
#define AGC_CMD_GET_STATE 2u       /* state size and state pointer */
#define AGC_CMD_SET_ATTEN_IDX 3u   /* 0..4 */
#define AGC_CMD_SET_MAX_GAIN_IDX 4u /* 0..6 */
#define AGC_CMD_GET_AVG_GAIN 5u
#define AGC_CMD_SET_SMOOTH 6u      /* rise, fall, release, attenuation */

/* The creation parameters. */
typedef struct AgcCreateParam {
    uint32_t stateSize;
    uint32_t frameLen; /* samples per channel */
    uint32_t channels; /* 1..3 */
    void *state;       /* the caller's state memory, 8-byte aligned (memory mode 1) */
    uint32_t rateIdx;
    uint32_t memMode;
} AgcCreateParam;
AGC_STATIC_ASSERT(offsetof(AgcCreateParam, frameLen) == 4, "frame length offset");
AGC_STATIC_ASSERT(offsetof(AgcCreateParam, channels) == 8, "channel count offset");

/* The record of the control commands; each command reads or writes its own fields. */
typedef struct AgcStatus {
    uint32_t stateSize; /* 2 */
    uint32_t memMode;   /* 1 */
    uint32_t rateIdx;   /* 1 */
    uint32_t channels;  /* 1 */
    void *state;        /* 2 */
    int16_t upperLevel; /* 0, 1 */
    int16_t lowerLevel;
    int16_t middleLevel;
    int16_t riseFactor; /* 1, 6 */
    int16_t fallFactor;
    int16_t releaseFactor;
    int16_t attenFactor;
    uint32_t attenIdx;   /* 1, 3 */
    uint32_t maxGainIdx; /* 1, 4 */
    uint32_t avgGain;    /* 1, 5 */
} AgcStatus;
AGC_STATIC_ASSERT(offsetof(AgcStatus, memMode) == 4, "memory mode offset");
AGC_STATIC_ASSERT(offsetof(AgcStatus, channels) == 12, "channel count offset");
AGC_STATIC_ASSERT(offsetof(AgcStatus, lowerLevel) - offsetof(AgcStatus, upperLevel) == 2, "levels are 16-bit");
AGC_STATIC_ASSERT(offsetof(AgcStatus, attenFactor) - offsetof(AgcStatus, upperLevel) == 12, "factors follow");

/* One memory record of an instance: size, alignment, memory space, attributes, base address. */
typedef struct AgcMemRecord {
    uint32_t size;
    uint32_t alignment;
    uint32_t space;
    uint32_t attributes;
    void *base;
} AgcMemRecord;
AGC_STATIC_ASSERT(offsetof(AgcMemRecord, base) == 16, "base address after the four words");

/* Stores the state size for a rate index and channel count; 0, AGC_ERR_NULL, _CHANNELS or _RATE. */
uint32_t AgcGetMemSize(uint32_t rateIdx, uint32_t channels, uint32_t *size);
/* The instance, or null with the reason in *err (a null err gives null at once). */
void *AgcCreate(const AgcCreateParam *param, uint32_t *err);
uint32_t AgcControl(void *handle, uint32_t command, AgcStatus *status);
/* length = frame length x channels 16-bit samples; planar channels. */
uint32_t AgcProcess(void *handle, const int16_t *in, uint32_t length, int16_t *out);
/* Frees the instance and the state it allocated (memory mode 1: the caller frees its memory). */
uint32_t AgcDelete(void *handle);

#ifdef __cplusplus
}
#endif

#endif /* AGC_API_H */
