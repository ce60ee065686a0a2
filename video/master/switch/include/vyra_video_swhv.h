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
#include "vyra_os_msg.h"
#include "vyra_os_sem.h"
#include "vyra_video_service.h"
#include "vyra_video_videc.h"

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
/* The debug commands "VidInfo" [0..56], "VidQueInfo" and "osQueInfo" <0..254>: 0 or 1. */
VYRA_VIDEO_MASTER_API int SwhDbGetVideoInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn);
VYRA_VIDEO_MASTER_API int SwhDbGetVideoQueueInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn);
VYRA_VIDEO_MASTER_API int SwhvDbgShowOsQueInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn);
/* The channels fed by a source channel as "3,12", or "--" for none; null when nothing fits. */
VYRA_VIDEO_MASTER_API const char *SwhvGetDstSwhvChanBySrcChanNo(unsigned srcChanNo);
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

/* ---- Empty queues of the data channels ------------------------------------------------------ */

/* Fill the empty queue of a switch-to-video (0..44) or video-to-switch (45..56) channel with
 * `count` pool buffers; the number placed, or an error code. */
VYRA_VIDEO_MASTER_API uint32_t SwhInitSwh2VidEmptyQueue(SwhvHandle *queOut, uint32_t count, uint32_t chanNo);
VYRA_VIDEO_MASTER_API uint32_t SwhInitVid2SwhEmptyQueue(SwhvHandle *queOut, uint32_t count, uint32_t chanNo);
/* Take a buffer for a wanted length (*length, at most 2048; set to 2048): the buffer or null. */
VYRA_VIDEO_MASTER_API void *SwhGetEmptyBufFromSwhToVidEmptyQueue(uint32_t chanNo, uint32_t *length);
VYRA_VIDEO_MASTER_API void *SwhGetEmptyBufFromVidToSwhEmptyQueue(uint32_t index, uint32_t *length);
/* Give a buffer back: 0 when taken over, 1 when it stays with the caller. */
VYRA_VIDEO_MASTER_API uint32_t SwhReturnBufToSwhtoVidEmptyQueue(uint32_t chanNo, void *buffer);
VYRA_VIDEO_MASTER_API uint32_t SwhReturnBufToVidtoSwhEmptyQueue(uint32_t index, void *buffer);
/* Change a channel's allotment: the number added or removed, or an error code. */
VYRA_VIDEO_MASTER_API uint32_t SwhAddBuffToEmptyQueue(uint32_t chanNo, uint32_t count);
VYRA_VIDEO_MASTER_API uint32_t SwhRemoveBuffFromEmptyQueue(uint32_t chanNo, uint32_t keep);
VYRA_VIDEO_MASTER_API uint32_t SwhFlowCtrlReduceQueBlc(uint32_t chanNo, uint32_t total, uint32_t done);
/* The dispatchers behind the per-channel callback tables; a give-back answers 0 when the
 * buffer was taken over, 1 when it stays with the caller. */
VYRA_VIDEO_MASTER_API int SwhFreeClearBufToSwhtoVidEmptyQueue(uint32_t chanNo, void *buffer, int32_t flag);
VYRA_VIDEO_MASTER_API void *SwhAllocEmptyBufFromVidtoSwhEmptyQueue(uint32_t index, int32_t length);
VYRA_VIDEO_MASTER_API int SwhFreeFullBufToVidtoSwhEmptyQueue(uint32_t index, void *buffer, int32_t flag);
/* The callback of one table entry; an index past the end gives the last entry's. */
VYRA_VIDEO_MASTER_API SwhvFreeBufFunc SwhGetS2VFreeClearVideoBufFunc(uint32_t index);
VYRA_VIDEO_MASTER_API SwhvAllocBufFunc SwhGetV2SAllocEmptyVideoBufFunc(uint32_t index);
VYRA_VIDEO_MASTER_API SwhvFreeBufFunc SwhGetV2SReturnFullVideoBufFunc(uint32_t index);
/* The entry functions of the callback tables, each bound to its own index so that a caller
 * holding only the function's address reaches the right channel. */
#define SWHV_FOR_EACH_S2V_FUNC(X) \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) \
    X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) \
    X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(40) X(41) X(42) X(43) X(44)
#define SWHV_FOR_EACH_V2S_FUNC(X) \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) \
    X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31)
