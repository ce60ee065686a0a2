// Inside the decoder side of main control: the records it reads from the codec task, the
// calls it makes to the conference media control that a test may record, and the seams of the
// conference flags and the loop state.
#ifndef VIDEO_MAIN_CTRL_DEC_SIDE_H
#define VIDEO_MAIN_CTRL_DEC_SIDE_H

#include <cstddef>
#include <cstdint>

#include "vyra_video_conf.h"
#include "vyra_video_task_msg.h"

// ---- Records of the codec task -------------------------------------------------------------
// The decoder state report (VID_SUB_REPORT_DEC_STATE), read by byte offset.
constexpr uint32_t kJbxvDecStateReportLen = 344u;
namespace dec_state {
constexpr size_t kDecNo = 0u;
constexpr size_t kBitRate = 12u;
constexpr size_t kStmFr = 16u;
constexpr size_t kStmFr2 = 20u;
constexpr size_t kWidth = 32u;
constexpr size_t kHeight = 36u;
constexpr size_t kDecOk = 40u;
constexpr size_t kDecErr = 44u;
constexpr size_t kDecAll = 48u;
constexpr size_t kDecI = 52u;
constexpr size_t kErrInOneMin = 60u;
constexpr size_t kOkI = 64u;
constexpr size_t kBytes = 72u;
constexpr size_t kIdrBytes = 80u;
constexpr size_t kDelays = 88u; // maximum, minimum, mean, current
constexpr size_t kNoDecData = 156u;
constexpr size_t kRedBytes = 160u;
constexpr size_t kDecFail = 168u;
constexpr size_t kOverTime = 176u;
constexpr size_t kErr180 = 180u;
constexpr size_t kErr184 = 184u;
constexpr size_t kErr188 = 188u;
constexpr size_t kCpuId = 192u;
constexpr size_t kColorGamut = 200u;
constexpr size_t kProfile = 208u;
constexpr size_t kOut650 = 220u;
constexpr size_t kOut400 = 224u;
constexpr size_t kOut200 = 228u;
constexpr size_t kOutSumSec = 328u;
} // namespace dec_state

// The decoder format report (VID_SUB_REPORT_DEC_FORMAT), 20 words.
struct JbxvDecFmtReport {
    uint32_t decNo;
    uint32_t words1[5];
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t zero9;
    uint32_t frameRate;
    uint32_t reserved; // the word that follows the frame rate, 0 from the codec task
    uint32_t words12[4];
    uint32_t cpuId;
    uint32_t colorDepth;
    uint32_t colorGamut;
    uint32_t dynamicRange;
};
static_assert(sizeof(JbxvDecFmtReport) == 80u, "format report on the wire");
static_assert(offsetof(JbxvDecFmtReport, format) == 24u, "format offset");
static_assert(offsetof(JbxvDecFmtReport, frameRate) == 40u, "frame rate offset");
static_assert(offsetof(JbxvDecFmtReport, cpuId) == 64u, "cpu id offset");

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

// The I-frame request of an encoder stream (the encoder side's; a missing one fails).
uint32_t JBXV_DealSetIFrame(uint32_t encStmNo, uint32_t force) __attribute__((weak));

#endif
