// Inside the encoder side of the main control: the small steps its units share (tracing and
// recording a message, the 108-byte command to the stream processing of a CPU, the limit trace),
// and the seams its tests use.
#ifndef VIDEO_MAIN_CTRL_ENC_INTERNAL_H
#define VIDEO_MAIN_CTRL_ENC_INTERNAL_H

#include <cstdint>

#include "conf_internal.h"
#include "video_master_internal.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_task_msg.h"

// Failure lines that go to the trace and the log with the same text.
#define MC_ENC_FAIL(...)          \
    do {                          \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

constexpr uint32_t kMcEncStmFirst = VIDEO_LOC_STREAM_FIRST;  // 96
constexpr uint32_t kMcEncStmEnd = VIDEO_LOC_STREAM_BUTT;     // 108
constexpr uint32_t kMcNoCpu = 0xFFFFFFFFu;
// The command record of the stream-processing task: 27 words.
constexpr uint32_t kMcCmdLen = 108u;
constexpr uint32_t kMcCmdWords = kMcCmdLen / 4u;

inline bool McIsEncStm(uint32_t stm)
{
    return stm >= kMcEncStmFirst && stm < kMcEncStmEnd;
}

// The message traced under its name at the service's trace level, then recorded in the debug
// shell's message record.
void McEncTraceMsg(const char *name, const JBXV_S_MESSAGE *msg);
void McEncTraceAndRecord(const char *name, const JBXV_S_MESSAGE *msg);

// A 108-byte command (the words given, the rest zero) in a buffer of type 1 to VSPC on `cpu`:
// 0 sent (VSPC owns the buffer), 1 no buffer (nothing sent), 2 the send failed (the buffer back).
enum class McCmdResult { kSent, kNoBuffer, kSendFailed };
McCmdResult McSendVspcCmd(uint32_t cpu, uint16_t msgId, const uint32_t (&words)[kMcCmdWords]);
// A bare request {0, 24, id, sub, p1, 0} to `task` on `cpu` from VCTL of `fromCpu`: 0 sent.
int McSendBare(uint32_t fromCpu, uint32_t cpu, uint32_t task, uint16_t msgId, uint16_t sub, uint32_t p1);

// The port's I-frame window: the last time a request was sent to it and its pending flag.
struct McIFrmWindow {
    uint32_t lastSent;
    uint32_t pending;
};
McIFrmWindow McSeamIFrmWindow(uint32_t port);
void McSeamResetIFrmWindows();

// The encoder side's message handlers (VCTL, the conference-management table). "lock" marks
// those that take m_stJbxvMcConfSem themselves.
void JBXV_McDealConfStartMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealConfEndMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealEncOneStmMsg(const JBXV_S_MESSAGE *msg);      // lock
void JBXV_McDealEncReCreateMsg(const JBXV_S_MESSAGE *msg);    // lock, then the capture lock
void JBXV_McDealSWEncReCreateMsg(const JBXV_S_MESSAGE *msg);    // lock
void JBXV_McDealDelEncStmMsg(const JBXV_S_MESSAGE *msg);      // lock
void JBXV_McDealSetFastUpdateMsg(const JBXV_S_MESSAGE *msg);  // lock
void JBXV_McDealSetEncTNDCapMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealEncReportStateMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealEncUpdateParamsMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealAirEncReportStateMsg(const JBXV_S_MESSAGE *msg);
void JBXV_EncRsrcInsufficient(const JBXV_S_MESSAGE *msg);     // lock
void JBXV_McDealEncOverloadStautsReportMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealEncCreateResultMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealEncDeleteResultMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealSecSetAirAuxEncBitRateMsg(const JBXV_S_MESSAGE *msg);  // lock
void JBXV_McDealSetEncBitRateMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealSetEncFrameRateMsg(const JBXV_S_MESSAGE *msg);  // lock
void JbxvMcDealSetEncStartFlag(const JBXV_S_MESSAGE *msg);      // lock
void JBXV_McDealLostRateMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealSetFrAdaptModeMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealSetRtpFlowCtrlModeMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealSetIsAuxDelayMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealSetSecCloseTimeMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealEnableSecHP10PerMsg(const JBXV_S_MESSAGE *msg);
void JBXV_McDealSetMaxNaluSizeMsg(const JBXV_S_MESSAGE *msg);

// The steps of the handlers (results as the handlers log them).
uint32_t JBXV_McDealFastUpdate(const JBXV_S_MESSAGE *msg);
uint32_t JBXV_McDealSetEncTNDCap(const JBXV_S_MESSAGE *msg);
// The report steps over the report's words (the handler checked the length).
uint32_t JBXV_McDealEncReportState(const uint32_t *words32);
uint32_t JBXV_McDealEncUpdateParams(const uint32_t *words4);
uint32_t JBXV_McDealAirEncReportState(const uint32_t *words16);
uint32_t JBXV_McDealSecSetAirAuxEncBitRate(uint32_t encPortNo, uint32_t bitRate);
uint32_t JBXV_McDealSetEncBitRate(const JBXV_S_MESSAGE *msg);
uint32_t JBXV_McDealSetEncFrameRate(const JBXV_S_MESSAGE *msg);
uint32_t JbxvMcSetEncStartFlag(const JBXV_S_MESSAGE *msg);
// Sends the start flag kept for a port whose encoder was not created yet (once it is).
void JbxvMcSendParkedEncStartFlag(uint32_t portNo);
void JBXV_McDealLostRate(const JBXV_S_MESSAGE *msg);
void JBXV_McSetFrAdaptMode(void);
uint32_t JBXV_McDealSetMaxNaluSize(uint32_t size);
// The frame-rate steps: the user's configured rate (above 60: 255, automatic), the rate from the
// configuration and the sizes, and the channel's rate scaled to the encoder port's picture.
uint32_t JBXV_McSetUICfgFr(uint32_t frameRate);
uint32_t JBXV_GetFrByCfgFrameRate(const JbxvStmEncInfo *stm, const JbxvEncPortInfo *port, uint32_t portNo,
                                  const JbxvStmEncCfgInfo *cfg);
uint32_t JBXV_AdjFrByEncChnParam(uint32_t portNo, uint32_t chnFmt, uint32_t chnFr);

#endif
