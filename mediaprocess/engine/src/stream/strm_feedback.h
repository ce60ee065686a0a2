// RTCP feedback of the peer turned into engine events (flow requests and indications, fast
// updates, remote send loss), and application-control data in both directions: outgoing queues
// sent as RTCP APP packets, received APP packets handed to the incoming queues.
#ifndef STRM_FEEDBACK_H
#define STRM_FEEDBACK_H

#include <stdint.h>

#include "strm_model.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_os_queue.h"
#include "vyra_rtcp.h"

// The engine events the stream side raises through the session callback.
#define STRM_EVENT_FLOW_REQUEST 0u
#define STRM_EVENT_FLOW_INDICATION 1u
#define STRM_EVENT_FAST_UPDATE 2u
#define STRM_EVENT_RECV_PT_CHANGE 4u
#define STRM_EVENT_SEND_LOSS 6u

// Sends the data as an RTCP APP packet of every channel of the user's session of that media
// type with the stream number and an RTCP channel: 0, 1 none matched (or no user).
uint32_t StreamSsnSendAppCtrlData(uint32_t userId, uint32_t mediaType, uint32_t strmNo, const uint8_t *data,
                                  uint32_t len);
// Sends the record {count, entries of {SSRC, rate kbit/s, 64 bytes}} as one compound TMMBR on
// the stream's RTCP channel: the RTCP result, or 1 ("Not found user %u", a stream not the user's
// or without RTCP channel).
uint32_t StreamSsnSendMultiFlowRequest(uint32_t userId, uint32_t strmNo, const uint8_t *data, uint32_t len);
// The send pass's part: each outgoing application-control queue of the user read (up to 64
// buffers) and sent through the audio session; the buffers are freed. Under the global lock.
void StrmSendAppCtrlQueues(StrmUser *user);

// At the enable set-up of a channel with an RTCP channel: audio send streams report remote
// send loss and every audio RTCP channel hands received APP packets to the incoming queues;
// video and aux channels report FIR, TMMBR and TMMBN.
// Also when an enabled channel gets another RTCP channel.
void StrmSetFeedback(StrmChannel *channel);

// The handlers (owner: the session of the RTCP channel).
void StrmVideoRtcpTmmbr(void *owner, const RtcpRateRecord *records, uint32_t count);
void StrmVideoRtcpTmmbn(void *owner, const RtcpRateRecord *records, uint32_t count);
void StrmVideoRtcpFir(void *owner, uint32_t rtpHandle);
void StrmAudioRtcpSendLoss(void *owner, uint32_t rtpHandle, uint32_t value);
void StrmAppCtrlRecv(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t, uint32_t, uint16_t);

// The address a FIR came from as the log shows it: the second and third groups of a dotted
// address become one asterisk each ("192.*.*.20"); other forms are masked as every logged
// address is; "unknown" when there is none.
void StrmMaskFirAddress(const char *address, char *out, uint32_t size);

#endif
