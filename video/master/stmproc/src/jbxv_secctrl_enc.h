// The FEC encoders of the send channels: creation, deletion, switch, capability change and the
// packets of the packer through them.
#ifndef JBXV_SECCTRL_ENC_H
#define JBXV_SECCTRL_ENC_H

#include <cstdint>

#include "jbxv_stmproc_chn.h"
#include "jbxv_stmproc_internal.h"
#include "vyra_video_videc.h"

namespace sec6 {
struct TagSec6EncInitialParam;
}

// The scheme's parameters from the tables for a new encoder (written through its setters right
// after its initialisation); 1 when the protocol and capability have no scheme.
uint32_t JBXVSecInitParam(StmProcSendChn *sendChn, EcEncParams *params, uint32_t cap, uint32_t proto);
uint32_t JBXVSecH264RsInitParam(StmProcSendChn *sendChn, EcEncParams *params);
uint32_t JBXVStmSecMallocSechandle(TagVidEcMemRec *memTab, int32_t count, int32_t limit);
void JBXVStmSecFreeSecHandle(TagVidEcMemRec *memTab, int32_t count);
// The open decision at every creation.
void JBXVStmSecProcIfOpenSec(StmProcSendChn *sendChn);
uint32_t JBXVStmSecCreateEnc(StmProcSendChn *sendChn);
uint32_t JBXVStmSec123CreateEnc(StmProcSendChn *sendChn);
uint32_t JBXVStmSec6CreateEnc(StmProcSendChn *sendChn);
uint32_t JBXVStmSetSec6IntialParam(StmProcSendChn *sendChn, sec6::TagSec6EncInitialParam *param);
uint32_t JBXVStmSec6ResetEnc(StmProcSendChn *sendChn);
uint32_t JBXVStmSecDeleteEnc(StmProcSendChn *sendChn);
uint32_t JBXVStmSecDeleteSec6Enc(StmProcSendChn *sendChn);
uint32_t JBXVStmSecSetEncSwitch(StmProcSendChn *sendChn, uint32_t on);
uint32_t JBXVStmSecSetEncCap(StmProcSendChn *sendChn, uint32_t newCap);
// One packet of the packer; the encoder or VLCM owns it from the call on, or it is back in its
// pool (length out of range).
uint32_t JBXVStmSecRtpEncProcess(StmProcSendChn *sendChn, uint8_t *packet, uint32_t length);
uint32_t JBXVStmSec6RtpEncProcess(StmProcSendChn *sendChn, uint8_t *packet, uint32_t length);
uint32_t JBXVStmSec6ErrSendRtp(StmProcSendChn *sendChn, uint8_t *packet, uint32_t length);
void JBXVStmStatisticSec6Time(StmProcSendChn *sendChn, uint32_t length, uint32_t redundancy, uint32_t elapsed);

// The FEC control's send-side calls for the channel handlers (the receive-side entries null).
const StmProcFecCtrlFns *JbxvStmSecCtrlSendFns();
// The FEC control's part in dynamic Reed-Solomon packing: whether it is on for a channel, and
// the planning of the next group for a frame.
const StmProcDynRsFns *JbxvStmSecDynRsFns();

#endif