#define SWHV_DECLARE_S2V_FUNC(i) VYRA_VIDEO_MASTER_API int SwhFreeClearVideoBuf##i(void *buffer, int32_t flag);
#define SWHV_DECLARE_V2S_FUNC(i)                                                    \
    VYRA_VIDEO_MASTER_API void *SwhAllocEmptyVideoBuf##i(int32_t length);              \
    VYRA_VIDEO_MASTER_API int SwhReturnFullVideoBuf##i(void *buffer, int32_t flag);
SWHV_FOR_EACH_S2V_FUNC(SWHV_DECLARE_S2V_FUNC)
SWHV_FOR_EACH_V2S_FUNC(SWHV_DECLARE_V2S_FUNC)

/* Set up the 12 video-to-switch data channels (their "SRPn" message queues, registered with
 * main control as "SRVn") and the 45 switch-to-video ones (their free functions registered):
 * 0 or an error code. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_CreateAllVidToSwhvDataChan(void);
VYRA_VIDEO_MASTER_API uint32_t SWHV_CreateAllSwhvToVidDataChan(void);
/* Balance steps of the data channels. */
VYRA_VIDEO_MASTER_API void SWHV_AddVidToSwhBalance(uint32_t n);
VYRA_VIDEO_MASTER_API void SWHV_ReduceVidToSwhBalance(uint32_t n);
VYRA_VIDEO_MASTER_API void SWHV_ReduceSwhToVidBalance(uint32_t n);

/* ---- The channel table ---------------------------------------------------------------------- */

/* The table's limits: 57, 45 and 12 once the module is initialised, 0 before. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetMaxSwhvChanNum(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetMaxRemChanNum(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetMaxLocChanNum(void);
/* Sets up the configuration, the limits and the table: 0, or 1 without memory for the table. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_ModuleInit(void);
VYRA_VIDEO_MASTER_API uint32_t SWHV_InitChanMgnt(void);
VYRA_VIDEO_MASTER_API uint32_t VyraInitSwhvChanInfo(SWHV_CHAN_INFO_S *chan, uint32_t chanNo);
VYRA_VIDEO_MASTER_API uint32_t SWHV_InitOneSwhvChanlInfo(uint32_t chanNo);
VYRA_VIDEO_MASTER_API uint32_t SwhvInitOneSwhvbufferInfo(uint32_t chanNo);
VYRA_VIDEO_MASTER_API uint32_t SWHV_InitVideoAttrib(SWHV_VIDEO_ATTRIB_S *attrib);
VYRA_VIDEO_MASTER_API uint32_t SWHV_InitSrcChanInfo(SWHV_SRC_CHAN_S *src);
/* Writes the configuration's constants into the caller's record (words 10 and 11 kept): 0 or 1. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_GetConfigParam(SWHV_CFG_PARAM *param);
VYRA_VIDEO_MASTER_API SWHV_CFG_PARAM *SWHV_GetSwhvParam(void);
/* Records of the table, null for a number out of range or before initialisation. */
VYRA_VIDEO_MASTER_API SWHV_CHAN_INFO_S *SWHV_GetSwhvChanInfoByChanNo(uint32_t chanNo);
VYRA_VIDEO_MASTER_API SWHV_BUFFER_INFO_S *SwhvGetSwhvBufferInfoByChanNo(uint32_t chanNo);
VYRA_VIDEO_MASTER_API int32_t SWHV_GetDataChanNoBySwhvNo(uint32_t chanNo);
VYRA_VIDEO_MASTER_API SWHV_S2V_DATA_CHAN_S *SWHV_GetS2VDataChanInfoByChanNO(uint32_t n);
VYRA_VIDEO_MASTER_API SWHV_V2S_DATA_CHAN_S *SWHV_GetV2SDataChanInfoByChanNO(uint32_t n);
VYRA_VIDEO_MASTER_API SwhQueInfo *SWHV_GetSwhvToVidEmptyQueueByNo(uint32_t n);
VYRA_VIDEO_MASTER_API SwhQueInfo *SWHV_GetVidToSwhvEmptyQueueByNo(uint32_t n);
/* The channel of a stream (local: 45..56 marked local; remote: 0..56 marked remote), or -1. */
VYRA_VIDEO_MASTER_API int32_t SWHV_GetSwhvChanNoByStrmNo(uint8_t isLocOrRem, uint32_t strmNo);
VYRA_VIDEO_MASTER_API int32_t SWHV_GetLocChanNoByStreamNo(uint32_t strmNo);
VYRA_VIDEO_MASTER_API int32_t SWHV_GetRemChanNoByStreamNo(uint32_t strmNo);
/* A free remote channel (-1 when none), or the local channel of a send stream (255 when the
 * stream has none). */
