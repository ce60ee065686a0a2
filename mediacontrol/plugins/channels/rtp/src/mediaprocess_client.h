// The media-process client's requests as the RTP channel uses them. The client library does
// not offer them yet: until it does, this file sends them over the bus to "MediaProcTask" as
// the protocol header lays them out, and receives the media process's notifications on the
// client task "MediaProCliTsk". Replacing this file (and its .cpp) by the client library's
// calls changes nothing else in the plug-in.
#ifndef RTP_MEDIAPROCESS_CLIENT_H
#define RTP_MEDIAPROCESS_CLIENT_H

#include <cstdint>

#include "rtp_stream_records.h"
#include "vyra_mediaprocess_protocol.h"

namespace rtp_mp {

// (event id, stream number, the event's data)
using EventCallback = void (*)(uint32_t eventId, uint32_t strmNo, void *data);

// Every request returns 0 on success, the media process's result, or 1 when the request could
// not be made or its answer was not of the expected size.
uint32_t Initialize(uint32_t unused, const char *queueServerName, EventCallback callback);
uint32_t InitUser(uint32_t userId, uint32_t *handle);
uint32_t DeInitStrmUser(uint32_t handle);
uint32_t AddStrmToUser(uint32_t handle, uint32_t strmNo);
uint32_t BindStrmToQueue(uint32_t strmNo, uint32_t queueId, uint8_t flag);
uint32_t DelStrm(uint32_t strmNo);
uint32_t EnableStrm(uint32_t strmNo);
uint32_t DisableStrm(uint32_t strmNo);
uint32_t EnableSocketBypass(uint32_t strmNo, uint8_t on, const uint32_t (&queues)[4]);
// The answer's record (with the bound local ports) is copied back over param.
uint32_t ConfigParameter(uint32_t strmNo, MediaProcessChannelParam *param);
// The record is overwritten with zeros once sent.
uint32_t ConfigEncrypt(uint32_t strmNo, MediaProcessEncryptParam *param);
uint32_t ConfigKeepAlive(uint32_t strmNo, const MediaProcessKeepAliveParam *param);
uint32_t GetStatistics(uint32_t strmNo, RtpMpStatistics *out);
// count below 43 elements, each naming its stream; the answer is copied back over them.
uint32_t GetStatisticInfos(uint32_t count, RtpMpStatisticInfo *infos);
uint32_t GetChrStatic(uint32_t strmNo, RtpMpChrStatistics *out);
uint32_t SendFlowIndication(uint32_t strmNo, uint32_t bitRate);
uint32_t SendFlowRequest(uint32_t strmNo, uint32_t bitRate);
uint32_t FirRequest(uint32_t strmNo);
uint32_t PliFeedBack(uint32_t strmNo);
uint32_t SendMultiFlowRequest(uint32_t strmNo, const MediaProcessMultiFlowInfo *info);
uint32_t AttachAppCtrlQueue(uint32_t strmNo, uint32_t queueId);
uint32_t BuffCreateQueue(uint32_t unused, uint32_t *queueId, uint32_t count);
uint32_t BuffFreeQueue(uint32_t queueId);
uint32_t SetUserParam(uint32_t handle, const MediaProcessUserParam *param);
uint32_t SetExternalJitter(uint32_t strmNo, const MediaProcessExternalJitter *jitter);
uint32_t SetLogThreshold(uint32_t lineId, uint32_t loss, uint32_t jitter, uint32_t delay);
uint32_t MsgDispatch(const char *data, uint32_t length);
uint32_t RequestLocalAddress(const MediaProcessAddr *in, MediaProcessAddr *out);
uint32_t FreeLocalAddress(const MediaProcessAddr *address);

// The notification handler of the client task: one MediaProcessNotifyMsg record per message
// of id MEDIAPROCESS_NOTIFY_EVENT; shorter or other messages are dropped.
int HandleNotification(const void *data, uint32_t length);

} // namespace rtp_mp

#endif
