// Inside the debug shell: the line printers of main control's listings, each given the reply
// context and a record (a null record is traced and prints nothing).
#ifndef JBXV_MAIN_CTRL_DEBUG_H
#define JBXV_MAIN_CTRL_DEBUG_H

#include "vyra_video_conf.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_main_ctrl_debug.h"

void JBXV_DbgGetMcDecStreamInfo(JbxvDbgOutCtx *ctx, const JbxvDecPortInfo *port);
void JBXV_DbgGetMcDecPortProInfo(JbxvDbgOutCtx *ctx, const JbxvDecPortInfo *port);
void VIDM_DbgGetMcDecPortExtendInfo(JbxvDbgOutCtx *ctx, const JbxvDecPortInfo *port);
void JBXV_DbgGetMcEncStreamInfo(JbxvDbgOutCtx *ctx, const JbxvEncPortInfo *port);
void JBXV_DbgGetMcEncPortProInfo(JbxvDbgOutCtx *ctx, const JbxvEncPortInfo *port);
void JBXV_DbgGetMcEncPortExtendInfo(JbxvDbgOutCtx *ctx, const JbxvEncPortInfo *port);

#endif
