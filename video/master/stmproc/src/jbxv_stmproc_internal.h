// Inside the stream processing: its trace line, its locks, the dispatch tables of its three
// tasks and the seams the tests reach them through.
#ifndef JBXV_STMPROC_INTERNAL_H
#define JBXV_STMPROC_INTERNAL_H

#include <cstdint>

#include "jbxv_stmproc_chn.h"
#include "video_master_internal.h"
#include "vyra_os_sem.h"
#include "vyra_video_stmproc.h"

// Traces of the stream processing run at their own level under the module text "SP".
#define SP_TRACE(level, ...) \
    JBXV_Trace(JBXV_GetSpTraceLevel(), (level), "SP", __func__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

// The other three locks (semaphores of count 1) beside the exported decoder lock: the encoder
// lock and the two FEC locks.
extern OsSem g_stmProcEncStmSem;
extern OsSem g_stVidSecSem;
extern OsSem g_stVidSec6DecSem;

// The lock a VSPC handler holds.
enum class StmProcLock : uint8_t { kNone, kEnc, kDec };

// A VSPC handler: 0 when it has disposed of the message's buffer itself, else non-zero (the
// dispatcher then gives the buffer back).
using StmProcCtrlHandler = uint32_t (*)(JbxvStmProcMsg *msg);

struct StmProcCtrlEntry {
    uint16_t msgId;
    const char *name;
    StmProcCtrlHandler handler; // null until the handler is built: the unknown-id path
    StmProcLock lock;
};

// The 32 rows of VSPC's table.
const StmProcCtrlEntry *JbxvStmProcCtrlTable();
// The row of a message id, null when VSPC has none.
const StmProcCtrlEntry *JbxvStmProcCtrlFind(uint16_t msgId);
// Steps 3 to 6 of the VSPC dispatch on a parsed message (the handler of the bus calls it).
void JBXVStmProcCtrlMsgDeal(JbxvStmProcMsg *msg);

// The encoded-frame packing of VSPS (0x6020) and the packet intake of VSPR (0x6014); each is set
// by the part of the stream processing that builds it. The packing step never owns the frame's
// buffer; the receive step owns the packet from the call on.
using StmProcStepFn = uint32_t (*)(JbxvStmProcMsg *msg);
void JbxvStmProcSetEncRawStep(StmProcStepFn fn);
void JbxvStmProcSetDecRtpStep(StmProcStepFn fn);

// The next RTP sequence number of a send channel's packer (0 without packer), and the value it
// continues from (an encoder re-created in place keeps its stream's numbering).
uint32_t GetSeqNoFromChn(const StmProcSendChn *sendChn);
void SetOldSeqToChn(StmProcSendChn *sendChn, uint32_t seq);

// The three buffer callbacks of every payload packer channel (channel number first: 0-11
// send, 12-61 receive), and the road of a send channel's finished packet to VLCM.
int32_t RFC3984GetFreeRTPBuf(uint32_t chnNo, uint8_t **buffer, uint32_t *size);
int32_t RFC3984RtnFreeRTPBuf(uint32_t chnNo, uint8_t *buffer, int32_t length);
int32_t RFC3984SendFullRTPBuf(uint32_t chnNo, uint8_t *buffer, int32_t length, uint32_t frameWord);
uint32_t RFC3984SendChnSendFullRTPBuf(uint32_t sendIndex, uint8_t *buffer, int32_t length);
int32_t JBXVStmProcRecvChnSendFullRTPBuf(uint32_t chnNo, uint8_t *buffer, int32_t length, uint32_t frameWord);
// The longest packet above 2047 bytes a send channel passed on (0: none).
uint32_t JbxvStmProcOverLongSend();
// The frame reassembly a receive channel's packets go to, H.264 and H.265, set by the part of
// the stream processing that builds it; it owns a packet from the call on (null, 0: drop the
// frame being assembled; a buffer with length 0: look only, the caller gives it back).
using StmProcUnpackFn = uint32_t (*)(StmProcRecvChn *chn, uint8_t *packet, int32_t length);
void JbxvStmProcSetUnpackStep(StmProcUnpackFn h264, StmProcUnpackFn h265);

// The idle values of both tables and their default buffer functions (part of JBXVStmProcInit).
void JbxvStmProcInitChnTables();
// The message recorder made (or remade) empty; false when it cannot be allocated.
bool JbxvStmProcInitMsgRecord();
void JbxvStmProcFreeMsgRecord();
// The VSPS error counter, and the counters and switches back at their start values.
uint32_t JbxvStmProcSendErrCount();
void JbxvStmProcResetCounters();

// Whether mirrored decoding is on (main control's setting; off until it exists).
bool JbxvStmProcMirrorDecOn();

// ---- Seams for the tests ---------------------------------------------------------------------
// Mirrored decoding as main control's setting would give it (off until that setting exists).
void JbxvStmProcSeamSetMirrorDec(bool on);
// The millisecond clock of the stream processing (null: the system's run time).
void JbxvStmProcSeamSetClock(uint32_t (*clock)());
// Where a switched-on capture point's copy goes (null: nowhere, counted as failed), with the
// capture number (point + channel) and the stream direction.
using StmProcCaptureSink = uint32_t (*)(uint32_t channel, uint32_t direction, uint32_t number, const void *buffer,
                                        uint32_t length);
void JbxvStmProcSeamSetCaptureSink(StmProcCaptureSink sink);
// Copied and failed counts of a capture point (index 0..4 in the order 9400, 9500, 9600, 9700,
// 9900).
uint32_t JbxvStmProcSeamCaptureCount(uint32_t pointIdx, bool failed);

#endif
