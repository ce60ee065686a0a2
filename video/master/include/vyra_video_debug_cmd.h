/*
 * The "jbxv" debug command group of the video service: its registration with the debug shell,
 * the reply layer every handler of the group answers through, the argument parser, and the
 * handlers of the group.
 *
 * Handler contract: int handler(argc, argv, replyA, replyB). argv holds the argc words typed
 * after the command word; replyA and replyB go unchanged to every send; 0 when the request was
 * answered, 1 when it was refused.
 */
#ifndef VYRA_VIDEO_DEBUG_CMD_H
#define VYRA_VIDEO_DEBUG_CMD_H

#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

struct VyraOmSshCmdEntry;

typedef int (*JbxvDbgHandler)(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

/* The reply buffer's size and the fill at which the accumulated text is sent. */
#define JBXV_DBG_OUT_BUF_LEN 3700
#define JBXV_DBG_OUT_FLUSH_LEN 3189
/* What JBXV_Char2Uint gives for a text that is not one whole decimal number. */
#define JBXV_CHAR2UINT_INVALID 0xFFFFFFFu

/* One handler call's state of the accumulating printer. */
typedef struct JbxvDbgOutCtx {
    uint32_t replyA;
    uint32_t replyB;
    int32_t used;  /* characters accumulated and not yet sent */
    uint32_t sends; /* pieces sent so far */
} JbxvDbgOutCtx;

/* ---- Registration ------------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API void JBXV_RegDebugFun(void);
/* The group's command table (empty) and its count 0; nothing when either pointer is null. */
VYRA_VIDEO_MASTER_API void JBXV_DEBUG_GetCommands(const struct VyraOmSshCmdEntry **table, uint32_t *count);
VYRA_VIDEO_MASTER_API void JbxvSshServerStart(void);

/* ---- Reply layer -------------------------------------------------------------------------- */
/* The reply buffer of the calling thread (JBXV_DBG_OUT_BUF_LEN characters). */
VYRA_VIDEO_MASTER_API char *JbxvDbgOutBuf(void);
/* Appends formatted text, sending whenever JBXV_DBG_OUT_FLUSH_LEN characters are reached: 0, or 1
   for an invalid context or a text that does not fit. */
VYRA_VIDEO_MASTER_API int JbxvDbgPrintHelp(JbxvDbgOutCtx *ctx, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
/* Sends ctx->used characters of text and counts the piece. */
VYRA_VIDEO_MASTER_API void JbxvDbgSend(JbxvDbgOutCtx *ctx, const char *text);
VYRA_VIDEO_MASTER_API void JbxvDbgVidPrintShowHelp(uint32_t replyA, uint32_t replyB);
/* Decimal text to number; JBXV_CHAR2UINT_INVALID for null, empty, trailing characters or overflow. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_Char2Uint(const char *text);
/* The operation log of a debug command: one line to the general log and to the video module log,
   level 3 "Command executed successfully: " or level 1 "Command executed failed: " before it. */
VYRA_VIDEO_MASTER_API void JbxvDbgOperLog(int ok, const char *source, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

/* ---- Handlers ----------------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int JbxvDbgVidLogPrint(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JBXV_DbgShow(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JBXV_DbgShowMsgInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvTraceOn(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvTraceOff(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_DEBUG_CMD_H */