VYRA_VIDEO_MASTER_API int32_t SWHV_GetOneUnusedSwhvChanByIsLocOrRem(uint8_t isLocOrRem, uint32_t sndStrm);
/* Writes the stream's channel, else a newly chosen one (as the chooser answers it): 0, or
 * 0x8000000 for a null pointer. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_GetOneSwhvChanNo(uint8_t isLocOrRem, uint32_t strmNo, uint32_t *chanNo);
/* Bind a channel to its data channel's new empty queue, and take the binding down again:
 * 0 or an error code. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_BindSwhToVidDataChan(uint32_t chanNo);
VYRA_VIDEO_MASTER_API uint32_t SWHV_BindVidToSwhvDataChan(uint32_t chanNo);
VYRA_VIDEO_MASTER_API uint32_t SWHV_DeleteBindingDataChanFromSwhvChan(uint32_t chanNo);
VYRA_VIDEO_MASTER_API uint32_t SWHV_DeleteRemBindingDataChanFromSwhvChan(SWHV_CHAN_INFO_S *chan);
VYRA_VIDEO_MASTER_API uint32_t SWHV_DeleteLocBindingDataChanFromSwhvChan(SWHV_CHAN_INFO_S *chan);

/* ---- Share queues by stream number ---------------------------------------------------------- */

/* Sets up the 255 entries once, unbound: 0, or 1 when an entry's lock could not be made (the
 * entries from there on stay unusable). */
VYRA_VIDEO_MASTER_API uint32_t SwhvInitStmNoToShareQHandle(void);
/* Binds a stream to a share queue (handle != 0) or destroys its binding (handle 0): 0 or 1. */
VYRA_VIDEO_MASTER_API uint32_t SwhvSetShareQHandleByStmNo(uint32_t handle, uint32_t strmNo);
VYRA_VIDEO_MASTER_API uint32_t SwhvOsDestroyQueue(uint32_t strmNo);
/* The stream's handle: 0 for a bad stream or a failed lock. */
VYRA_VIDEO_MASTER_API uint32_t SwhvGetShareQHandleByStmNo(uint32_t strmNo);
/* The stream's handle (the argument is a stream number): all ones for a bad stream, 1 when
 * the lock fails; callers take all ones, 0 and 1 as no queue. */
VYRA_VIDEO_MASTER_API uint32_t SwhvGetSwhvShareQHandleByChanNo(uint32_t strmNo);
/* *out takes the new handle when the stream has none or the same one: 0; else 1. */
VYRA_VIDEO_MASTER_API uint32_t SwhvCopyShareQHandleByStmNo(uint32_t strmNo, uint32_t newHandle, uint32_t *out);
/* A snapshot of an entry's counters, state and handle (not its lock): 0 or 1. */
VYRA_VIDEO_MASTER_API uint32_t SwhvGetVyraVideoSwhvQue(uint32_t strmNo, VyraVideoSwhvQue *out);
/* The buffer wrappers of the share queues: the client's callbacks when installed, else the
 * OS layer's functions. */
VYRA_VIDEO_MASTER_API struct QueueBuffer *SwhvOsAllocQueueBuff(uint32_t strmNo, bool flag);
VYRA_VIDEO_MASTER_API int SwhvOsFreeQueueBuff(uint32_t strmNo, struct QueueBuffer *buf);
VYRA_VIDEO_MASTER_API int SwhvOsWriteBulkQueue(uint32_t strmNo, struct QueueBuffer **bufs, uint32_t n);
VYRA_VIDEO_MASTER_API uint32_t SwhvOsReadBulkQueue(uint32_t strmNo, bool flag, struct QueueBuffer **out, uint32_t max);
/* Handler of message 0x800F: the share queue Param1 names is unbound (streams 0..27), drained
 * and detached; the detach's result. */
VYRA_VIDEO_MASTER_API int32_t Swhv_DestoryOneQueue(const JBXV_S_MESSAGE *msg);

/* ---- Send path ------------------------------------------------------------------------------- */

