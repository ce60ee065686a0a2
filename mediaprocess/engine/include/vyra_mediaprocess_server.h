/*
 * The media-process engine (libvyra_mediaprocess_server): the RTP/RTCP engine of the
 * media-process service. This header holds what the engine exports so far: the start of its
 * configuration items and the queue id of its RTP buffer pool.
 */
#ifndef VYRA_MEDIAPROCESS_SERVER_H
#define VYRA_MEDIAPROCESS_SERVER_H

#include <stdint.h>

#include "libvyra_mediaprocess_server_export.h"
#include "vyra_mediaprocess_protocol.h"

/* The shared-memory queue buffer of the queue service. */
typedef struct QueueBuffer QueueBuffer;

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the configuration client of the module "MediaProcess" (instance 0, the given
 * argument) and loads the engine's items into its map, each with its default when the
 * configuration service has none. 0, or 1 when the client cannot start. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessConfigInit(const char *argument);

/* Queue id of the primary RTP pool; 0 while none exists. */
extern VYRA_MEDIAPROCESS_SERVER_API uint32_t g_RtpPoolId;

/* Hands a finished RTP packet to its stream: 0 when the stream took it (it owns the buffer
 * from then on), 1 for an invalid or released stream or one without RTP instance, or when the
 * instance refuses it (the caller keeps the buffer). */
VYRA_MEDIAPROCESS_SERVER_API uint32_t StreamSendBuffer(uint32_t strmNo, QueueBuffer *buf);

/* ---- Service frame ---- */

/* The engine's events: (notification type, stream number, data). */
typedef void (*MediaProcessEventCallback)(uint32_t type, uint32_t strmNo, void *data);
/* The USB HID link's switch status. */
typedef void (*MediaProcessHidStatusCallback)(uint8_t status);
struct TagMsgBlock;

/* Starts the stream side with the two callbacks (the third argument is reserved, 0); 0, or 1
 * "Stream task run failed!". */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessInitialize(MediaProcessEventCallback callback,
                                                             MediaProcessHidStatusCallback hidCallback,
                                                             uint32_t reserved);
/* 0 with *userId (a type in use returns its user), or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessInitUser(uint32_t appId, uint32_t *userId);
/* 0, or 1 for a user that is not in use. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessDeInitStrmUser(uint32_t userId);
/* Adds the stream to the user (a stream added already: 0); 0, or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessAddStrmToUser(uint32_t userId, uint32_t strmNo);
/* Binds the stream to its codec queue (attached as "MPServer" and counted per binding); 0, or
 * 1 for a stream without user. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessBindStrmToQueue(uint32_t strmNo, uint32_t queueId,
                                                                  uint8_t queueFlag);
/* Releases the stream with its instance, RTCP item and queue binding; always 0. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessDelStrm(uint32_t strmNo);
/* Applies the channel record to the stream: parameters, RTP instance, RTCP channel, local
 * RTP and RTCP ports bound as a pair as far apart as the record asks, remote addresses, SSRC.
 * The record comes back as applied (ports bound, jitterbufferMs 2000 for a video or aux send
 * stream, modifyMode 1). 0, or 1 (no pair could be bound in ten rounds among others). */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessConfigParameter(uint32_t strmNo, MediaProcessChannelParam *param);
