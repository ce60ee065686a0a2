/*
 * The codec stream registry of the conference sites and the name tables of the codec and stream
 * path.
 */
#ifndef AUDS_CODEC_STREAM_H
#define AUDS_CODEC_STREAM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUDS_PROTOCOL_NUM 19u

/* ---- The codec stream registry ------------------------------------------------------------- */

#define AUDS_CODEC_SITE_NUM 40u
#define AUDS_CODEC_DIRECT_DEC 0u
#define AUDS_CODEC_DIRECT_ENC 1u
#define AUDS_CODEC_PORT_NONE 0xCCDDEEu
#define AUDS_CODEC_DEC_PORT_BASE 0xAA000000u
#define AUDS_CODEC_ENC_PORT_BASE 0xBB000000u
#define AUDS_CODEC_ACC_CAPACITY 5760u /* samples per channel */
#define AUDS_CODEC_MAX_CHANNELS 3u
#define AUDS_CODEC_SLOT_NUM 4u
#define AUDS_CODEC_SILENT_BLOCKS 15u  /* blocks zeroed after a start */
#define AUDS_CODEC_DROPPED_BLOCKS 9u  /* blocks discarded after a start */
#define AUDS_CODEC_MAX_FRAME 480u
#define AUDS_CODEC_FRAME_TYPE 5u      /* the frame type of a decoded frame node (node user1) */

/* Results. */
#define AUDS_CODEC_ERR_ARG 0xEF000u
#define AUDS_CODEC_ERR_CHANNEL 0xEF001u
#define AUDS_CODEC_ERR_PARAM 0xEF002u
#define AUDS_CODEC_ERR_NO_CB 0xEF00Au
#define AUDS_CODEC_ERR_NO_ROOM 0xEF00Bu
#define AUDS_CODEC_ERR_NOT_USED 0xEF00Fu

typedef struct AudsCodecStreamSlot {
    uint32_t enable;
    uint32_t queId;
    uint32_t sent;
    uint32_t failed;
} AudsCodecStreamSlot;

/* One site's stream of one direction. */
typedef struct AudsCodecStream {
    uint32_t inUse;
    uint32_t started;
    uint32_t watermark;
    uint32_t updateSec;
    uint32_t updateUsec;
    uint32_t codecPort;
    int32_t channel;
    uint32_t blocks;    /* since the start */
    uint32_t overflows;
    uint32_t fill;      /* samples per channel */
    uint32_t total;
    uint32_t capacity;
    int16_t acc[AUDS_CODEC_MAX_CHANNELS][AUDS_CODEC_ACC_CAPACITY];
    AudsCodecStreamSlot slots[AUDS_CODEC_SLOT_NUM]; /* "local_play", "remote_play", "android_play", the fourth */
    uint32_t muted;     /* blocks zeroed since the start */
} AudsCodecStream;

/* The stream information of an add or release: the codec port and the site channel. */
typedef struct AudsCodecStreamInfo {
    uint32_t codecPort;
    uint32_t channel;
} AudsCodecStreamInfo;

/* (output port, input-port list, count, switch) -> 0 on success (the output task's matrix map). */
typedef uint32_t (*AudsMapCtrlCb)(uint32_t outPort, const uint32_t *inPorts, uint32_t count, uint32_t sw);
/* (mixer input, mixer switch, switch) -> 0 on success (the automixer). */
typedef uint32_t (*AudsMixerInCtrlCb)(uint32_t mixerIn, uint32_t mixerSwitch, uint32_t sw);

/* The record (debug readers and tests; the registry's own lock is not held), null out of range. */
const AudsCodecStream *AudsGetCodecStreamInfo(uint32_t site, uint32_t direct);
/* 1 with the port and channel when (site, direct) is in use, else 0; under the registry's lock. */
uint32_t AudsGetCodecStreamPortInfo(uint32_t site, uint32_t direct, uint32_t *codecPort, uint32_t *channel);
uint32_t AudsGetCodecStreamPort(uint32_t site, uint32_t direct);
int32_t AudsGetCodecStreamChannel(uint32_t codecPort, uint32_t direct);
int32_t AudsCodecPortToChannel(uint32_t codecPort, uint32_t direct);
/* True for 1..40. */
uint32_t AudsIsValidSiteChannel(uint32_t value);
uint32_t AudsDecStreamOnEncStreamRelease(const AudsCodecStreamInfo *info, uint32_t direct, uint32_t inUse);
uint32_t AudsSetDecodeStreamStart(uint32_t decodePort, uint32_t started);
/* The encode twin: started flag, start counter and statistics of the stream of encodePort. */
uint32_t AudsSetEncodeStreamStart(uint32_t encodePort, uint32_t started);
uint32_t AudsDecodeStreamConnectOutput(uint32_t decodePort, uint32_t outPort, uint32_t sw);
/* pcm: channels blocks of samples each, one after the other. */
uint32_t AudsDecodeSiteOutDataSendOut(uint32_t site, uint32_t channels, const int16_t *pcm, uint32_t samples);
uint32_t AudsCodecStreamRegMapCtrlCb(AudsMapCtrlCb cb);
uint32_t AudsCodecStreamRegMixerInCtrlCb(AudsMixerInCtrlCb cb);
/* The debug printout; characters written. */
uint32_t AudsPrintCodecStreamInOutCfg(char *buffer, uint32_t size);

/* ---- Names ("Unknow" outside each table) --------------------------------------------------- */

/* Codec protocol 0..18: "g711u" ... "pcm". */
const char *AudGetProtocolName(uint32_t protocol);
/* Sample-rate index 0..5: "8000", "16000", "22050", "32000", "44100", "48000". */
const char *AudGetSampleRateName(uint32_t index);
/* 0 "rcv", 1 "snd". */
const char *AudGetStreamDirectName(uint32_t direct);
/* 0..6: "raw", "rtp", "vad", "android", "rtcp", "submix", "audroid_hdmi". */
const char *AudGetStreamTypeName(uint32_t type);
/* Bit rate in kbit/s: "7k" ... "128k" for the listed rates. */
const char *AudGetBitRateName(uint32_t kbps);
/* FEC make mode 0..3: "100%", "66%", "50%", "33%". */
const char *AudGetFecRateName(uint32_t makeMode);
/* Copies the payload name of a protocol ("PCMU" ... "PCM"): 0; 1 above 18; -1 for a null buffer. */
int32_t AudGetProtocolCodecName(uint32_t protocol, char *buffer, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_CODEC_STREAM_H */
