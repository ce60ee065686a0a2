/*
 * Stream capture points: numbered places of the send and receive paths whose producer copies
 * each buffer to the capture task VCAP while the point's switch is on. VCAP counts the copy and
 * frees it (nothing on this platform sends captured packets on to a capture PC).
 */
#ifndef VYRA_VIDEO_STM_CAPTURE_H
#define VYRA_VIDEO_STM_CAPTURE_H

#include <netinet/in.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_os_msg.h"
#include "vyra_video_service.h"
#include "vyra_video_task_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The switches the debug shell can address: 0, 1 and 5 to 12. */
#define JBXV_STM_CAP_POINT_NUM 13u
/* The points of the conference media control's local and remote stream paths. */
#define JBXV_STM_CAP_DEAL_RM_STM 0u
#define JBXV_STM_CAP_DEAL_LC_STM 5u
/* The capture copy handed to VCAP: PC port, stream length, the address of the bytes (which
 * follow directly), the bytes. */
#define JBXV_STM_CAP_MSG_SENDOUT_PACKET 0x2007u

/* Copies length bytes of stream to VCAP under the given PC port: 0 when the copy was queued
 * (VCAP then owns it), 1 otherwise (nothing taken). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_CpyStm2StmCaptureTask(uint32_t senderTask, uint16_t pcPort, const uint8_t *stream,
                                                          uint32_t length);
/* VCAP's work on one task message. */
VYRA_VIDEO_MASTER_API void JBXV_VCAP_MsgHandle(const JBXV_S_MESSAGE *msg);
/* VCAP's task entry and bus handler. */
VYRA_VIDEO_MASTER_API int JBXV_VCAPTask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXV_VCAPHandler(TagMsgBlock *msg);

/* Sets the switch of a point: 0, or 1 (nothing changed) for an index other than 0, 1, 5..12.
 * Switching a point on also sets the master switch. */
VYRA_VIDEO_MASTER_API uint32_t DbgVidstmoutPort(uint32_t index, uint32_t on);
/* Sets only the switch of a point (the master switch untouched); an unknown index changes nothing.
 * For the producers' own switch commands, which share this one table. */
void JbxvStmCapSetSwitch(uint32_t index, uint32_t on);
/* A point's switch (0 off; 0 for an unknown index) and the master switch. */
VYRA_VIDEO_MASTER_API uint32_t JbxvStmCapIsOn(uint32_t index);
VYRA_VIDEO_MASTER_API uint32_t JbxvStmCapMasterSwitch(void);
/* Counts one capture attempt of a point by its result (0 copied, else failed), and reads the
 * counts. The producers own the counters; nothing resets them. */
VYRA_VIDEO_MASTER_API void JbxvStmCapCount(uint32_t index, uint32_t result);
VYRA_VIDEO_MASTER_API uint32_t JbxvStmCapOkNum(uint32_t index);
VYRA_VIDEO_MASTER_API uint32_t JbxvStmCapFailedNum(uint32_t index);

/* The master switch shown by stmout (set by ON and by switching any point on, cleared by OFF); no
   producer depends on it. Written and read as an atomic word. */
VYRA_VIDEO_MASTER_API extern uint32_t m_bJbxvEnableSendData;
/* Where captured packets would go on a platform that sends them on; nothing here reads them. */
VYRA_VIDEO_MASTER_API extern int32_t m_lJbxvSendSocket;
VYRA_VIDEO_MASTER_API extern uint32_t m_ulJbxvDstIP;
VYRA_VIDEO_MASTER_API extern uint16_t m_uwJbxvDstPort;
VYRA_VIDEO_MASTER_API extern struct sockaddr_in g_jbxvAddr;
/* The network side of the capture: nothing to do on this platform. */
VYRA_VIDEO_MASTER_API void JBXV_SetSocket(void);
VYRA_VIDEO_MASTER_API void JBXV_SetSocket_Ex(void);
VYRA_VIDEO_MASTER_API void JBXV_DealPacketCapture(void);
/* Appends the stmout usage and the points' status behind offset characters already in the reply
   buffer and sends it all: 0, or 1 when it does not fit. */
VYRA_VIDEO_MASTER_API uint32_t JbxvDbgVidStmoutErrorTrace(uint32_t replyA, uint32_t replyB, uint32_t offset);
/* Debug command "stmout" ([n] ON|OFF, SETIP address, or nothing for the status). */
VYRA_VIDEO_MASTER_API int JbxvDbgVidstmout(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_STM_CAPTURE_H */
