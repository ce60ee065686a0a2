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

typedef struct JbxvMsgRecord {
    int32_t marker;
    JbxvSysTime time;
    uint32_t receiver; /* task index of the task that handled the message */
    JBXV_S_MESSAGE message; /* the whole message, Param1 at its full width */
} JbxvMsgRecord;
VIDEO_MASTER_STATIC_ASSERT(offsetof(JbxvMsgRecord, time) == 4, "record time");
VIDEO_MASTER_STATIC_ASSERT(offsetof(JbxvMsgRecord, receiver) == 16, "record receiver");
VIDEO_MASTER_STATIC_ASSERT(offsetof(JbxvMsgRecord, message) == 24, "record message");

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
/* Debug commands "show 6" and "show 11" (the codec and main-control counters, five per line) and
   the codec message listing "codecmsg n" (n <= 1000; a bad argument is refused without a reply). */
VYRA_VIDEO_MASTER_API int JBXV_DbgShowCodecTestInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JBXV_DbgShowMcTestInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JBXV_DbgPrintCodecMsg(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

/* The names the printers give: a task index ("Unknow" for 1002, "Unknown" for another index not
   named), an internal message id ("NULL" when unknown). Static texts. */
VYRA_VIDEO_MASTER_API const char *JBXV_GetTaskNameByTaskIndex(uint32_t index);
VYRA_VIDEO_MASTER_API const char *JBXV_GetMsgNameByMsgId(uint32_t id);
/* Copies the 64-byte name of a client request id into name (64 bytes): 0, also for an unknown id
   (name then unchanged); 1 for a null name. */
#define JBXV_NORTH_MSG_NAME_LEN 64u
VYRA_VIDEO_MASTER_API uint32_t VyraVideoNorthMsgToString(uint32_t id, char *name);
/* How many task records a print of requested records would show, the ring's next index being
   writeIndex; *start takes 999 when the ring has wrapped with the index 0. 0 for a null start. */
VYRA_VIDEO_MASTER_API uint32_t JbxvDbgVidGetMsgPrintNum(uint32_t requested, uint32_t writeIndex, uint32_t *start);
/* Debug commands "lastmsg n" (task messages, n <= 1000) and "northmsg n" (client requests,
   n <= 1200); a bad argument is refused (1) without a reply. */
VYRA_VIDEO_MASTER_API int JbxvDbgVidGetLastmsg(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvDbgPrintNorthMsg(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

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
