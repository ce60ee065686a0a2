/*
 * Conference channels and their codec set-up, inside the engine manager.
 *
 * Each RTP stream the engine API opens gets a codec channel (1..39 per direction, send 0 and
 * receive 1); its codec description becomes a site record (site index = channel) and the codec
 * side is told to add an encoder or a decoder for it (MSG_ADD_ENCODER / MSG_ADD_DECODER, the
 * blocks of audm_codec_blocks.h). The receive codec capability table (40 sites x 30 slots) and
 * the conference channel messages 1806..1820 live here too.
 *
 * Every message sent from here is posted to AUDMCTRL itself, which forwards it by its own rules,
 * so all of them reach the codec side in order through AUDMCTRL's queue. The tables are not
 * locked: they belong to the AUDMCTRL thread (checked in debug builds once that thread named
 * itself the owner with AudConfSetOwnerThread).
 */
#ifndef AUDM_CONF_H
#define AUDM_CONF_H

#include <stddef.h>
#include <stdint.h>

#include "aud_msg_ids.h"
#include "audm_codec_blocks.h"
#include "iae_api.h"
#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Protocols (codec ids). */
enum {
    AUD_PROTOCOL_G711U = 0,
    AUD_PROTOCOL_G711A = 1,
    AUD_PROTOCOL_G722_48K = 2,
    AUD_PROTOCOL_G722_56K = 3,
    AUD_PROTOCOL_G722_64K = 4,
    AUD_PROTOCOL_G7231 = 5,
    AUD_PROTOCOL_G728 = 6,
    AUD_PROTOCOL_G729 = 7,
    AUD_PROTOCOL_G729A = 8,
    AUD_PROTOCOL_AAC_LD = 9,
    AUD_PROTOCOL_AAC_LC = 10,
    AUD_PROTOCOL_QVA_LD = 11,
    AUD_PROTOCOL_ARM = 12,
    AUD_PROTOCOL_G7221_C = 13,
    AUD_PROTOCOL_G7221_B24 = 14,
    AUD_PROTOCOL_G7221_B32 = 15,
    AUD_PROTOCOL_G719 = 16,
    AUD_PROTOCOL_OPUS = 17,
    AUD_PROTOCOL_PCM = 18,
    AUD_PROTOCOL_NUM = 19 /* also "no protocol" */
};

#define AUD_CONF_DIRECT_SEND 0u
#define AUD_CONF_DIRECT_RCV 1u
#define AUD_CONF_MAX_CHANNEL 39u
#define AUD_CONF_SITE_NUM 40u
#define AUD_CONF_CAP_SLOT_NUM 30u
#define AUD_CONF_RED_PT_DEFAULT 127u

/* Results. */
#define AUD_CONF_ERR_PARAM ((int32_t)-1)
#define AUD_CONF_ERR_NO_MEM 2
#define AUD_CONF_ERR_NO_CHANNEL 6
#define AUD_CONF_ERR_CHANNEL 7
#define AUD_CONF_ERR_DEL_SITE 9
#define AUD_CONF_ERR_REMOTE_LOSS 10u
#define AUD_CONF_ERR_NOT_SERVED 15u

/* The run of message ids this module handles. */
#define AUD_CONF_MSG_FIRST AUD_MSG_SET_RCV_CODEC_CAP
#define AUD_CONF_MSG_LAST AUD_MSG_LOOP_OPUS_RATE

/* The codec description of a stream: bytes 12..67 of IAEStreamAttr. */
typedef struct AudmCodecDesc {
    uint32_t protocol;
    uint32_t redPT;
    uint32_t payloadType;
    uint32_t sampleFreq; /* Hz */
    uint32_t channels;
    uint32_t rate;       /* bit/s */
    uint32_t fecFlag;
    uint32_t netateEnable;
    uint32_t aacld[5];   /* sub-frame count, packet mode, LATM, two further AAC-LD words */
    uint32_t g7221CCode;
} AudmCodecDesc;
AUDM_CODEC_STATIC_ASSERT(sizeof(AudmCodecDesc) == 56, "codec description");
AUDM_CODEC_STATIC_ASSERT(offsetof(IAEStreamAttr, opusTimestamp) - offsetof(IAEStreamAttr, protocol) ==
                             sizeof(AudmCodecDesc),
                         "the description is the attribute record's bytes 12..67");

/* The codec parameters of one direction of a channel. */
typedef struct AudConfCodecParam {
    char name[16];       /* empty */
    uint32_t payloadType;
    uint32_t sampleFreq;
    uint32_t channels;
    uint32_t rate;
    uint32_t fecFlag;
    uint32_t options[6]; /* AAC-LD sub-frames, packet mode, LATM, two further words, G.722.1C code mode */
} AudConfCodecParam;

typedef struct AudConfChannel {
    AudConfCodecParam send;
    AudConfCodecParam rcv;
    uint32_t redPT;
    uint32_t netAdaptEnable;
    uint32_t netAdapt[AUDM_NET_ADAPT_WORDS];
    float volumeScale[2]; /* the second is the one the volume messages set */
    uint32_t track;
} AudConfChannel;

/* Channels. */
int32_t AudCreateChannel(uint32_t direct, uint32_t track, uint32_t *channel);
int32_t AudDeleteChannel(uint32_t direct, int32_t channel);
int32_t AudGetChannel(uint32_t direct, int32_t channel, AudConfChannel **record);
uint32_t AudIsChannelOpen(uint32_t direct, int32_t channel);

/* Codec set-up of an opened RTP stream: 0, -1 (the site could not be added) or -3. */
int32_t AudmSetSendCodec(uint32_t channel, const AudmCodecDesc *desc);
int32_t AudmSetRcvCodec(uint32_t channel, const AudmCodecDesc *desc);
/* Deletes a site's decoder (direct 1) or encoder (direct 0): 0, 1 (not open) or 9. */
int32_t AudEngineDelSite(uint32_t direct, int32_t channel);

/* The protocol of a codec type at a bit rate in kbit/s, AUD_PROTOCOL_NUM when the row refuses it. */
uint32_t AudGetAudioProtocolNum(uint32_t codecType, uint32_t bitRateKbps);
/* The sample-rate index of a rate in Hz: 0..7, 8 for any other rate. */
uint32_t AudConfSampleRateIdx(uint32_t hz);

/* Receive capabilities. */
const AudmDecCapSlot *AudmGetSiteDecCapInfo(uint32_t site, uint32_t slot);
int32_t AudmAddRcvCodecCap(int32_t channel, const AudmCodecCapRecord *cap);
int32_t AudmProDelCodecCap(uint32_t site);

/* The conference channel messages 1806..1820 (15 for any other id). */
uint32_t AudmCtrlProConfChannelMsg(AudSerMsg *msg);

/* The payload type the send / receive table holds for a protocol (AUD_PROTOCOL_NUM: 0). */
uint32_t AudConfGetSendPt(uint32_t protocol);
uint32_t AudConfGetRcvPt(uint32_t protocol);
/* The rate of the Opus audio loop, set by message 1820. */
uint32_t AudmGetOpusLoopRate(void);

/* The input abstraction's command function: the capture task binds it when it binds the input
 * library; the 3A work mode reads the input work state through command 23. Null unbinds. */
typedef uint32_t (*AudConfAiCmdControl)(uint32_t cmd, void *data);
void AudConfBindAiCmdControl(AudConfAiCmdControl fn);

/* The calling thread becomes the one thread allowed to touch the tables (debug builds abort
 * on another); AUDMCTRL calls it when it starts. */
void AudConfSetOwnerThread(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_CONF_H */
