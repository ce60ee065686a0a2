// Inside the decoder side of main control: the records it reads from the codec task, the
// calls it makes to the conference media control that a test may record, and the seams of the
// conference flags and the loop state.
#ifndef VIDEO_MAIN_CTRL_DEC_SIDE_H
#define VIDEO_MAIN_CTRL_DEC_SIDE_H

#include <cstddef>
#include <cstdint>

#include "jbxv_codec_ctrl.h"
#include "stmproc_records.h"
#include "vyra_video_conf.h"
#include "vyra_video_task_msg.h"

// ---- Records of the codec task -------------------------------------------------------------
// The decoder state report (VID_SUB_REPORT_DEC_STATE) is StmProcDecStatus, the format report
// (VID_SUB_REPORT_DEC_FORMAT) JbxvDecFormatReport: both as the codec task writes them.
constexpr uint32_t kJbxvDecStateReportLen = sizeof(StmProcDecStatus);
constexpr uint32_t kJbxvDecFmtReportLen = sizeof(JbxvDecFormatReport);

// The 80-byte command record the decoder side sends to the stream-processing tasks.
constexpr uint32_t kJbxvDecCmdLen = 80u;
// The 108-byte I-frame request to an encoder's stream-processing task.
constexpr uint32_t kJbxvEncCmdLen = 108u;
// The 512-byte wallpaper parameter.
constexpr uint32_t kJbxvWallpaperParamLen = 512u;
// Mouse data from the OS video layer, at most.
constexpr uint32_t kJbxvMouseDataMax = 4096u;
// The zeroed head of a mouse buffer to the switch.
constexpr uint32_t kJbxvMouseHeadLen = 12u;

// The receive statistics of a decoder stream that the state report fills, kept in the stream
// record's run-time counters (cleared with them by a delete): read and written by copy.
bool JbxvMcDecChrGet(uint32_t decStmNo, JBX_V_DEC_CHR_STATISTICS *out);
bool JbxvMcDecChrPut(uint32_t decStmNo, const JBX_V_DEC_CHR_STATISTICS &chr);

// ---- Calls a test may record (null: the conference media control's own) --------------------
struct JbxvMcDecSideCalls {
    uint32_t (*slaveCpus)(uint32_t *list, uint32_t capacity);
    uint32_t (*onlySlaveCpuDecoder)(uint32_t stmType);
    uint32_t (*loopLcStm)(uint32_t encPort, uint32_t channel, uint32_t decPort, uint32_t outside);
    uint32_t (*stopLoopLcStm)(uint32_t encPort);
    uint32_t (*loopRmStm)(uint32_t srcChn, uint32_t decStm, uint32_t dstChn, uint32_t encStm);
    uint32_t (*stopLoopRmStm)(uint32_t srcChn);
    uint32_t (*dealSetIFrame)(uint32_t encStm, uint32_t force);
    uint32_t (*reqIFrame)(uint32_t decStm);
    // Called after the encoder port's destination decoder port changed (the order the tests see).
    void (*dstDecPortSet)(uint32_t encPort, uint32_t decPort);
};
JbxvMcDecSideCalls &JbxvMcSeamDecSideCalls();

// The conference flags, the discard mode and the loop flag back to their start values.
void JbxvMcSeamResetDecSide();
// The local loop outside a conference (set by the local-loop start; read here).
void JBXV_SetLocLoopNoConf(uint32_t value);

// A decoder frozen (bFreeze 1) or released (0) by the stream-processing control of every CPU of
// the port's list: 0 when every CPU was sent to (an empty list sends nothing), 1 on the first
// failure (the CPUs before it keep the message). The re-decode mode flag stored: 0.
uint32_t JBXV_McFreezeDecoder(uint32_t decNo, uint32_t bFreeze);
uint32_t JbxvMcSetReDecModeIcon(uint32_t flag);
// The send of one freeze command to VSPC of a CPU (a test's, wrapping the real one); null
// restores the real send.
using JbxvMcFreezeSendFn = int (*)(uint32_t cpu, const TagJbxvSmsg &req);
void JbxvMcSeamSetFreezeSend(JbxvMcFreezeSendFn fn);

// The decoder ports' I-frame request windows back to zero (the process start).
void JbxvMcSeamResetDecIFrmWindows();

// The client's names that notifications go to, as the initialisation request stores them.
void JbxvMcSeamSetNorthRegister(const char *proc, const char *task);

#endif
