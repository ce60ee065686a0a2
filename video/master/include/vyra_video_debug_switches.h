/*
 * Switches and test flags of the video engine's debug shell that the service's paths read. The shell
 * sets them; each is defined once, in the debug shell's sources, with the start value written beside
 * it here. Each is one exported word (or array of words), written and read as an atomic word.
 */
#ifndef VYRA_VIDEO_DEBUG_SWITCHES_H
#define VYRA_VIDEO_DEBUG_SWITCHES_H

#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1: encoders are neither created nor fed in the plug-ins. */
VYRA_VIDEO_MASTER_API extern uint32_t g_bCloseEnc;
/* 1: decoders are neither created, deleted nor fed in the plug-ins. */
VYRA_VIDEO_MASTER_API extern uint32_t g_bCloseDec;
/* 1: the encoder and decoder sides record interval statistics of their input and output (the
   per-frame times the codec printers show). 1 at start. */
VYRA_VIDEO_MASTER_API extern uint32_t g_bCodecRunTime;
/* Page detection for auxiliary-stream encoders: 1 on (start), 0 off. */
VYRA_VIDEO_MASTER_API extern uint32_t g_ulJbxvAuxPageDetect;

/* Test flags read by the conference streams: 1 forces the main streams to SVC (0 at start). */
VYRA_VIDEO_MASTER_API extern uint32_t g_bTestIsSvcCodec;
/* FEC capability override of the streams; the start value 6 means no override. */
#define JBXV_TEST_SEC_CAP_NONE 6u
VYRA_VIDEO_MASTER_API extern uint32_t g_ulJbxvTestSecCap;
/* 1: encoded (decoded) streams are saved to files as they pass (0 at start). */
VYRA_VIDEO_MASTER_API extern uint32_t g_udwJBXVSAVEEncSTM;
VYRA_VIDEO_MASTER_API extern uint32_t g_udwJBXVSAVEDecSTM;

/* Quantiser bounds of the H.264 and H.265 encoders; the start value all ones means not set. */
#define JBXV_TEST_QP_NONE 0xFFFFFFFFu
VYRA_VIDEO_MASTER_API extern uint32_t m_udwJbxvTestQPMinI;
VYRA_VIDEO_MASTER_API extern uint32_t m_udwJbxvTestQPMaxI;
VYRA_VIDEO_MASTER_API extern uint32_t m_udwJbxvTestQPMinP;
VYRA_VIDEO_MASTER_API extern uint32_t m_udwJbxvTestQPMaxP;

/* The encoder's test values, 0 at start; codec control reads words 0, 6, 15 and 16. */
#define JBXV_TEST_VALUE_NUM 20u
VYRA_VIDEO_MASTER_API extern int32_t m_asdwJBXVTestValue[JBXV_TEST_VALUE_NUM];

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_DEBUG_SWITCHES_H */
