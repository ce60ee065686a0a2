/*
 * The media-process client (libvyra_mediaprocess_client): how the RTP channel plug-in drives
 * the media-process service. Each control call is one bus request to the task "MediaProcTask"
 * of the process "MediaProcess" (vyra_mediaprocess_protocol.h); the engine's notifications
 * come back on the client task "MediaProCliTsk" and go to one callback; the packet calls
 * (activate, write, read, allocate, free) go straight into the engine library, which runs in
 * the same process.
 *
 * Results: 0 on success; 1 for a failure of the client itself (a null argument, an allocation,
 * the send, a missing or wrongly sized reply); otherwise the engine's result word, which may
 * be -1. A synchronous request waits at most 3000 ms for its reply.
 *
 * The library also exports the media-process toolkit (vyra_mediaprocess_toolkit.h).
 */
#ifndef VYRA_MEDIAPROCESS_CLIENT_H
#define VYRA_MEDIAPROCESS_CLIENT_H

#include <stdint.h>

#include "libvyra_mediaprocess_client_export.h"
#include "vyra_mediaprocess_protocol.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The shared-memory queue buffer of the queue service. */
typedef struct QueueBuffer QueueBuffer;

#define MEDIAPROCESS_CLIENT_TASK_NAME "MediaProCliTsk"

/* A notification: (type, stream number, the 3028 data bytes of the notification record). It
 * runs on the client task's thread. */
typedef void (*MediaProcessNotifyCallback)(uint32_t type, uint32_t strmNo, void *data);

/* One entry of VyraMediaProcessGetStatisticInfos: the stream number in, the stream number and
 * its 104-byte statistics record out. */
typedef struct MediaProcessStatisticInfo {
    uint32_t strmNo;
    uint8_t statistics[MEDIAPROCESS_STATISTICS_LEN];
} MediaProcessStatisticInfo;
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessStatisticInfo) == 108, "MediaProcessStatisticInfo");

/* Attaches the service to the caller's queue server and starts the engine (the first request).
 * With a callback the client task is (re)registered and its thread subscribes to the engine's
 * notifications; without one there is no client task. The result is the low byte of the
 * service's answer. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessInitialize(uint32_t reserved, const char *queueServer,
                                                                  MediaProcessNotifyCallback callback);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessInitUser(uint32_t appType, uint32_t *userId);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessDeInitStrmUser(uint32_t userId);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessAddStrmToUser(uint32_t userId, uint32_t strmNo);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessBindStrmToQueue(uint32_t strmNo, uint32_t queueId,
                                                                       uint8_t queueFlag);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessDelStrm(uint32_t strmNo);
/* One-way: the result is the send's. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessEnableStrm(uint32_t strmNo);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessDisableStrm(uint32_t strmNo);
/* queueIds: the four non-socket queues (RTP receive, RTCP receive, RTP send, RTCP send). */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessEnableSocketBypass(uint32_t strmNo, uint8_t enable,
                                                                          const uint32_t queueIds[4]);
/* The record as the engine left it (bound ports, changed fields) is copied back over the
 * caller's whenever a reply of the right size came, whatever its result. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessConfigParameter(uint32_t strmNo,
                                                                       MediaProcessChannelParam *param);
/* One-way. Once the request exists, the caller's record is overwritten with zeros on every
 * path, sent or not. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessConfigEncrypt(uint32_t strmNo, MediaProcessEncryptParam *param);
/* statistics: 104 bytes. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessGetStatistics(uint32_t strmNo, void *statistics);
/* n below 43 entries; the reply's entries overwrite the array; the result is the reply's
 * any-failed flag. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessGetStatisticInfos(uint32_t n,
                                                                         MediaProcessStatisticInfo *entries);
/* chr: 144 bytes. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessGetChrStatic(uint32_t strmNo, void *chr);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessSendFlowIndication(uint32_t strmNo, uint32_t rate);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessSendFlowRequest(uint32_t strmNo, uint32_t rate);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessFirRequest(uint32_t strmNo);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessPliFeedBack(uint32_t strmNo);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessSendMultiFlowRequest(uint32_t strmNo,
                                                                            const MediaProcessMultiFlowInfo *info);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessAttachAppCtrlQueue(uint32_t strmNo, uint32_t queueId);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessConfigKeepAlive(uint32_t strmNo,
                                                                       const MediaProcessKeepAliveParam *param);
/* The first word of the reply: 0 freed, 1 refused. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessBuffFreeQueue(uint32_t queueId);
/* *memQueId: the RTP pool's id; 1 when it is 0. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessBuffCreateQueue(uint32_t reserved, uint32_t *memQueId,
                                                                       uint32_t count);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessSetUserParam(uint32_t userId,
                                                                    const MediaProcessUserParam *param);
/* One-way. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessSetExternalJitter(uint32_t strmNo,
                                                                         const MediaProcessExternalJitter *jitter);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessSetLogThreshold(uint32_t lineId,
                                                                       const MediaProcessLogThreshold *threshold);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcesssMsgDispatch(const void *data, uint32_t len);
/* out: the address as the service bound it. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessRequestLocalAddress(const MediaProcessAddr *in,
                                                                           MediaProcessAddr *out);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessFreeLocalAddress(const MediaProcessAddr *addr);

/* ---- Direct calls into the engine ---- */
/* As OsShmAdvancedActivateQueue. */
VYRA_MEDIAPROCESS_CLIENT_API int VyraMediaProcessActivateQueue(uint32_t queueId, uint8_t on);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessWriteRtpBuffer(uint32_t strmNo, QueueBuffer **bufs,
                                                                      uint32_t count);
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessReadRtpBuffer(uint32_t strmNo, QueueBuffer **bufs,
                                                                     uint32_t capacity);
/* As MediaProcessSetRecvReadableNotice: the notice that a stream has a packet to read now. */
VYRA_MEDIAPROCESS_CLIENT_API void VyraMediaProcessSetRecvReadableNotice(void (*notice)(uint32_t strmNo));
VYRA_MEDIAPROCESS_CLIENT_API QueueBuffer *VyraMediaProcessAllocateRtpBuffer(void);
/* 1 for a null buffer, else 0. */
VYRA_MEDIAPROCESS_CLIENT_API uint32_t VyraMediaProcessFreeRtpBuffer(QueueBuffer *buf);

#ifdef __cplusplus
}
#endif

#endif
