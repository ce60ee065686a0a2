// The FEC decoders of the receive channels: creation by capability, deletion, the switch, a new
// protocol and the SEC6 decoder's first sequence number.
#ifndef JBXV_SECCTRL_DEC_H
#define JBXV_SECCTRL_DEC_H

#include <cstdint>

#include "jbxv_stmproc_chn.h"
#include "jbxv_stmproc_internal.h"

namespace sec6 {
class JbxvSec6DecAdapt;
}

uint32_t JBXVStmSecCreateDec(StmProcRecvChn *recvChn);
uint32_t JBXVStmSec123CreateDec(StmProcRecvChn *recvChn);
uint32_t JBXVStmSec6CreateDec(StmProcRecvChn *recvChn);
uint32_t JBXVStmSec6InitDec(sec6::JbxvSec6DecAdapt *sec6Dec, StmProcRecvChn *recvChn);
uint32_t JBXVStmSecDeleteDec(StmProcRecvChn *recvChn);
uint32_t JBXVStmSec123DeleteDec(StmProcRecvChn *recvChn);
uint32_t JBXVStmSec6DeleteDec(StmProcRecvChn *recvChn);
uint32_t JBXVStmSetSecDecChnOpenFlag(StmProcRecvChn *recvChn);
uint32_t JBXVStmSecSetDecSwitch(StmProcRecvChn *recvChn, uint32_t on);
uint32_t JBXVStmSec6SetDecSwitch(StmProcRecvChn *recvChn, uint32_t on);
uint32_t JBXVStmSecCtrlDecChn(StmProcRecvChn *recvChn);
uint32_t JBXVStmSecSetDecVidPtl(StmProcRecvChn *recvChn, uint32_t protocol);
uint32_t JBXVStmSec6SetDecVidPtl(StmProcRecvChn *recvChn, uint32_t protocol);
void JBXVStmSec6SetFirstRtpSeqNum(uint32_t chnNo, uint16_t seq);
// One received packet: through the channel's FEC decoder when it has an initialised one, else
// straight to the depacketiser. The decoder, the depacketiser or the pool owns it afterwards.
uint32_t JBXVStmSecRtpDecProcess(StmProcRecvChn *recvChn, uint8_t *packet, uint32_t length);
uint32_t JBXVStmSec123RtpDecProcess(StmProcRecvChn *recvChn, uint8_t *packet, uint32_t length);
uint32_t JBXVStmSec6RtpDecProcess(StmProcRecvChn *recvChn, uint8_t *packet, uint32_t length);

// The whole FEC control for the channel handlers, send and receive side: what the stream
// processing installs at its start.
const StmProcFecCtrlFns *JbxvStmSecCtrlFns();

#endif
