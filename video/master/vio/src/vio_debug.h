// The diagnostics of the input/output logic: its debug-line ring, its message record and the
// dot-trace counters, and the debug shell's "vio" commands that print them.
#ifndef VIDEO_VIO_DEBUG_H
#define VIDEO_VIO_DEBUG_H

#include <cstdint>

#include "vyra_video_task_msg.h"
#include "vyra_video_vio.h"

#define VIO_LOG_RING_NUM 3000u
#define VIO_LOG_FUNC_LEN 128u
#define VIO_LOG_TEXT_LEN 256u
#define VIO_MSG_RECORD_NUM 1000u
#define VIO_MSG_CONTENT_LEN 5000u
#define VIO_DOT_NUM 200u
#define VIO_DBG_OUT_LEN 9216u
#define VIO_DBG_TEST_INFO_LEN 2048u

struct VioLogEntry {
    VIO_S_SYS_TIME time;
    uint32_t line;
    char function[VIO_LOG_FUNC_LEN];
    char text[VIO_LOG_TEXT_LEN];
};

struct VioMsgEntry {
    int32_t contentIndex; // -1: the message's data was not kept
    JBXV_S_MESSAGE stMsg;
    VIO_S_SYS_TIME time;
};

struct VioMsgContent {
    uint32_t msgId;
    uint8_t data[VIO_MSG_CONTENT_LEN];
};

struct VioMsgRecord {
    uint32_t next;
    uint32_t sum;
    VioMsgEntry astMsgList[VIO_MSG_RECORD_NUM];
    uint32_t nextContent;
    uint32_t contentCount;
    VioMsgContent contents[VIO_MSG_RECORD_NUM];
};

void VIO_InitialLogRecord();
uint32_t VIO_GetVidLogCount();
uint32_t VIO_IsVidLogFull();
const VioLogEntry *VIO_GetVidLogPTR();
const char *VIO_ErrPrint(uint32_t low, uint32_t high);
uint32_t VioDotCount(uint32_t index);
// Reads the message record (null before it exists) or the ring under their locks.
void VioWithMsgRecord(void (*read)(const VioMsgRecord *rec, void *ctx), void *ctx);
void VioWithLogRing(void (*read)(const VioLogEntry *ring, uint32_t index, uint32_t full, void *ctx), void *ctx);

// Tests: the message record emptied as at its start.
void VioDebugSeamResetRecord();

// The "vio" commands of the debug shell: (argument count, arguments, connection handles).
int VioMDebugGetShow(uint32_t argc, char **argv, uint32_t h1, uint32_t h2);
int VioDbgPrintMsg(uint32_t argc, char **argv, uint32_t h1, uint32_t h2);
int VioDbgVidLogPrint(uint32_t argc, char **argv, uint32_t h1, uint32_t h2);
int VioDbgSetEptzParam(uint32_t argc, char **argv, uint32_t h1, uint32_t h2);
int VyraVideoDebugPrintMsgContent(uint32_t argc, char **argv, uint32_t h1, uint32_t h2);
int VIO_LogicCtrlDebugGetTestInfo(uint32_t h1, uint32_t h2);
// The registered command records and their count.
struct VyraOmSshCmdEntry;
void VIO_DEBUG_GetCommands(const VyraOmSshCmdEntry **cmds, uint32_t *count);

#endif
