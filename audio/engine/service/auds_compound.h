/*
 * Prompt tones ("compound" voices): the playback task stores tones handed over as WAV files in
 * MSG_FLASH_DATA, converted once to 48 kHz mono 16-bit PCM, starts, loops and stops them on
 * MSG_PLAY_COMPOUND and mixes the active ones into each output frame. Every function runs on the
 * playback task's thread; nothing takes a lock.
 */
#ifndef AUDS_COMPOUND_H
#define AUDS_COMPOUND_H

#include <stddef.h>
#include <stdint.h>

#include "audm_ctrl.h"
#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif


#define AUDS_COMPOUND_ERR_NULL 0xEF000u
#define AUDS_COMPOUND_ERR_TYPE 978945u     /* 0xEF001: a frame type or node parameter refused */
#define AUDS_COMPOUND_ERR_WAV 978946u      /* 0xEF002: the WAV header is not supported */
#define AUDS_COMPOUND_ERR_ADD 978947u      /* 0xEF003: the tone could not be stored or mixed */
#define AUDS_COMPOUND_ERR_MALLOC 978948u   /* 0xEF004 */
#define AUDS_COMPOUND_ERR_SRC 978952u      /* 0xEF008: the resampler flush failed */

#define AUDS_COMPOUND_PLAY_ONCE 0u
#define AUDS_COMPOUND_PLAY_LOOP 1u
#define AUDS_COMPOUND_PLAY_STOP 2u
#define AUDS_COMPOUND_PLAY_IDLE 3u

#define AUDS_COMPOUND_NAME_LEN 20u
#define AUDS_COMPOUND_NODE_STEP 10u
#define AUDS_COMPOUND_MAX_FRAME 1535u        /* samples one AudGetCompound call may ask for */
#define AUDS_COMPOUND_SAMPLE_RATE_48K 5u
/* The longest tone kept: 60 s of 48 kHz 16-bit mono after conversion. */
#define AUDS_COMPOUND_MAX_PCM_BYTES (60u * 48000u * 2u)
/* Client event subtype raised when a tone of id AUDS_COMPOUND_REPORT_MIN_ID or above ends. */
#define AUDS_COMPOUND_END_EVENT 22u
#define AUDS_COMPOUND_REPORT_MIN_ID 100u

/* The data block of MSG_FLASH_DATA: this header, then the WAV file (AUDM_FLASH_HEAD_LEN bytes
 * in). AUDMCTRL builds it from a file; the playback task parses it. */
typedef struct AudFlashFrameHead {
    uint32_t type; /* only 0 is accepted */
    uint32_t toneId;
    uint32_t fileSize; /* byte length of the WAV file */
    char name[AUDS_COMPOUND_NAME_LEN];
    uint32_t nameLen;
} AudFlashFrameHead;
#ifdef __cplusplus
static_assert(sizeof(AudFlashFrameHead) == AUDM_FLASH_HEAD_LEN, "flash frame header");
static_assert(offsetof(AudFlashFrameHead, name) == 12, "flash frame name");
#endif

/* One stored tone. */
typedef struct AudsFlashNode {
    uint32_t id;
    int16_t *start;   /* the 48 kHz PCM */
    int16_t *current; /* the play position */
    uint32_t used;
    uint32_t active;
    uint32_t totalLen;  /* bytes */
    uint32_t remainLen; /* bytes */
    uint32_t playType;
    uint32_t sampleRate; /* rate code, always 5 */
    char name[AUDS_COMPOUND_NAME_LEN];
} AudsFlashNode;

/* The suspended looping tone: state 1 waits to be resumed, 2 and 3 mean none. */
typedef struct AudsCompoundPlayState {
    uint32_t id;
    uint32_t state;
} AudsCompoundPlayState;

typedef struct AudsCompoundFlashState {
    uint32_t flashType; /* the frame type accepted (0) */
    uint32_t reserved[3];
} AudsCompoundFlashState;

/* One built-in voice play record of the tone table. */
typedef struct AudsCompoundVoice {
    uint32_t id;
    uint32_t active;
    uint32_t playType;
    uint32_t position;
} AudsCompoundVoice;
#define AUDS_COMPOUND_VOICE_NUM 7u
typedef struct AudsCompoundMainTable {
    AudsCompoundVoice voices[AUDS_COMPOUND_VOICE_NUM];
} AudsCompoundMainTable;

uint32_t AudCompoundInit(void);
void AudCompoundDeInit(void);
/* MSG_FLASH_DATA: param1 the block, param2 its length. */
uint32_t AudProFlashData(const AudSerMsg *msg);
int32_t AudSetCompound(uint32_t id, uint32_t playType);
void AudStopCompound(uint32_t id);
void AudStopAllCompound(void);
void AudSuspendCurCompound(void);
/* Mixes the active tones into n samples of frame (cleared first when a tone is active). */
uint32_t AudGetCompound(int16_t *frame, uint32_t n);
uint32_t AudIsCompoundEnable(void);
int32_t AudCopyCompoundMainTable(void *buf, uint32_t size);
int32_t AudCopyCompoundFlashState(void *buf, uint32_t size);
int32_t AudCopyCompoundPlayState(void *buf, uint32_t size);

/* Checks the WAV file of a flash frame of frameLen bytes and converts it to 48 kHz mono PCM
 * (a block of the engine allocator, *outBytes long, freed with AudmFreeEx). 0, or the code
 * the add step gives for it; the failure was logged. Reads only inside the frame. */
uint32_t AudParseFlashWav(const uint8_t *frame, uint32_t frameLen, int16_t **out, uint32_t *outBytes);

/* (appended) What AudCopyCompoundFlashState copies: the accepted frame type, the stored tones'
 * array with its length and the count in use. It carries a pointer, so its size is the
 * platform's: callers pass sizeof, never a literal. The array is the playback task's own and
 * is read without a lock (debug listings only). */
typedef struct AudsCompoundFlashList {
    uint32_t flashType;
    uint32_t nodeNum;
    uint32_t usedNum;
    const AudsFlashNode *nodes;
} AudsCompoundFlashList;

#ifdef __cplusplus
}
#endif

#endif
