/*
 * The noise-suppression library: one or two channels of 16 ms frames (768 samples at 48 kHz,
 * planar 16-bit), with the work area and state block allocated by the library or supplied by the
 * caller. The handle is the start of the work area. The create and control records keep their
 * field order; their area addresses and equaliser arrays are native pointers.
 */
#ifndef ANS_API_H
#define ANS_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define ANS_STATIC_ASSERT static_assert
#else
#define ANS_STATIC_ASSERT _Static_assert
#endif

#define ANS_MAGIC 0x369958u
#define ANS_FRAME_SAMPLES 768u /* per channel and call */
#define ANS_BAND_MODE 1u       /* the only band mode */
#define ANS_STATE_SIZE 16512u
#define ANS_WORK_SIZE_1CH 111424u
#define ANS_WORK_SIZE_2CH 169744u
#define ANS_AREA_ALIGN 16u
#define ANS_SCRATCH_BYTES 40960u
#define ANS_MIN_STRENGTH 0.05f
#define ANS_MAX_STRENGTH 4.0f

/* Memory modes. */
#define ANS_MEM_SELF 0u
#define ANS_MEM_CALLER 1u

/* Result codes. */
#define ANS_OK 0u
#define ANS_ERR_FAILED 0xFFFFFFFFu /* -1: a formatting failure, a sample count other than 768 */
#define ANS_ERR_NULL 0xc2000000u
#define ANS_ERR_BAND_MODE 0xc2000001u
#define ANS_ERR_ALLOC 0xc2000003u
#define ANS_ERR_AREA_SIZE 0xc2000004u
#define ANS_ERR_AREA_ALIGN 0xc2000005u
#define ANS_ERR_MEM_MODE 0xc2000006u
#define ANS_ERR_MAGIC 0xc2000007u
#define ANS_ERR_SWITCH 0xc2000008u
#define ANS_ERR_MIN_GAIN_LEVEL 0xc2000009u
#define ANS_ERR_SCRATCH_FULL 0xc200000au
#define ANS_ERR_SCRATCH_POP 0xc200000bu
#define ANS_ERR_LEVEL_RANGE 0xc200000cu
#define ANS_ERR_EQ_GAIN 0xc200000du

/* ANS_Control commands (above 14: nothing, 0). */
#define ANS_CMD_GET_STATUS 0u
#define ANS_CMD_SET_ANS_SWITCH 1u
#define ANS_CMD_SET_LEVEL_ADAPT_SWITCH 2u
#define ANS_CMD_SET_TONE_NOTCH_SWITCH 3u
#define ANS_CMD_SET_MIN_GAIN_LEVEL 4u
#define ANS_CMD_SET_LEVEL_RANGE 5u
#define ANS_CMD_SET_BIN_GAIN_MODE 6u
#define ANS_CMD_SET_ALT_MODE 7u
#define ANS_CMD_SET_SWITCH8 8u
#define ANS_CMD_SET_HP_SWITCH 9u
#define ANS_CMD_SET_ANS_EQ 10u
#define ANS_CMD_GET_DIRECT_EQ 11u
#define ANS_CMD_SET_DIRECT_EQ 12u
#define ANS_CMD_SET_LOW_FREQ_GAIN 13u
#define ANS_CMD_SET_AEQ_SWITCH 14u

typedef struct AnsCreateParam {
    void *workArea; /* caller-memory mode */
    uint32_t workSize;
    void *stateBlock; /* caller-memory mode */
    uint32_t stateSize;
    uint32_t channels; /* 1 or 2 */
    uint32_t bandMode; /* ANS_BAND_MODE */
    uint32_t memMode;
    uint32_t reserved[2]; /* 0; stored, not used */
} AnsCreateParam;

/* What ANS_Control reads and writes; callers zero-fill it. */
typedef struct AnsCtrlRecord {
    uint32_t ansSwitch;
    uint32_t hpSwitch;
    uint32_t levelAdaptSwitch;
    uint32_t toneNotchSwitch;
    uint32_t eqSwitch;
    uint32_t aeqSwitch;
    void *workArea;
    uint32_t workSize;
    void *stateBlock;
    uint32_t stateSize;
    uint32_t channels;
    uint32_t bandMode;
    uint32_t memMode;
    uint32_t minGainLevel; /* 0..5 */
    float levelLow;        /* dB */
    float levelHigh;       /* dB */
    uint32_t binGainMode;
    uint32_t toneDetFrames; /* frames in which the mode-0 tone detector ran */
    uint32_t altMode;
    uint32_t switch8;
    uint32_t switch8Value;
    float *eqGains;   /* dB */
    int32_t *eqFreqs; /* Hz */
    uint32_t eqCount;
    uint32_t noiseFrame[2]; /* per channel, filled by ANS_CMD_GET_STATUS */
    uint32_t reserved[4];
    float lowFreqGain; /* dB, ANS_CMD_SET_LOW_FREQ_GAIN */
} AnsCtrlRecord;
ANS_STATIC_ASSERT(offsetof(AnsCtrlRecord, aeqSwitch) == 20, "the six switches lead");
ANS_STATIC_ASSERT(offsetof(AnsCtrlRecord, levelHigh) - offsetof(AnsCtrlRecord, minGainLevel) == 8, "level range");
ANS_STATIC_ASSERT(offsetof(AnsCtrlRecord, lowFreqGain) - offsetof(AnsCtrlRecord, noiseFrame) == 24,
                  "low-frequency gain in the seventh trailing word");

/* Stores the address of the version banner; 0, ANS_ERR_NULL or ANS_ERR_FAILED. */
uint32_t ANS_GetVersion(const char **version);
/* The work-area and state-block sizes for a channel count. */
uint32_t ANS_GetChanLen(uint32_t channels, uint32_t bandMode, uint32_t *workSize, uint32_t *stateSize);
/* The handle, or null with the reason in *err (a null err gives null at once). */
void *ANS_Create(const AnsCreateParam *param, uint32_t *err);
/* One frame: channels x 768 planar samples; strength limited to 0.05..4. */
uint32_t ANS_Process(void *handle, const int16_t *in, int16_t *out, uint32_t samplesPerChannel, float strength);
uint32_t ANS_Control(void *handle, uint32_t command, AnsCtrlRecord *record);
uint32_t ANS_Delete(void *handle);

/*
 * Equaliser points (ANS_CMD_SET_DIRECT_EQ): the instance keeps the caller's two arrays, not a copy,
 * and reads them again on every later rebuild and through ANS_CMD_GET_DIRECT_EQ. The arrays must
 * stay valid and unchanged until the instance is deleted or given other arrays (the output task
 * passes arrays that live as long as the process's configuration). The low-frequency points of
 * ANS_CMD_SET_LOW_FREQ_GAIN are each instance's own copy.
 */

#ifdef __cplusplus
}
#endif

#endif /* ANS_API_H */
