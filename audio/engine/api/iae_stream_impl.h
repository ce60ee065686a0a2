/*
 * The engine API's streams inside the engine: the stream table (2 directions x 7 types x 40
 * channels, never freed; a handle is the address of one record), the open and close requests
 * that run on the engine manager, and the table of the switch, decoder, output, automixer and
 * capture functions the stream paths call (filled by those tasks when they start).
 */
#ifndef IAE_STREAM_IMPL_H
#define IAE_STREAM_IMPL_H

#include <atomic>
#include <cstdint>

#include "audm_log.h"
#include "iae_api.h"
#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"

/* Stream types and directions. */
#define IAE_STREAM_RAW 0u
#define IAE_STREAM_RTP 1u
#define IAE_STREAM_VAD 2u
#define IAE_STREAM_ANDROID 3u
#define IAE_STREAM_RTCP 4u
#define IAE_STREAM_SUBMIX 5u
#define IAE_STREAM_HDMI 6u
#define IAE_STREAM_TYPE_NUM 7u
#define IAE_STREAM_RCV 0u
#define IAE_STREAM_SND 1u
#define IAE_STREAM_DIRECT_NUM 2u
#define IAE_STREAM_CHANNEL_NUM 40u
#define IAE_STREAM_LOG_PERIOD 3000

/* Sub ids of AUD_MSG_IAE_STREAM: the stream requests. */
#define IAE_MSG_IAE_STREAM_OPEN 0u
#define IAE_MSG_IAE_STREAM_CLOSE 1u

/* Output ports of the submix stream and the submix plug. */
#define IAE_SUBMIX_OUT_PORT_L 85u
#define IAE_SUBMIX_OUT_PORT_R 86u
#define IAE_SUBMIX_PLUG_PORT 23u

/* One record of the stream table. inUse and closed are written on the engine manager (open,
 * close) and the switch (closed) and read on the callers' threads. */
struct IAEStream {
    std::atomic<uint32_t> inUse;
    std::atomic<uint32_t> closed;
    IAEStreamAttr attr;
    uint32_t streamIndex;
    uint32_t channel;
    AudPeriodLogRecord dataLogLimit;
    /* A packet was cached with its notice kept back (IAEOnDataHold). */
    std::atomic<uint32_t> noticeHeld;
};

/* The out-data callback an out stream's owner gives in its attribute. */
typedef void (*IAEStreamDataCallback)(const void *data, uint32_t length, void *userData);
/* Tells the owner of the out stream that data waits in its cache: its callback without data. */
void IAENoticeCached(const IAEStream *s);

const char *IAEStreamTypeName(uint32_t type);
const char *IAEStreamDirectName(uint32_t direct);
/* The record [direct][type][channel], null out of range. */
IAEStream *IAEStreamRecord(uint32_t direct, uint32_t type, uint32_t channel);
/* Whether p is the address of a record of the table. */
bool IAEIsStreamRecord(const void *p);
/* The first free record of the type's slot range. */
IAEStream *IAEStreamCreate(uint32_t type, uint32_t direct);
void IAEStreamInit(IAEStream *stream, const IAEStreamAttr *attr);
int32_t IAEStreamDoClose(IAEStream *stream);
/* The rtcp record paired with the in-use rtp stream of the opposite direction and this track. */
IAEStream *IAEGetRtcpStream(uint32_t direct, uint32_t track);

extern "C" {
/* The engine manager's handler of AUD_MSG_IAE_STREAM (it answers the request). */
int32_t IAEStreamMsgPro(TagMsgBlock *osMsg);
/* The switch's handlers: the stop-send request (param1 channel, param2 type) and
 * AUD_MSG_OUT_STREAM_START (param1 channel, param2 start flag). */
uint32_t AudSwhStopSendStream(const AudSerMsg *msg);
uint32_t IAEStopSendRtpStream(const AudSerMsg *msg);
/* The engine manager's release of every codec stream. */
int32_t IAEReleaseAllCodecStream(void);
}

/* What the stream paths call in the decoder, output, automixer and capture tasks. An entry
 * left null is a task that does not run: its call fails (or, for capture, is skipped). */
struct IAEStreamPeers {
    /* The stream head type of a decoder site (2: text to speech); -1 when there is no site. */
    int32_t (*decGetSiteHeadType)(uint32_t site);
    void (*aoResetDevSrc)(uint32_t outPort);
    uint32_t (*aoSetOutPortMap)(uint32_t outPort, uint32_t value);
    uint32_t (*aoSetOutPortUsed)(uint32_t outPort, uint32_t value);
    /* Copies one frame of an output's work queue: bytes into data at the rate code. */
    uint32_t (*aoFillOutput)(uint32_t outPort, void *data, uint32_t bytes, uint32_t rateCode, uint32_t minNodes);
    /* The automixer's frame queue of a stream type (407 for none). */
    uint32_t (*amGetStreamQueId)(uint32_t streamType);
    /* Hands a frame to a debug capture point (16-bit samples). */
    void (*capWriteData)(uint32_t point, const void *data, uint32_t samples, uint32_t channels);
};
/* Installs the table, which must stay valid while it is installed (null: no peer runs). */
void IAEStreamSetPeers(const IAEStreamPeers *peers);
const IAEStreamPeers &IAEStreamGetPeers(void);
/* Changes entries of the installed table: edit gets a copy of it, which is then installed. Edits
 * from several threads are serialised; what an earlier edit or IAEStreamSetPeers installed stays. */
void IAEStreamEditPeers(void (*edit)(IAEStreamPeers *peers, void *ctx), void *ctx);

#define IAE_SLOG(level, ...) AudmLog((level), __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)
#define IAE_SLOGI(...) IAE_SLOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)
#define IAE_SLOGW(...) IAE_SLOG(AUDM_LOG_LEVEL_WARN, __VA_ARGS__)
#define IAE_SLOGE(...) IAE_SLOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)

#endif
