/*
 * The voice-enhancement library: transient shaper, adaptive equaliser, virtual bass and dynamic
 * range control over one or two channels of 8 ms frames (384 planar 16-bit samples per channel)
 * at 48 or 16 kHz. The handle is opaque; the create and control records keep their field order,
 * their work-area and array addresses are native pointers.
 */
#ifndef VE_API_H
#define VE_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define VE_STATIC_ASSERT static_assert
#else
#define VE_STATIC_ASSERT _Static_assert
#endif

#define VE_MAGIC 0x33445566u
#define VE_WORK_SIZE 30240u
#define VE_WORK_ALIGN 16u
#define VE_FRAME_SAMPLES 384u
#define VE_RATE_48K 0u
#define VE_RATE_16K 2u
#define VE_MEM_SELF 0u
#define VE_MEM_CALLER 1u
#define VE_DIRECT_EQ_POINTS_48K 9u
#define VE_DIRECT_EQ_POINTS_16K 7u
/* A filter-section array: element 0 the section count (1..3) as a float, then b0 b1 b2 a0 a1 a2
 * per section. */
#define VE_FILTER_MAX_SECTIONS 3u
#define VE_FILTER_SECTION_FLOATS 6u

/* Result codes. */
#define VE_OK 0u
#define VE_ERR_FAILED 0xFFFFFFFFu /* -1: the version banner could not be formatted */
#define VE_ERR_NULL 0xc2000000u
#define VE_ERR_RATE_MODE 0xc2000001u
#define VE_ERR_CHANNELS 0xc2000002u
#define VE_ERR_MEM_MODE 0xc2000003u
#define VE_ERR_ALLOC 0xc2000004u
#define VE_ERR_AREA_SIZE 0xc2000005u
#define VE_ERR_AREA_ALIGN 0xc2000006u
#define VE_ERR_COMMAND 0xc2000007u
#define VE_ERR_MAGIC 0xc2000008u
#define VE_ERR_SWITCH 0xc2000009u
#define VE_ERR_SECTIONS 0xc200000au
#define VE_ERR_RANGE 0xc200000bu

/* VE_Control commands (others: VE_ERR_COMMAND). */
#define VE_CMD_GET_STATUS 0u
#define VE_CMD_SET_TS_SWITCH 1u
#define VE_CMD_SET_AEQ_SWITCH 2u
#define VE_CMD_SET_VB_SWITCH 3u
#define VE_CMD_SET_DRC_SWITCH 4u
#define VE_CMD_SET_TS_STRENGTH 5u
#define VE_CMD_GET_TS_STRENGTH 6u
#define VE_CMD_SET_ADAPTIVE_EQ_GAIN 7u
#define VE_CMD_GET_ADAPTIVE_EQ_GAIN 8u
#define VE_CMD_SET_DIRECT_EQ_CURVE 9u
#define VE_CMD_GET_DIRECT_EQ_CURVE 10u
#define VE_CMD_SET_VB_BOOST 11u
#define VE_CMD_GET_VB_BOOST 12u
#define VE_CMD_SET_VB_LP_FILTER 13u
#define VE_CMD_GET_VB_LP_FILTER 14u
#define VE_CMD_SET_VB_DC_FILTER 15u
#define VE_CMD_GET_VB_DC_FILTER 16u
#define VE_CMD_SET_VB_HLP_FILTER 17u
#define VE_CMD_GET_VB_HLP_FILTER 18u
#define VE_CMD_SET_VB_SPK_HP_FILTER 19u
#define VE_CMD_GET_VB_SPK_HP_FILTER 20u
#define VE_CMD_SET_DRC_FLUCTUATION 21u
#define VE_CMD_GET_DRC_FLUCTUATION 22u
#define VE_CMD_SET_DRC_TARGET_LEVEL 23u
#define VE_CMD_GET_DRC_TARGET_LEVEL 24u
#define VE_CMD_SET_DRC_MAX_LEVEL 25u
#define VE_CMD_GET_DRC_MAX_LEVEL 26u
#define VE_CMD_GET_DRC_AVG_GAIN 27u

typedef struct VeCreateParam {
    void *workArea;    /* caller-memory mode */
    uint32_t workSize; /* caller-memory mode: VE_WORK_SIZE */
    uint16_t channels; /* 1 or 2 */
    uint32_t rateMode;
    uint32_t memMode;
} VeCreateParam;

/* What VE_Control reads and writes; callers zero-fill it. */
typedef struct VeCtrlRecord {
    uint32_t tsSwitch;
    uint32_t aeqSwitch;
    uint32_t vbSwitch;
    uint32_t drcSwitch;
    uint16_t channels;
    uint32_t rateMode;
    uint32_t memMode;
    float tsStrength;
    float vbBoost;
    float aeqGain;
    float drcFluctuation; /* dB */
    float drcTargetLevel; /* dB */
    float drcMaxLevel;
    float drcAvgGain;
    void *workArea;
    uint32_t workSize;
    float *array; /* an equaliser curve or a filter-section array */
} VeCtrlRecord;
VE_STATIC_ASSERT(offsetof(VeCtrlRecord, channels) == 16, "channel count after the four switches");
VE_STATIC_ASSERT(offsetof(VeCtrlRecord, rateMode) == 20, "rate mode");
VE_STATIC_ASSERT(offsetof(VeCtrlRecord, drcAvgGain) == 52, "the float parameters");

/* Stores the address of the version banner; 0, VE_ERR_NULL or VE_ERR_FAILED. */
uint32_t VE_GetVersion(const char **version);
/* Stores VE_WORK_SIZE for a valid rate mode and channel count. */
uint32_t VE_GetMemSize(uint32_t rateMode, uint32_t channels, uint32_t *size);
/* The handle, or null with the reason in *err (a null err gives null at once). */
void *VE_Create(const VeCreateParam *param, uint32_t *err);
/* One frame of channels x 384 planar samples; in and out may be the same buffer. */
uint32_t VE_Process(void *handle, const int16_t *in, int16_t *out);
uint32_t VE_Control(void *handle, uint32_t command, VeCtrlRecord *record);
uint32_t VE_Delete(void *handle);

#ifdef __cplusplus
}
#endif

#endif /* VE_API_H */
