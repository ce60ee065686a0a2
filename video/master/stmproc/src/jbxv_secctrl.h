// The loss-driven FEC control of the send channels: loss reports and the level they choose, the
// close after a quiet time, the dynamic redundancy cycle, a new bit rate while FEC runs and the
// rate reports to main control and the codec. All of it runs on VSPC; only the bit counter of
// the redundancy cycle grows on VSPS, as an atomic word of the channel record.
#ifndef JBXV_SECCTRL_H
#define JBXV_SECCTRL_H

#include <cstdint>

#include "jbxv_stmproc_chn.h"
#include "jbxv_stmproc_internal.h"
#include "vyra_video_stmproc.h"

// Held around every call into a VidEc object or a SEC6 encoder (never while taking it again).
class StmProcSecLock {
public:
    StmProcSecLock() { JBXVStmProcAdaptSmP(&g_stVidSecSem); }
    ~StmProcSecLock() { JBXVStmProcAdaptSmV(&g_stVidSecSem); }
    StmProcSecLock(const StmProcSecLock &) = delete;
    StmProcSecLock &operator=(const StmProcSecLock &) = delete;
};

// What a send channel's FEC encoder reports of itself: 0 when it could be read.
uint32_t JBXVStmSecGetEncOpen(StmProcSendChn *sendChn, uint32_t *open);

uint32_t JBXVStmProcIsSecDynamicRs(const StmProcSendChn *sendChn);
uint32_t JBXVStmProcIsSec3DynamicRs(const StmProcSendChn *sendChn);

// The level of one report (the counters moved), of a Reed-Solomon channel with loss, and the
// level a new encoder starts at.
uint32_t JBXVStmSecGetCurLostLevel(StmProcSendChn *sendChn, uint32_t lossRate, uint32_t consecutive);
uint32_t JBXVStmSecGetCurLostLevelWithLoss(StmProcSendChn *sendChn, uint32_t lossRate, uint32_t consecutive);
uint32_t JBXVStmSecGetInitLostLevel(const StmProcSendChn *sendChn, uint32_t lossRate, uint32_t consecutive);
// The larger of the SEC6 rate and run levels.
uint32_t JBXVStmSecSec6MapLevel(uint32_t lossRate, uint32_t consecutive);
// 1 when the level changes (to *finalLevel).
uint32_t JBXVStmJudgeChangeLostLevel(StmProcSendChn *sendChn, uint32_t *finalLevel, uint32_t previous,
                                     uint32_t current, uint32_t needed);

uint32_t JBXVStmSecDealLstRate(StmProcSendChn *sendChn, uint32_t lossRate, uint32_t consecutive);
uint32_t JBXVStmSecSetLostRate(StmProcSendChn *sendChn, uint32_t lossRate, uint32_t consecutive, uint32_t encOpen);
uint32_t JBXVStmSecCloseSecByLstRate(StmProcSendChn *sendChn, uint32_t encOpen);
uint32_t JBXVStmSecCloseSecPreproccess(StmProcSendChn *sendChn);
uint32_t JBXVStmIsSecClosed(uint32_t a, uint32_t b, uint32_t c);

float JBXVStmProcGetAllowBandRateByCallBitRate(uint32_t mode, uint32_t callBitRate);
int32_t JBXVStmProcCalcRsDynRednRate(float measured, float allowed, int32_t rate);
uint32_t JBXVStmProcGetRsDynRednRateUpdateCycle(uint32_t bitRate);
uint32_t JBXVStmProcUpdateDynamicRednRate(StmProcSendChn *sendChn);

uint32_t JBXVStmSecSetBitRate(StmProcSendChn *sendChn, uint32_t bitRate);
uint32_t JBXVSecReportBitandFrmRate(StmProcSendChn *sendChn, uint32_t reportAirAux, uint32_t adjustFrameRate);
uint32_t JBXVStmProcSetMaxSliceSize(StmProcSendChn *sendChn);

// VSPC's handlers of the remote (0x6017) and local (0x6018) loss rates and the one-second tick
// (0x6022), and the tick's work.
uint32_t JBXVStmProcSetRemoteLostRate(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetLocalLostRate(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcCtrlOneSecondTimer(JbxvStmProcMsg *msg);
// The air-auxiliary encoder report (0x201a) with its FEC words filled, on to main control.
uint32_t JBXVStmProcReportAirEncStatue(JbxvStmProcMsg *msg);
// The encoder (0x2015) and decoder (0x2016) state reports with their FEC words filled, and the
// decoder format report (0x200e) kept in the receive channel, on to main control; 0 or 1.
uint32_t JBXVStmProcReportEncStatue(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcReportDecStatue(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcReportDecFormat(JbxvStmProcMsg *msg);
// The decoder report's statistics: snapshots, O&M lines, the recovery-failure check and the
// ten-minute fault line that moves the kept error counters on.
void JBXVStmProcDecTimerTask(StmProcDecStatus *decStatus);
void JBXVStmProcRecordDecErr(uint32_t decNo, uint32_t *last, const uint32_t *current, const StmProcRecvChn *recvChn);
uint32_t JBXVStmProcUpdateSecState();

#endif
