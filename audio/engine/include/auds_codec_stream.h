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
