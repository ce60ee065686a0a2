/*
 * Task messages of the video service: the message every task of the service receives, the
 * task indices that address it, the send request, the sends on one CPU (inside the bus
 * header) and to another CPU (simple, with a buffer, as big data in named shared memory,
 * triple camera), the parse of a received bus message back into a task message, and the
 * in-process message queues the buffer queues are built on.
 *
 * Addresses travel in Param1, so Param1 is pointer-wide: 24 bytes on this platform. Every
 * data form (a cross-CPU message, a data block) keeps the 16-byte wire layout with a 32-bit
 * Param1 that carries plain values only; a buffer crosses as a copy behind a 16-byte header
 * marked VYRA_VIDEO_SLAVE_DATA_MARKER.
 */
#ifndef VYRA_VIDEO_TASK_MSG_H
#define VYRA_VIDEO_TASK_MSG_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_os_msg.h"
#include "vyra_os_shmem.h"

#ifdef __cplusplus
extern "C" {
#define VIDEO_MASTER_STATIC_ASSERT static_assert
#else
#define VIDEO_MASTER_STATIC_ASSERT _Static_assert
#endif

/* The task message. */
typedef struct JBXV_S_MESSAGE {
    uint32_t ulSenderTaskIndex;
    uint16_t usMsgID;
    uint16_t usSubMsgID;
    uintptr_t ulParam1; /* a plain value, or the address of a buffer */
    uint32_t ulParam2;  /* a plain value, or the length of the buffer in Param1 */
} JBXV_S_MESSAGE;
VIDEO_MASTER_STATIC_ASSERT(offsetof(JBXV_S_MESSAGE, usMsgID) == 4, "usMsgID offset");
VIDEO_MASTER_STATIC_ASSERT(offsetof(JBXV_S_MESSAGE, usSubMsgID) == 6, "usSubMsgID offset");
VIDEO_MASTER_STATIC_ASSERT(offsetof(JBXV_S_MESSAGE, ulParam1) == 8, "ulParam1 offset");
VIDEO_MASTER_STATIC_ASSERT(offsetof(JBXV_S_MESSAGE, ulParam2) == 16, "ulParam2 offset");
VIDEO_MASTER_STATIC_ASSERT(sizeof(JBXV_S_MESSAGE) == 24, "JBXV_S_MESSAGE size");

/* The 16-byte layout of a task message inside a data block (plain values only). */
typedef struct VyraVideoWireMsg {
    uint32_t ulSenderTaskIndex;
    uint16_t usMsgID;
    uint16_t usSubMsgID;
    uint32_t ulParam1;
    uint32_t ulParam2;
} VyraVideoWireMsg;
VIDEO_MASTER_STATIC_ASSERT(sizeof(VyraVideoWireMsg) == 16, "VyraVideoWireMsg size");
#define VYRA_VIDEO_WIRE_MSG_LEN 16u

/* The send request of JBXV_SendMsg. */
typedef struct TagJbxvSmsg {
    uint32_t ulWithData; /* 1: Param1 is a buffer of ulBuffType, Param2 its length */
    uint32_t ulBuffType;
    uint16_t usMsgID;
    uint16_t usSubMsgID;
    uintptr_t ulParam1;
    uint32_t ulParam2;
} TagJbxvSmsg;
VIDEO_MASTER_STATIC_ASSERT(offsetof(TagJbxvSmsg, ulBuffType) == 4, "ulBuffType offset");
VIDEO_MASTER_STATIC_ASSERT(offsetof(TagJbxvSmsg, usMsgID) == 8, "usMsgID offset");
VIDEO_MASTER_STATIC_ASSERT(offsetof(TagJbxvSmsg, usSubMsgID) == 10, "usSubMsgID offset");
VIDEO_MASTER_STATIC_ASSERT(offsetof(TagJbxvSmsg, ulParam1) == 16, "ulParam1 offset");
VIDEO_MASTER_STATIC_ASSERT(offsetof(TagJbxvSmsg, ulParam2) == 24, "ulParam2 offset");
VIDEO_MASTER_STATIC_ASSERT(sizeof(TagJbxvSmsg) == 32, "TagJbxvSmsg size");

/* Task indices. */
typedef enum JbxvTaskIdx {
    TASKIDX_VCTL = 1,
    TASKIDX_VIO = 3,
    TASKIDX_RTP = 4,
    TASKIDX_VSPC = 5,
    TASKIDX_VCODEC = 6,
    TASKIDX_VENCIMG = 7,
    TASKIDX_VDECSTM = 8,
    TASKIDX_VMOUSE = 9,
    TASKIDX_VSPR = 10,
    TASKIDX_VSPS = 11,
    TASKIDX_VLCM = 12,
    TASKIDX_VRMS = 13,
    TASKIDX_SNMP = 14,
    TASKIDX_VIMG = 15,
    TASKIDX_VCAP = 16,
    TASKIDX_SWHV = 17,
    TASKIDX_VDM = 20,
    TASKIDX_VLKSYNC = 142,
    TASKIDX_VLKS = 143,
    TASKIDX_VLKSCFG = 144,
    TASKIDX_VLKSOSDCFG = 145,
    TASKIDX_VLKSGRAPH = 146,
    TASKIDX_COMMON = 1001,
    TASKIDX_BUTT = 1002
} JbxvTaskIdx;

#define VYRA_VIDEO_PROC_NAME "VIDEO"
#define VYRA_VIDEO_TASK_NAME_LEN 16u
#define VYRA_VIDEO_TASK_ADDR_NUM 23u

/* One entry of the task address table. */
typedef struct VyraVideoTaskAddr {
    uint32_t index;
    char process[VYRA_VIDEO_TASK_NAME_LEN];
    char task[VYRA_VIDEO_TASK_NAME_LEN];
} VyraVideoTaskAddr;
VIDEO_MASTER_STATIC_ASSERT(sizeof(VyraVideoTaskAddr) == 36, "VyraVideoTaskAddr size");

/* Same-CPU form inside the bus header: paramNum (+88) holds the inline flag, params[0] (+92)
 * the inline length, params[1..6] (+96) the message, params[15] (+152) the buffer type. */
#define VYRA_VIDEO_INLINE_FLAG 16u
#define VYRA_VIDEO_INLINE_MSG_WORD 1u
#define VYRA_VIDEO_INLINE_BUFTYPE_WORD 15u

#define VYRA_VIDEO_SLAVE_DATA_MARKER 0xC0FFEEu
#define VYRA_VIDEO_MSG_BIG_DATA 0xE001u
#define VYRA_VIDEO_MSG_BIG_DATA_LOCAL 0xA008u
#define VYRA_VIDEO_BIG_DATA_MAX 0x2800000u
#define VYRA_VIDEO_WORK_BUF_LEN 4000000u
#define VYRA_VIDEO_SHM_NAME "videoserver"
#define VYRA_VIDEO_PROXY_PROC "QvVideoProxyMsg"
#define VYRA_VIDEO_PROXY_TASK "VideoProxyTask"
#define VYRA_VIDEO_BIG_DATA_KIND 7u

/* In-process message queues. */
#define VYRA_VIDEO_QUEUE_NUM 400u
#define VYRA_VIDEO_QUEUE_RECORD 16u
#define VYRA_VIDEO_QUEUE_NAME_LEN 33u
#define VYRA_VIDEO_Q_CREATE_EXTRA 1024u
typedef enum VyraVideoQueueMsgBlockMode {
    VYRA_VIDEO_QUEUE_WAIT = 0,
    VYRA_VIDEO_QUEUE_NO_WAIT = 1
} VyraVideoQueueMsgBlockMode;

/* Record of JBXV_SendMessage. */
typedef struct VyraVideoSendInfo {
    uint32_t senderIdx;
    uint32_t receiverIdx;
    uint32_t msgIdAndSub; /* id in the low half, sub id in the high half */
    uintptr_t param1;
    uint32_t param2;
    uint32_t buffType;
} VyraVideoSendInfo;

/* First field of JBXV_q_create's record: the queue name. */
typedef struct VyraVideoQCreateInfo {
    char name[VYRA_VIDEO_QUEUE_NAME_LEN];
} VyraVideoQCreateInfo;

/* Record of VyraVideoRegOneMsgTaskInner. */
typedef struct VyraVideoMsgTaskReg {
    void *arg;
    char name[VYRA_VIDEO_TASK_NAME_LEN];
    OsMsgHandler handler;
    int32_t priority;
    uint32_t stackSize;
    void *(*entry)(void *arg);
} VyraVideoMsgTaskReg;

/* ---- Sends ------------------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int JBXV_SendMsg(uint32_t senderCpu, uint32_t senderIdx, uint32_t receiverCpu,
                                       uint32_t receiverIdx, TagJbxvSmsg request);
VYRA_VIDEO_MASTER_API int JBXV_SendMsgInSameCpu(uint32_t senderIdx, uint32_t receiverIdx, const TagJbxvSmsg *request);
VYRA_VIDEO_MASTER_API int JBXV_SendMessage(const VyraVideoSendInfo *info);
VYRA_VIDEO_MASTER_API int VyraVideoSendAsynMsg(const JBXV_S_MESSAGE *msg, uint32_t receiverIdx, uint32_t buffType);
VYRA_VIDEO_MASTER_API int VyraVideoSendMsgDiffCpu(uint32_t senderIdx, uint32_t receiverCpu, uint32_t receiverIdx,
                                                  uint32_t flag, const TagJbxvSmsg *request);
VYRA_VIDEO_MASTER_API int VyraVideoCpuSendMsgWithData(uint32_t senderIdx, uint32_t receiverCpu, uint32_t receiverIdx,
                                                      uint32_t flag, uint32_t buffType, const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API int VyraVideoTransferMsgData(uint32_t roomSize, uint8_t *dest, uint32_t *outLen,
                                                   const JBXV_S_MESSAGE *msg, uint32_t buffType);
VYRA_VIDEO_MASTER_API int JBXV_SendMsgTripleCamera(uint32_t senderCpu, uint32_t senderIdx, uint32_t receiverCpu,
                                                   uint32_t receiverIdx, const TagJbxvSmsg *request);
VYRA_VIDEO_MASTER_API int VyraVideoSendMsgTripleCameraDiffCpu(uint32_t senderIdx, uint32_t receiverCpu,
                                                              uint32_t receiverIdx, uint32_t flag,
                                                              const TagJbxvSmsg *request);

/* ---- Receive ----------------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int ParseSimpleMsg(const TagMsgBlock *osMsg, JBXV_S_MESSAGE *vMsg);
VYRA_VIDEO_MASTER_API int VyraVideoParseSimpleMsg(const TagMsgBlock *osMsg, JBXV_S_MESSAGE *vMsg);
VYRA_VIDEO_MASTER_API int ParseTripleCameraMsg(const TagMsgBlock *osMsg, JBXV_S_MESSAGE *vMsg);
VYRA_VIDEO_MASTER_API int JBXV_HasTwoShortParam(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API const char *VyraVideoGetTaskNameByIdx(uint32_t index);
VYRA_VIDEO_MASTER_API void VyraVideoMsgTrace(int curLevel, int msgLevel, const char *taskName,
                                             const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API int VyraVideoFreeOsShmInfo(const TagMsgBlock *msg);
VYRA_VIDEO_MASTER_API int VyraVideoRegOneMsgTaskInner(const VyraVideoMsgTaskReg *reg);

/* ---- In-process queues ------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int VyraVideoQueueMsgCreate(const char *name, uint32_t ringSize, uint32_t *index);
VYRA_VIDEO_MASTER_API int VyraVideoQueueMsgDelete(uint32_t index);
VYRA_VIDEO_MASTER_API int VyraVideoQueueMsgSend(const JBXV_S_MESSAGE *msg, uint32_t index);
VYRA_VIDEO_MASTER_API int VyraVideoQueueMsgRecv(uint32_t index, VyraVideoQueueMsgBlockMode mode,
                                                JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API int JBXV_q_create(const VyraVideoQCreateInfo *info, uint32_t *index, uint32_t ignored,
                                        uint32_t length);
VYRA_VIDEO_MASTER_API int JBXV_q_Delete(uint32_t index);
VYRA_VIDEO_MASTER_API int JBXV_q_send(uint32_t index, const JBXV_S_MESSAGE *msg, uint32_t size, uint32_t ignored);
VYRA_VIDEO_MASTER_API uint32_t JBXV_q_receive(uint32_t index, uint32_t ignored, JBXV_S_MESSAGE *msg, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
