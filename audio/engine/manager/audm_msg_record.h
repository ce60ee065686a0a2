/*
 * The engine manager's recorders and tracked allocation.
 *
 * The message recorder keeps the last 1000 messages AUDMCTRL accepted, the platform recorder the
 * last 1000 control requests the audio service made by key name; both newest first (record 0),
 * for the debug commands. Each recorder has one lock for recording, reset and the debug copy.
 */
#ifndef AUDM_MSG_RECORD_H
#define AUDM_MSG_RECORD_H

#include <stdbool.h>
#include <stdint.h>

#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDM_MSG_RECORD_NUM 1000u
#define AUDM_KEY_NAME_LEN 64u

/* Seconds and microseconds since 1970. */
typedef struct AudmRecordTime {
    uint32_t sec;
    uint32_t usec;
} AudmRecordTime;

typedef struct AudmMsgRecord {
    uint32_t valid;     /* 1 once written */
    uint32_t rcvTaskId; /* the receiving task */
    AudSerMsg msg;
    AudmRecordTime time;
} AudmMsgRecord;

typedef struct AudmAndroidMsgRecord {
    uint32_t valid;
    uint32_t rcvTaskId;
    AudSerMsg msg;
    AudmRecordTime time;
    char keyName[AUDM_KEY_NAME_LEN];
} AudmAndroidMsgRecord;

/* True when the filter keeps msg out of the message recorder (by sender task and id). */
bool AudmCtrlIsNotNeedRecordMsg(const AudSerMsg *msg);
/* Records msg as received by task rcvTaskId, unless the filter excludes it. */
void AudmCtrlRecMsg(uint32_t rcvTaskId, const AudSerMsg *msg);
/* Records a platform request given by key name (at most 63 characters kept). */
void AudmCtrlRecAndroidMsg(uint32_t taskId, const AudSerMsg *msg, const char *keyName);
/* The recorders themselves (AUDM_MSG_RECORD_NUM records, newest first); read without a lock. */
const AudmMsgRecord *AudmGetMsgRecord(void);
const AudmAndroidMsgRecord *AudmGetAndroidMsgRecord(void);
/* The newest count records, copied under the recorder's lock. */
void AudmCopyMsgRecord(AudmMsgRecord *out, uint32_t count);
void AudmCopyAndroidMsgRecord(AudmAndroidMsgRecord *out, uint32_t count);
/* Empties a recorder. */
void AudmResetMsgRecord(void);
void AudmResetAndroidMsgRecord(void);

/* Tracked allocation of the engine manager: null (and a log line) for 0 bytes or no memory. */
void *AudmMallocEx(uint32_t size, const char *file, uint32_t line);
void AudmFreeEx(void *block, const char *file, uint32_t line);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_MSG_RECORD_H */
