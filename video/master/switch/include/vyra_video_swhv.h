/*
 * The video switch's own building blocks: its debug log ring with the "switch logprint"
 * printer, the bidirectional address rings, the six buffer pools it recycles every packet
 * buffer through, and the small get/return functions it hands to the FEC and conversion
 * objects.
 */
#ifndef VYRA_VIDEO_SWHV_H
#define VYRA_VIDEO_SWHV_H

#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "swhv_types.h"
#include "vyra_video_task_msg.h"
#include "vyra_os_sem.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Debug log ring ------------------------------------------------------------------------ */

/* Creates the ring and its semaphore once; without memory the ring stays off. */
VYRA_VIDEO_MASTER_API void SWHV_InitialLogRecord(void);
/* Appends one event (message cut to 255 characters, function name to 63). */
VYRA_VIDEO_MASTER_API void SWHV_DebugLog(const char *function, int32_t line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
VYRA_VIDEO_MASTER_API uint32_t SWHV_GetVidLogCount(void);
VYRA_VIDEO_MASTER_API uint32_t SWHV_IsVidLogFull(void);
VYRA_VIDEO_MASTER_API SwhvLogRecord *SWHV_GetVidLogPTR(void);
/* "switch logprint <0..1000>" (a debug-shell command handler): 0 or 1. */
VYRA_VIDEO_MASTER_API int SWHV_DbgVidLogPrint(uint32_t argc, char **argv, uint32_t client, uint32_t channel);
/* Sends the newest `count` events (0: all) to the debug client, one line each, formatted in
 * `out` within `limit` bytes: 0 or 1. */
VYRA_VIDEO_MASTER_API int32_t SWHV_DbgVidDoLogPrint(uint32_t client, uint32_t channel, uint32_t count, char *out,
                                                    int32_t limit);

/* ---- Debug output and message record ------------------------------------------------------ */

/* The output buffer the switch's debug commands format into, and its size (3700). */
VYRA_VIDEO_MASTER_API char *SWHV_GetSwhvOutputBuf(void);
VYRA_VIDEO_MASTER_API uint32_t SWHV_GetSwhvOutputBufSize(void);
/* "switch testInfo": the 300 test counters, five per line, in two halves: 0 or 1. */
VYRA_VIDEO_MASTER_API int JbxvDbgShowSwhvTestInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn);
/* Creates the record of the last 2000 task messages once; without memory it stays off. */
VYRA_VIDEO_MASTER_API void SwhvInitMsgRecord(void);
/* Records one received task message (the encoded packets are not recorded). */
VYRA_VIDEO_MASTER_API void SwhvRecordMsg(const JBXV_S_MESSAGE *msg);

/* ---- Bidirectional rings ------------------------------------------------------------------- */

VYRA_VIDEO_MASTER_API SwhvHandle CreateBiDirQueue(int capacity);
VYRA_VIDEO_MASTER_API int DeleteBiDirQueue(SwhvHandle queue);
VYRA_VIDEO_MASTER_API int BqSendToTail(SwhvHandle queue, SwhvHandle value, int wrap);
VYRA_VIDEO_MASTER_API int BqRecvFromHead(SwhvHandle queue, SwhvHandle *value, int wrap);

/* ---- Buffer pools -------------------------------------------------------------------------- */

/* A pool of `count` buffers of `size` bytes (a multiple of 128); its handle, or 0. */
VYRA_VIDEO_MASTER_API SwhvHandle SWHV_CreateQueue(int count, uint32_t size, SwhvHandle *blockOut);
/* Each creates its pool once (a second call keeps the first pool): 0, or 1. */
VYRA_VIDEO_MASTER_API int SwhInitSwhToVidBufPool(void);
VYRA_VIDEO_MASTER_API int SwhInitVidToSwhBufPool(void);
VYRA_VIDEO_MASTER_API int SwhInitSECBufPool(void);
VYRA_VIDEO_MASTER_API int SwhInitSECEncBufPool(void);
VYRA_VIDEO_MASTER_API int SwhInitSECDecBufPool(void);
VYRA_VIDEO_MASTER_API int SwhInitH263PlusH263BufPool(void);
VYRA_VIDEO_MASTER_API SwhvHandle SwhGetSwhToVidBufPoolHandle(void);
VYRA_VIDEO_MASTER_API SwhvHandle SwhGetVidToSwhBufPoolHandle(void);
VYRA_VIDEO_MASTER_API SwhvHandle SwhGetSecBufPoolHandle(void);
VYRA_VIDEO_MASTER_API SwhvHandle SwhGetSecDecBufPoolHandle(void);
VYRA_VIDEO_MASTER_API SwhvHandle SwhGetH263PlusVsH263BufPoolHandle(void);
/* The semaphore guarding a pool, null for an unknown handle. */
VYRA_VIDEO_MASTER_API OsSem *SwhGetBufPoolSemIdByHandle(SwhvHandle handle);
VYRA_VIDEO_MASTER_API void *SwhGetEmptyBufFromBufPool(SwhvHandle handle);
/* 0; 1 when the buffer cannot be put back; 0x8000007 for a 0 handle or a null buffer. */
VYRA_VIDEO_MASTER_API uint32_t SwhReturnBufToBufPool(SwhvHandle handle, void *buffer);
VYRA_VIDEO_MASTER_API void *SWHV_GetVidToSwhDirtyBuf(void);

/* ---- Buffer functions of the FEC and conversion objects (the channel is ignored) ------------ */

VYRA_VIDEO_MASTER_API int SWHV_SECGetEmptyBufForSECD(uint32_t channel, void **buffer, int *size);
VYRA_VIDEO_MASTER_API int SWHV_GetEmptyBufForH263PlusVsH263(uint32_t channel, void **buffer, int *size);
VYRA_VIDEO_MASTER_API void *SWHV_SWHGetEmptyBufForSECD(uint32_t channel, int *size);
VYRA_VIDEO_MASTER_API void *SWHV_SWHGetEmptyBufForH263PlusVsH263(uint32_t channel, int *size);
VYRA_VIDEO_MASTER_API int SWHV_ReturnBufForSECD(uint32_t channel, void *buffer, int length);
VYRA_VIDEO_MASTER_API int SWHV_ReturnEmptyBufForSECR(uint32_t channel, void *buffer, int *length);
VYRA_VIDEO_MASTER_API int SWHV_SWHReturnBufForH263PlusVsH263(uint32_t channel, void *buffer);
VYRA_VIDEO_MASTER_API int SWHV_ReturnBufForH263PlusVsH263(uint32_t channel, void *buffer);
VYRA_VIDEO_MASTER_API void *SWHV_GetBufForSECEChan(int *size);
VYRA_VIDEO_MASTER_API int SWHV_ReturnBufForSECEChan(void *buffer);
VYRA_VIDEO_MASTER_API void *SWHV_GetBufForSECDChan(int *size);
VYRA_VIDEO_MASTER_API int SWHV_ReturnBufForSECDChan(void *buffer);
VYRA_VIDEO_MASTER_API void *SWHV_GetBufForH263PlusVsH263Chan(int *size);
VYRA_VIDEO_MASTER_API int SWHV_ReturnBufForH263PlusVsH263Chan(void *buffer);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_SWHV_H */
