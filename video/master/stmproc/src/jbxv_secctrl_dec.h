// The FEC decoders of the receive channels: creation by capability, deletion, the switch, a new
// protocol and the SEC6 decoder's first sequence number.
#ifndef JBXV_SECCTRL_DEC_H
#define JBXV_SECCTRL_DEC_H

#include <cstdint>

#include "jbxv_stmproc_chn.h"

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

#endif
