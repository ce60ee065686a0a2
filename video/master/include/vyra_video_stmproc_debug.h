/*
 * The stream-processing commands of the "jbxv" debug group: the settings the stream processing
 * and its FEC coders read on their next use, and the channel, FEC and message-record reports.
 *
 * Handler contract: int handler(argc, argv, out, cookie). argv holds the argc words typed after
 * the command word (for sptask the first of them is the sub-command word); out and cookie go
 * unchanged to every send. 0 when the command was carried out, 1 when it was refused; a refused
 * settings command sends no text and writes its failure to the log.
 *
 * The reply texts are built on the calling thread: each shell thread has its own reply buffer and
 * accumulator.
 */
#ifndef VYRA_VIDEO_STMPROC_DEBUG_H
#define VYRA_VIDEO_STMPROC_DEBUG_H

#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_video_debug_cmd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The reply buffer's size, and the fill at which the accumulator sends what it holds. */
#define JBXV_SP_DBG_BUF_LEN 3700
#define JBXV_SP_DBG_FLUSH_LEN 3189
/* The sptask sub-command numbers (JBXV_SP_DBG_BUTT: unknown word). */
#define JBXV_SP_DBG_SPTRACE 0u
#define JBXV_SP_DBG_RTPELEVEL 1u
#define JBXV_SP_DBG_RTPDLEVEL 2u
#define JBXV_SP_DBG_BITRATE 3u
#define JBXV_SP_DBG_SEC 4u
#define JBXV_SP_DBG_SEC3 5u
#define JBXV_SP_DBG_SEC6 6u
#define JBXV_SP_DBG_BUTT 7u

typedef int (*JbxvStmProcDbgHandler)(int argc, char **argv, int32_t out, uint32_t cookie);

/* ---- Accumulator -------------------------------------------------------------------------- */
/* Serves out and cookie from now on; text still held for another output is sent there first. */
VYRA_VIDEO_MASTER_API void JbxvStmProcDbgPrintStart(int32_t out, uint32_t cookie);
/* Appends formatted text, sending whenever JBXV_SP_DBG_FLUSH_LEN characters are held: 0, or 1
   for a null format or a text that does not fit (what was held stays). */
VYRA_VIDEO_MASTER_API int JbxvStmProcDbgPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Sends what is held to out and cookie and empties the accumulator. */
VYRA_VIDEO_MASTER_API void JbxvStmProcDbgPrintSend(int32_t out, uint32_t cookie);

/* ---- Settings ----------------------------------------------------------------------------- */
/* The number of an sptask sub-command word (any case); JBXV_SP_DBG_BUTT for an unknown or null word. */
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcDbgName2Num(const char *word);
/* The SEC1-3 coders' trace level, without reply or log: 0. */
VYRA_VIDEO_MASTER_API uint32_t JBXVSetSec3DebugLevel(uint32_t level);
/* The names of the four FEC debug switches in index order, then the end name. */
VYRA_VIDEO_MASTER_API extern const char *const g_udwDbgFlageInfo[5];

