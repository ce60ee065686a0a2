/*
 * The message records of the video service for the debug shell: a ring of the last 1000 task
 * messages its main control (and the conference media control) handled, one of the last 1000 its
 * codec task handled, and one of the last 1200 client requests its main control received; and
 * the dot-trace counters.
 */
#ifndef VYRA_VIDEO_MSG_RECORD_H
#define VYRA_VIDEO_MSG_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_video_msg.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

#define JBXV_MSG_RECORD_NUM 1000u
#define JBXV_NORTH_MSG_RECORD_NUM 1200u
/* The marker of every record, written or not. */
#define JBXV_MSG_RECORD_MARKER (-1)

/* The first 16 bytes of a task message as the record keeps them (Param1 as its low 32 bits: a
   buffer address is not kept whole). */
typedef struct JbxvMsgRecordMsg {
    uint32_t ulSenderTaskIndex;
    uint16_t usMsgID;
    uint16_t usSubMsgID;
    uint32_t ulParam1;
    uint32_t ulParam2;
} JbxvMsgRecordMsg;
VIDEO_MASTER_STATIC_ASSERT(sizeof(JbxvMsgRecordMsg) == 16, "recorded message");

typedef struct JbxvMsgRecord {
    int32_t marker;
    JbxvSysTime time;
    uint32_t receiver; /* task index of the task that handled the message */
    JbxvMsgRecordMsg message;
} JbxvMsgRecord;
VIDEO_MASTER_STATIC_ASSERT(offsetof(JbxvMsgRecord, time) == 4, "record time");
VIDEO_MASTER_STATIC_ASSERT(offsetof(JbxvMsgRecord, receiver) == 16, "record receiver");
VIDEO_MASTER_STATIC_ASSERT(offsetof(JbxvMsgRecord, message) == 20, "record message");

typedef struct JbxvNorthMsgRecordEntry {
    JbxvSysTime time;
    VyraVideoNorthMsgHeader header;
} JbxvNorthMsgRecordEntry;

/* The task message ring: storage of JBXV_MSG_RECORD_NUM records (null until
   JBXV_InitialMsgRecord), the index of the next record, 1 once the ring has wrapped. */
VYRA_VIDEO_MASTER_API extern JbxvMsgRecord *g_pVidMsgRecord;
VYRA_VIDEO_MASTER_API extern uint32_t g_udwVidMsgRecordCount;
VYRA_VIDEO_MASTER_API extern uint32_t g_bVidMsgRecordFull;

/* Creates the task message ring (once; later calls empty it): every marker -1, times zero. */
VYRA_VIDEO_MASTER_API void JBXV_InitialMsgRecord(void);
/* Records one task message handled by the task of index receiver; the decoder format reports
   and encoder parameter updates are never recorded. */
VYRA_VIDEO_MASTER_API void JBXV_RecordMsg(const JBXV_S_MESSAGE *message, uint32_t receiver);

/* The codec task's message ring, of the same records: storage of JBXV_MSG_RECORD_NUM records,
   the index of the next record, 1 once the ring has wrapped. */
VYRA_VIDEO_MASTER_API extern JbxvMsgRecord *g_pJbxvCodecMsgRecord;
VYRA_VIDEO_MASTER_API extern uint32_t g_udwJbxvCodecMsgRecordCount;
VYRA_VIDEO_MASTER_API extern uint32_t g_bJbxvCodecMsgRecordFull;
/* Creates the codec ring (once; later calls empty it); its storage, null when none. */
VYRA_VIDEO_MASTER_API JbxvMsgRecord *JBXV_CODEC_InitialMsgRecord(void);
/* Records one message the codec task handled; the FEC encoder parameter changes never. */
VYRA_VIDEO_MASTER_API void JBXV_CODEC_RecordMsg(const JBXV_S_MESSAGE *msg, uint32_t receiver);

/* Dot-trace counters: how often each numbered point of the codec paths (0..599) and of the main
   control (0..199) ran. Larger numbers count nowhere. */
#define JBXV_CODEC_DOT_NUM 600u
#define JBXV_MC_DOT_NUM 200u
VYRA_VIDEO_MASTER_API extern uint32_t g_ulJbxvtest[JBXV_CODEC_DOT_NUM];
VYRA_VIDEO_MASTER_API extern uint32_t g_ulJbxvMcTest[JBXV_MC_DOT_NUM];
VYRA_VIDEO_MASTER_API void JBXV_TestDotAdd(uint32_t index);
VYRA_VIDEO_MASTER_API void JBXV_McTestDotAdd(uint32_t index);

/* Empties the north ring; 0. */
VYRA_VIDEO_MASTER_API int JbxvInitNorthMsgRecord(void);
/* Records a client request's header unless its id is one of the first excludedCount ids of
   excluded: 0, or -1 for a null header. */
VYRA_VIDEO_MASTER_API int JbxvNorthMsgRecord(const VyraVideoNorthMsgHeader *msg, const uint32_t *excluded,
                                             uint32_t excludedCount);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_MSG_RECORD_H */
