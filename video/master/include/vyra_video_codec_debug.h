/*
 * The codec commands of the "jbxv" debug group: the trace level of the codec libraries, page
 * detection on auxiliary (content) streams, per-frame timing collection and the MJPEG quality
 * factor; the operations the rest of the service calls to set the same switches; and the
 * printers of the codec channels (run information, configuration and IDR records, rate
 * control, USB-camera streams).
 *
 * Handlers follow the group's contract (vyra_video_debug_cmd.h) except SetCodecTraceLevel,
 * whose first parameter is the caller's reply buffer of JBXV_CODEC_TRACE_BUF_LEN characters.
 */
#ifndef VYRA_VIDEO_CODEC_DEBUG_H
#define VYRA_VIDEO_CODEC_DEBUG_H

#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The room of the reply buffer SetCodecTraceLevel formats into. */
#define JBXV_CODEC_TRACE_BUF_LEN 9216u
/* The configuration key that keeps the auxiliary page-detection switch across restarts. */
#define JBXV_AUX_PAGE_DETECT_KEY "Video.Aux.PageDetect.Enable"

/* ---- Operations for the rest of the service -------------------------------------------------- */
/* Sets page detection for auxiliary streams (enable 0 or 1) and pushes it into every running
   auxiliary-stream encoder, each under its channel's semaphore: 0, or the first update's error
   (the switch then stays changed and later encoders keep their value). */
VYRA_VIDEO_MASTER_API int JBXV_CodecSetAuxPageDetect(uint32_t enable);
/* Passes a trace level to every loaded encoder (decoder) library. */
VYRA_VIDEO_MASTER_API void SetEncDlopenTrace(uint32_t level);
VYRA_VIDEO_MASTER_API void SetDecDlopenTrace(uint32_t level);
/* Asks the decoder library of codec type 2 for its dot trace; the figure it gives is written into
   buffer as decimal text (length characters of room). */
VYRA_VIDEO_MASTER_API void GetDecDotTrace(char *buffer, uint32_t length);

/* ---- Command handlers ------------------------------------------------------------------------ */
VYRA_VIDEO_MASTER_API int SetCodecTraceLevel(char *buffer, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JBXV_DbgAuxPageDetect(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JBXV_DbgSetCodecTimeFlag(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvDbgSetMjpegQfactor(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

/* ---- Codec channel printers ------------------------------------------------------------------ */
/* codecruninfo 0 [enc 0..11] | 1 [dec 0..27]: 0, or 1 (no reply) for a bad channel number. */
VYRA_VIDEO_MASTER_API int JBXV_DbgShowCodecRunInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JBXV_DbgShowCodecRunErrInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
/* getUvcStmInfo [0..7]: always 0. */
VYRA_VIDEO_MASTER_API int JbxvDbugGetUvcStmInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
/* codecinfo: the counter tables of encoders, decoders and USB-camera streams. */
VYRA_VIDEO_MASTER_API int JbxvDbgShowCodecsStaticInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
/* encparams [0..11], decparams [0..27], encrcinfo. */
VYRA_VIDEO_MASTER_API int JbxvDbgShowEncoderParams(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvDbgShowDecoderParams(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JBXV_DbgShowEncRCInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
/* The per-frame rings of USB-camera streams 0..2: 0, or -1 on a failure. */
VYRA_VIDEO_MASTER_API int JBXV_DbgShowUvcEncRunInfo(uint32_t replyA, uint32_t replyB);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_CODEC_DEBUG_H */