VYRA_VIDEO_MASTER_API int JBXVStmProcDbgProctask(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgSetTraceLevel(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgSetRtpPackTraceLevel(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgSetRtpUnPackTraceLevel(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgSetBitrate(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgSetSec(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgSetSec3(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgSetSec6(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXV_DbgSetDiscardFlagInfo(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXV_DbgGetDiscardFlagInfo(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXV_DbgSetAuxStreamFRModeInfo(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXV_DbgGetAuxStreamFRModeInfo(int argc, char **argv, int32_t out, uint32_t cookie);
VYRA_VIDEO_MASTER_API int JBXV_DbgSetSec36DataCheckNum(int argc, char **argv, int32_t out, uint32_t cookie);

/* ---- Channel reports (chninfo) ------------------------------------------------------------- */
struct StmProcSendChn;
struct Rfc3984ChnStatus;
/* The names of the stream processing's 32 statistics counters, then the end name. */
VYRA_VIDEO_MASTER_API extern const char *const g_stStatInfo[33];
/* chninfo kind [channel]: 0 send, 1 receive, 2 packers, 3 unpackers (receive channels 0..11),
   4 run report, 5 statistics (no channel). */
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgGetChnInfo(int argc, char **argv, int32_t out, uint32_t cookie);
/* One channel (all 0) or every channel (all 1). The send and receive reports give 1 when they
   stopped early, the others 0. */
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcSendChnInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcRecvChnInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcRfc3984PackInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcRfc3984UnPackInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcRecvRunInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcSendRunInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all);
/* The blocks of a send channel appended to a shared print context (nothing for a null channel). */
VYRA_VIDEO_MASTER_API void JbxvStmProcPrintSendChnInfo(const struct StmProcSendChn *chn, JbxvDbgOutCtx *ctx);
VYRA_VIDEO_MASTER_API void JbxvStmProcPrintSendChnEncCap(const struct StmProcSendChn *chn, JbxvDbgOutCtx *ctx);
VYRA_VIDEO_MASTER_API void JbxvStmProcPrintSendChnSecCtrlEncMng(const struct StmProcSendChn *chn, JbxvDbgOutCtx *ctx);
VYRA_VIDEO_MASTER_API void JbxvStmProcPrintSendChnRawStmInfo(const struct StmProcSendChn *chn, JbxvDbgOutCtx *ctx);
VYRA_VIDEO_MASTER_API void JbxvStmProcPrintSendChnH263(const struct StmProcSendChn *chn, JbxvDbgOutCtx *ctx);
/* A payload packer's status record (its 16 words) appended to a shared print context. */
VYRA_VIDEO_MASTER_API void JBXVRfc3984ChnSatusInfo(const struct Rfc3984ChnStatus *st, JbxvDbgOutCtx *ctx);

/* ---- FEC status reports (tndinfo) ---------------------------------------------------------- */
struct EcDecStatus;
/* tndinfo 0 [send channel] or tndinfo 1 [receive channel]: the FEC encoder or decoder status. */
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgGetTndInfo(int argc, char **argv, int32_t out, uint32_t cookie);
/* Sends the usage text of tndinfo. */
VYRA_VIDEO_MASTER_API void JBXVSecDbgShowGetTndErr(int32_t out, uint32_t cookie);
/* The FEC type name of a type's low byte: 3 "Sec1.0", 4 "Sec2.0", 5 "Sec3.0", else "Unknow". */
VYRA_VIDEO_MASTER_API const char *JBXVStmProcDbgSecModeToStr(uint32_t type);
/* The encoder report of send channel chn (12 or more: all); *shown becomes 1 when text was sent. */
VYRA_VIDEO_MASTER_API int JBXVSecEncTndInfo(int32_t out, uint32_t cookie, uint32_t chn, uint8_t *shown);
/* The decoder report of receive channel chn (50 or more: all): the status blocks, or with
   errRecordView 1 the error records, or with lostInfoView 1 the lost-packet statistics. 0 after a
   full pass, 1 when it stopped early or failed. */
VYRA_VIDEO_MASTER_API int JBXVSecDecTndInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t errRecordView,
                                            uint32_t lostInfoView);
/* One channel's block at the start of the calling thread's reply buffer: its length, 0 when the
   channel is not shown (only the first one is, unless all is 1), -1 on failure. */
VYRA_VIDEO_MASTER_API int32_t JBXVSec6EncTndInfo(uint32_t first, uint32_t self, uint32_t all);
VYRA_VIDEO_MASTER_API int32_t JBXVSec123EncTndInfo(uint32_t first, uint32_t self, uint32_t all);
VYRA_VIDEO_MASTER_API int32_t JBXVSec6DecTndInfo(uint32_t first, uint32_t self, uint32_t all);
VYRA_VIDEO_MASTER_API int32_t JBXVSec123DecTndInfo(struct EcDecStatus *rec, uint32_t first, uint32_t self,
                                                   uint32_t all);

/* ---- Message-record reports (spprintmsg, spmsgcontent) -------------------------------------- */
struct StmProcEncConfig;
struct StmProcEncParam;
struct StmProcDecParam;
/* spprintmsg n (0..1000, 0: all): the newest entries of the stream processing's message record. */
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgPrintMsg(int argc, char **argv, int32_t out, uint32_t cookie);
/* spmsgcontent i (0..999): the body kept in content slot i, as the record it carries. */
VYRA_VIDEO_MASTER_API int JBXVStmProcDbgPrintMsgContent(int argc, char **argv, int32_t out, uint32_t cookie);
/* One record as label[value] items (nothing for a null record); the decoder configuration is
   the 200 bytes of the stream processing's record. */
VYRA_VIDEO_MASTER_API void JBXVStmProc_PrintEncConfigStruct(int32_t out, uint32_t cookie,
                                                            const struct StmProcEncConfig *c);
VYRA_VIDEO_MASTER_API void JBXVStmProc_PrintEncParamStruct(int32_t out, uint32_t cookie,
                                                           const struct StmProcEncParam *c);
VYRA_VIDEO_MASTER_API void JBXVStmProc_PrintDecConfigStruct(int32_t out, uint32_t cookie, const void *record);
VYRA_VIDEO_MASTER_API void JBXVStmProc_PrintDecParamStruct(int32_t out, uint32_t cookie,
                                                           const struct StmProcDecParam *c);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_STMPROC_DEBUG_H */