/* One RTP packet into the share queue of the channel's stream: 0 or 1. */
VYRA_VIDEO_MASTER_API uint32_t SwhvProcSendOnePacket(uint32_t chanNo, void *rtpData, uint32_t length);
/* 1 when the packet's sequence number jumps past the next expected one, else 0. */
VYRA_VIDEO_MASTER_API uint32_t SwhvProcCheckIsPktLoss(SWHV_CHAN_INFO_S *chan, const SWHV_RTP_HEADER *rtp);
VYRA_VIDEO_MASTER_API void SWHV_CalcSvcLayerAndAppendToRtp(SWHV_CHAN_INFO_S *chan, struct QueueBuffer *buf);
VYRA_VIDEO_MASTER_API void StreamBufferWriteExtra(struct QueueBuffer *buf, const void *data, uint32_t length);
/* Handler of message 0x800E (a mouse packet in a type-13 task buffer): 0 or 1. */
VYRA_VIDEO_MASTER_API uint32_t SwhvSendMouseInfo(const JBXV_S_MESSAGE *msg);
/* One MJPEG frame straight into the stream's share queue: 0, 1, 0x8000002 or 0x8000007. */
VYRA_VIDEO_MASTER_API uint32_t SwhvSendMjpegStream(uint32_t strmNo, const char *data, uint32_t length);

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

/* ---- Relay to remote sites and the H.263+/H.263 conversion objects --------------------------- */

/* Frees what is left on the staging list of a destroyed channel's stream (nothing in the
 * service calls it; kept for other modules). */
VYRA_VIDEO_MASTER_API void VyraVideoSwhvDoubleCheckBuffer(unsigned stmNo, SWHV_BUFFER_INFO_S *list);

/* The callbacks a conversion object takes its packet buffers from and hands converted packets
 * to (a 2048-byte buffer of the switch's FEC packet pool each). */
typedef int (*SwhvConvGetBufFxn)(uint32_t channel, void **buffer, int *size);
typedef int (*SwhvConvSndFullFxn)(int chanNo, void *rtp, int length);

/* The function table of an H.263+ <-> H.263 RTP conversion object. The object lives in memory
 * blocks the switch supplies, as the VidEc objects do; command 101 of its control copies its
 * configuration into the record, whose tenth word is the converted packets' H.263+ flag. */
#define SWHV_CONV_GET_CONFIG 101u
typedef struct H263PLUSVSH263_FXNS {
    int32_t (*fH263PlusVsH263GetAllocNum)(void);
    int32_t (*fH263PlusVsH263Alloc)(const H263PLUSVSH263_PARAMS *params, TagVidEcMemRec *memTab);
    int32_t (*fH263PlusVsH263Init)(void *handle, const H263PLUSVSH263_PARAMS *params, TagVidEcMemRec *memTab);
    int32_t (*fH263PlusVsH263Free)(void *handle, TagVidEcMemRec *memTab);
    int32_t (*fH263PlusVsH263Control)(void *handle, uint32_t cmd, void *record);
    int32_t (*fH263PlusVsH263ProcessRtpData)(void *handle, uint8_t *rtp, int32_t length);
    int32_t (*fH263PlusVsH263SetRtpBufFunc)(void *handle, SwhvConvGetBufFxn getEmpty, SwhvConvSndFullFxn sndFull);
    int32_t (*fH263PlusVsH263SetCacheFunc)(void *handle, void *copyback, void *invalidate);
} H263PLUSVSH263_FXNS;

/* The registration point: the table the switch creates conversion channels with, all zero
 * until an implementation writes it (no component of the service does). */
VYRA_VIDEO_MASTER_API H263PLUSVSH263_FXNS *SWHV_GetH263plusVsH263IntfcFxns(void);

/* ---- The switch task ------------------------------------------------------------------------ */

