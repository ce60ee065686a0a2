// Inside the debug shell: the line printers of main control's listings, each given the reply
// context and a record (a null record is traced and prints nothing).
#ifndef JBXV_MAIN_CTRL_DEBUG_H
#define JBXV_MAIN_CTRL_DEBUG_H

#include <cstdint>

#include "vyra_video_conf.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_main_ctrl_debug.h"

void JBXV_DbgGetMcDecStreamInfo(JbxvDbgOutCtx *ctx, const JbxvDecPortInfo *port);
void JBXV_DbgGetMcDecPortProInfo(JbxvDbgOutCtx *ctx, const JbxvDecPortInfo *port);
void VIDM_DbgGetMcDecPortExtendInfo(JbxvDbgOutCtx *ctx, const JbxvDecPortInfo *port);
void JBXV_DbgGetMcEncStreamInfo(JbxvDbgOutCtx *ctx, const JbxvEncPortInfo *port);
void JBXV_DbgGetMcEncPortProInfo(JbxvDbgOutCtx *ctx, const JbxvEncPortInfo *port);
void JBXV_DbgGetMcEncPortExtendInfo(JbxvDbgOutCtx *ctx, const JbxvEncPortInfo *port);

// The adapter report of commadpinfo get.
void JBXV_CommAdpInfoPrint(JbxvDbgOutCtx *ctx);
// The room shows 7 and 8 format into (0 restores the reply buffer's size).
void JbxvMainCtrlDebugSeamSetBufLen(int32_t len);

#endif