/* Protects the stream's direction as the record says (type 2, 4 or 7; 0 switches protection off,
 * another type leaves packets as they are); the record is wiped on every path. -1 without
 * record or user, else 0 or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessConfigEncrypt(uint32_t strmNo, MediaProcessEncryptParam *param);
/* H.460 keep-alive of the stream's session (the engine's keep-alive mode becomes 2): a 12-byte
 * RTP packet of the session's first send stream, behind the multiplex id when it is not 0, to the
 * remote RTP address (its port replaced by the record's when not 0) every interval seconds; an
 * interval of 0 stops it. -1 without user, else 0 or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessConfigKeepAlive(uint32_t strmNo, const MediaProcessKeepAliveParam *param);
/* The record's entries ({SSRC, rate kbit/s} in 72-byte entries behind the count, at most 42;
 * the RTCP packet carries 32) as one compound TMMBR on the stream's RTCP channel. -1 without
 * user, else the RTCP result or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessSendMultiFlowRequest(uint32_t strmNo,
                                                                      const MediaProcessMultiFlowInfo *info);
/* The non-socket mode of an aux stream's session: its RTP and RTCP packets are read from and
 * written to the four queues (RTP receive, RTCP receive, RTP send, RTCP send) instead of sockets
 * (enable 1), or the sockets again (0). -1 without user, else 0 or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessEnableSocketBypass(uint32_t strmNo, uint8_t enable,
                                                                    const uint32_t queueIds[4]);
/* RTCP feedback on the stream's RTCP channel: TMMBN, TMMBR with the rate in kbit/s, PLI; 0, or 1
 * for an unknown stream or one without RTCP channel. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessSendFlowIndication(uint32_t strmNo, uint32_t rate);
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessSendFlowRequest(uint32_t strmNo, uint32_t rate);
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessPliFeedBack(uint32_t strmNo);
/* A FIR, skipped (0) while the receive buffer holds an I-frame; 0, or the failure. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessFirRequest(uint32_t strmNo);
/* Attaches the application-control queue of the stream's direction; 0, or 1 without user. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessSendAppCtrlData(uint32_t strmNo, uint32_t queueId);
/* The user parameters (adaptForTp engine-wide when the kind is 0); 0, or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessConfigUserParam(uint32_t userId, const MediaProcessUserParam *param);
/* The statistics log thresholds of line 0..5; 0, or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessSetLogPrintThreshold(uint32_t lineId,
                                                                       const MediaProcessLogThreshold *threshold);
/* Receive-side jitter a client measured: the video jitter and its clock rate go to the stream's
 * video receive channel; -1 for a null record, else 0. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessConfigExternalJitterParam(uint32_t strmNo,
                                                                           const MediaProcessExternalJitter *jitter);
/* The stream's 104-byte statistics record and 144-byte CHR record; -1 without user, else 0. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessGetStatistics(uint32_t strmNo, void *statistics);
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessGetChrStatics(uint32_t strmNo, void *chr);
/* Starts the stream's packets: RTCP attached, transports switched on, the per-media set-up
 * applied; 0 (an enabled stream too), or non-zero. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessEnableStrm(uint32_t strmNo);
/* Stops them again; 0, or 1 for an invalid or unknown stream. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessDisableStrm(uint32_t strmNo);
/* Copies each of count buffers into the RTP pool and hands the copy to the stream (the
 * caller keeps its own); 0, or 1 for more than 64. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessWriteRtpBuffer(uint32_t strmNo, QueueBuffer **bufs,
                                                                 uint32_t count);
/* Copies up to capacity (at most 128) received packets of the stream into the caller's buffers
 * (the caller keeps them); the number copied, 0 for an invalid or unknown stream. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessReadRtpBuffer(uint32_t strmNo, QueueBuffer **bufs,
                                                                uint32_t capacity);
/* The notice that a stream's receive cache has made a packet readable (its stream number): told
 * once until a read of that stream finds nothing, on the receive thread with the stream's RTP
 * instance locked, so it only wakes the reader. Null turns it off. */
typedef void (*MediaProcessRecvReadableFunc)(uint32_t strmNo);
VYRA_MEDIAPROCESS_SERVER_API void MediaProcessSetRecvReadableNotice(MediaProcessRecvReadableFunc notice);
/* Reserves the record's RTP address (IP, port, port range, device) with a transport of the
 * engine's own; *out is the record with the port really bound. An address a transport holds
 * already is reported as it stands and not counted. 0, or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessRequsetLocalAddr(const MediaProcessAddr *in, MediaProcessAddr *out);
/* Releases an address reserved by MediaProcessRequsetLocalAddr; 0, or 1 (an address no request
 * reserved is left to its owner). */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessFreeLocalAddr(const MediaProcessAddr *addr);
/* A buffer of the RTP pool, or null. */
VYRA_MEDIAPROCESS_SERVER_API QueueBuffer *MediaProcessAllocateRtpBuffer(void);
/* 0, or 1 for a null buffer. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessFreeRtpBuffer(QueueBuffer *buf);
/* Blocks signals 16 and 18 in the calling thread and starts the timer manager (10 ms tick,
 * priority 95); 0, or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaSrvInitTimer(void);
/* The handler of "MediaProcTask": runs every handler of the message's id; 1 when one fails. */
VYRA_MEDIAPROCESS_SERVER_API int MediaProcessMsgHandler(struct TagMsgBlock *msg);
/* Thread entries: register "MediaProcTask" (after a second when the bus spans processes) or,
 * after two seconds, "MediaProRtpTak", and run the task's loop. */
VYRA_MEDIAPROCESS_SERVER_API void *MediaProcessMsgTask(void *arg);
VYRA_MEDIAPROCESS_SERVER_API void *MediaProcessStreamTask(void *arg);
/* The engine's event callback: posts the notification to "MediaProcTask", which broadcasts it
 * as event 0x1000011. */
VYRA_MEDIAPROCESS_SERVER_API void ServerCallback(uint32_t type, uint32_t strmNo, void *data);
/* Sends the HID switch status to "MediaProcTask" (0x7F001D). */
VYRA_MEDIAPROCESS_SERVER_API void MediaProcessStatusCallback(uint8_t status);
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessMcInit(void);
/* Releases every stream user and the RTP pools and leaves the queue server; 0. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessMcExit(void);
/* Opens the O&M log client and the service log "MediaProServer.log"; 0, or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessOmLogInit(const char *procName);
/* Stops the O&M log client; 0. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessOmLogExit(void);
/* Starts the key-management client; 0, or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessOmKeymInit(const char *procName);
/* Starts the debug-shell client and registers the engine's "Process" command group; 0, or 1. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessOmSshInit(const char *procName);

#ifdef __cplusplus
}
#endif

#endif