/* Entries of the tasks SWHV and SWHV_TIMER, and the handler both share (0 handled). */
VYRA_VIDEO_MASTER_API int JBXV_SWITCHTask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXV_SWITCH_TIMER_Task(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXV_SWHVHandler(TagMsgBlock *busMsg);
/* The task's initialisation: 0, or 1 when a step failed (the switch then stays dead). */
VYRA_VIDEO_MASTER_API uint32_t SwhvInitTask(void);
/* The 10 ms timer that posts 0x8011 to the switch: 0 or 1. */
VYRA_VIDEO_MASTER_API uint32_t Swhv_InitTimer(void);
/* The handler of every message of the switch task, by sender; and the dispatch by id. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_MsgDealHandle(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcVideoMsgFromMainModule(const JBXV_S_MESSAGE *msg);
/* 0x8010: a share queue marked as carrying bare mouse data (Param2 0) or RTP: always 0. */
VYRA_VIDEO_MASTER_API uint32_t SwhvSetIsRtpData(const JBXV_S_MESSAGE *msg);

/* ---- Routes ---------------------------------------------------------------------------------- */

/* 0x8001, 0x8002, 0x8003, 0x8004: 0 or an error code. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcAddOneVideoChanlMsgFromMain(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcDelOneVideoChanlMsgFromMain(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcDelAllVideoChanlMsgFromMain(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcVideoSwitchMsgFromMain(const JBXV_S_MESSAGE *msg);
/* The three kinds of route (the record is copied). */
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcDataAuxScreenShareMouseChannel(SWHV_ADD_ROUTER route);
VYRA_VIDEO_MASTER_API uint32_t SWHV_AddLocVideoChanl(const SWHV_ADD_ROUTER *route);
VYRA_VIDEO_MASTER_API uint32_t SWHV_AddRemVideoChanl(const SWHV_ADD_ROUTER *route);
/* A source or destination found unusable: its source fields cleared, 1. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcSrcChanUnavailable(uint8_t isDst, uint32_t chanNo);
/* Asks for a conversion channel of the source's receive or send side: always 0. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_CreateH263PlusVsH263Chn(uint8_t first, uint8_t second, SWHV_CHAN_INFO_S *chan);
VYRA_VIDEO_MASTER_API void *SWHV_ProcInitH263PlusVsH263Handle(uint32_t chanNo, uint32_t format, uint32_t ecCap,
                                                               uint32_t isH263Plus, uint32_t direction);
/* The conversion object's format number of a video format. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_GetVidFormat4CBB(uint32_t format);

/* ---- Receive road ------------------------------------------------------------------------- */

/* Cleared by every poll of the receive channels. */
VYRA_VIDEO_MASTER_API extern volatile uint32_t m_bSwhvExitlooptag;
/* The switch's own messages (0x8011: one poll): 0, 0x8000007, or all ones for another id. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcMsgFromSwitchModule(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcVideo10msTimerMsg(void);
/* One poll of the remote receive channels' share queues: 0. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcRecvBuffer(void);
/* The packets read from one channel, each released after its copy: the last one's result. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcOneChnRecvBuffer(uint32_t count, struct QueueBuffer **bufs,
                                                         SWHV_CHAN_INFO_S *chan);
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcRemoteSite(uint32_t chanNo, struct QueueBuffer *buf);
VYRA_VIDEO_MASTER_API uint32_t SWHV_SendRtpPackageToDecoder(struct QueueBuffer *buf, SWHV_RTP_HEADER *rtp,
                                                            SWHV_CHAN_INFO_S *chan);
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcRemoteScreenShareMouseInfo(uint32_t chanNo, struct QueueBuffer *buf);
/* The header of a mouse packet (0 for bare data; an RTP packet below 40 bytes keeps the
 * caller's value) and the length after it. */
VYRA_VIDEO_MASTER_API void SWHV_CalculateRtpHeadLen(uint32_t *length, uint32_t *headerLength,
                                                    const struct QueueBuffer *buf, bool isRtp);
/* One received packet made ready for the decoder side: the header extension taken off (the
 * frame sequence it carries written into bytes 8..11 of `packet`), the padding taken off; the
 * result says whether `out` (2048 bytes, `outLen` bytes of it) is sent, dropped or refused. */
#define SWHV_RECV_SEND 0u
#define SWHV_RECV_DROP 1u
#define SWHV_RECV_REFUSED 2u
VYRA_VIDEO_MASTER_API uint32_t SwhvStripRecvPacket(uint8_t *packet, uint32_t length, uint8_t *out, uint32_t *outLen);
/* Key-frame tests: 1 key frame, 0 not. */
VYRA_VIDEO_MASTER_API uint32_t SWHV_IsPacketIFrame(uint8_t *rtp, uint32_t length, uint32_t protocol,
                                                   uint32_t isH263Plus);
VYRA_VIDEO_MASTER_API uint32_t SWHV_IsH263PacketIFrame(uint8_t *payload, uint32_t isH263Plus);
VYRA_VIDEO_MASTER_API uint32_t SWHV_IsH264PacketIFrame(uint8_t *rtp, uint8_t *payload, uint32_t length,
                                                       uint32_t csrcCount);
VYRA_VIDEO_MASTER_API uint32_t SWHV_IsH265PacketIFrame(uint8_t *rtp, uint32_t csrcCount);

/* ---- Change handlers, encoded packets and MJPEG frames --------------------------------------- */

VYRA_VIDEO_MASTER_API uint32_t SWHV_ProModifySecCap(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProModifyDecVidPT(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t SWHV_UpdateFrameRate(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t SWHV_ProcReportVideoH323Packet(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t SwhvProcMjpegStream(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API void SWHV_SetSwhvChanNoToS2VInfo(unsigned s2vNo, unsigned swhvChanNo);
VYRA_VIDEO_MASTER_API void SWHV_SetSwhvChanNoToV2SInfo(unsigned v2sNo, unsigned swhvChanNo);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_SWHV_H */
