// The transmission tables: where each encoder port's packets go (the switch, a loop to a
// decoder port), which received stream feeds which decoder port or loops back to the switch,
// and the air-aux decoder stream; with the loss bookkeeping from RTP sequence numbers and the
// per-second packet counts. Main control writes the tables under their semaphores; the packet
// tasks read them without, word by word.
#include <atomic>
#include <cstring>

#include "conf_send_path.h"
#include "vyra_video_timer.h"

extern OsSem m_stJBXVRmStmSem;
extern OsSem m_stJBXVLcStmSem;
extern OsSem m_stJBXVCapStmSem;

namespace {

// Marks an unset channel or stream number and is also the exclusive upper bound for a given one: 0
// to 254 are accepted, 255 and above refused. Port fields use their own BUTT value for "unset".
constexpr uint32_t kNone255 = 255u;

// One row per encoder port, indexed by the port number. The send flag and the loop flag share the
// row and its ulEncPort, so stopping one must not wipe what the other still uses. Static storage
// starts as zeroes, and zero is a valid channel, stream or port number; the "unset" marks appear
// only after a reset has run.
JbxvLcTransInfo m_astLcTransInfo[JBXV_ENC_PORT_BUTT];
JbxvRmTransInfo m_astRmTransInfo[kJbxvRmTransNum];
JbxvAirAuxTransInfo g_stAirAuxTransInfo;
uint32_t g_lcPrevSeq[JBXV_ENC_PORT_BUTT];
// Kept outside the rows, so JbxvInitStmInConf leaves these numbers in place. For a reset remote
// row that does no harm, because its prevSeqValid goes back to zero and the old number is then
// ignored.
uint32_t g_rmPrevSeq[kJbxvRmTransNum];
uint32_t g_stmCounters[kCntStmCounterNum];
uint32_t g_stmCounters12[12];

uint32_t RealClock()
{
    return JBXV_CLK_getltime();
}
// Never holds null: it starts with the real clock, and JbxvStmSeamSetClock swaps null for it.
// JbxvStmNowMs therefore calls through it without a test.
std::atomic<JbxvStmClockFn> g_clock{RealClock};

// Holds a semaphore for the length of a scope, so the early returns in the functions below release
// it too. Copying is deleted because a second object would release the same semaphore twice.
class SemHold {
public:
    explicit SemHold(OsSem &s) : s_(s) { JBXV_sm_p(&s_); }
    ~SemHold() { JBXV_sm_v(&s_); }
    SemHold(const SemHold &) = delete;
    SemHold &operator=(const SemHold &) = delete;

private:
    OsSem &s_;
};

// Builds the idle row on the side and then stores it word by word, since packet tasks may read the
// row meanwhile and a plain struct assignment would bypass ConfStore. Takes no semaphore itself;
// JbxvInitStmInConf holds it around the call.
void ResetLc(JbxvLcTransInfo &r)
{
    // loopParam is the one field that outlives a reset, so it has to be read before the row is
    // overwritten.
    const uint32_t keep = ConfLoad(r.loopParam);
    JbxvLcTransInfo fresh{};
    fresh.ulEncPort = JBXV_ENC_PORT_BUTT;
    fresh.ulDstChnNo = kNone255;
    fresh.ulDstStmNo = kNone255;
    fresh.ulDecPort = JBXV_DEC_PORT_BUTT;
    fresh.loopParam = keep;
    fresh.word6 = 6u;
    const uint32_t *src = reinterpret_cast<const uint32_t *>(&fresh);
    uint32_t *dst = reinterpret_cast<uint32_t *>(&r);
    // Treats the row as an array of 32-bit words. A new field must keep the size a multiple of
    // four, or the division drops the tail and those bytes are not reset.
    for (size_t i = 0; i < sizeof r / sizeof(uint32_t); ++i) {
        ConfStore(dst[i], src[i]);
    }
}

// Works like ResetLc but carries nothing over. Both flags, prevSeqValid and the receive count
// become zero, so the next packet counted on this row is taken as its first.
void ResetRm(JbxvRmTransInfo &r)
{
    JbxvRmTransInfo fresh{};
    fresh.ulSrcChnNo = kNone255;
    fresh.ulSrcStmNo = kNone255;
    fresh.ulDecPort = JBXV_DEC_PORT_BUTT;
    fresh.ulDstChnNo = kNone255;
    fresh.ulDstStmNo = kNone255;
    const uint32_t *src = reinterpret_cast<const uint32_t *>(&fresh);
    uint32_t *dst = reinterpret_cast<uint32_t *>(&r);
    for (size_t i = 0; i < sizeof r / sizeof(uint32_t); ++i) {
        ConfStore(dst[i], src[i]);
    }
}

void ClearAirAuxCounters()
{
    for (uint32_t &c : g_stAirAuxTransInfo.counters) {
        ConfStore(c, 0u);
    }
}

// Returns the air-aux record to idle, including the tail words, which JbxvStopAirAuxDecStm leaves
// alone.
void ResetAirAux()
{
    JbxvAirAuxTransInfo &a = g_stAirAuxTransInfo;
    ConfStore(a.bDecSend, 0u);
    ConfStore(a.word1, 0u);
    ConfStore(a.ulDecPort, JBXV_DEC_PORT_BUTT);
    ConfStore(a.ulProto, JBXV_PROTO_NONE);
    ConfStore(a.ulSrcChnNo, kNone255);
    ConfStore(a.ulSrcStmNo, kNone255);
    ClearAirAuxCounters();
    ConfStore(a.tail[0], JBXV_ENC_PORT_BUTT);
    ConfStore(a.tail[1], kNone255);
    ConfStore(a.tail[2], kNone255);
}

// The RTP sequence number (bytes 2 and 3, big-endian).
uint32_t SeqOf(const uint8_t *rtp)
{
    return (static_cast<uint32_t>(rtp[2]) << 8) | rtp[3];
}

}  // namespace

// Hands out the live row, not a copy, and takes no semaphore: fields can change between two reads,
// so load them one by one with ConfLoad. A port out of range gives null.
JbxvLcTransInfo *JbxvLcTrans(uint32_t encPort)
{
    return encPort < JBXV_ENC_PORT_BUTT ? &m_astLcTransInfo[encPort] : nullptr;
}

JbxvRmTransInfo *JbxvRmTrans(uint32_t rmIdx)
{
    return rmIdx < kJbxvRmTransNum ? &m_astRmTransInfo[rmIdx] : nullptr;
}

JbxvAirAuxTransInfo *JbxvAirAuxTrans()
{
    return &g_stAirAuxTransInfo;
}

// An index out of range reads as 0, which looks the same as a counter that has not moved.
uint32_t JbxvStmCounter(uint32_t which)
{
    return which < kCntStmCounterNum ? ConfLoad(g_stmCounters[which]) : 0u;
}

void JbxvStmCount(uint32_t which)
{
    if (which < kCntStmCounterNum) {
        ConfInc(g_stmCounters[which]);
    }
}

uint32_t JbxvStmNowMs()
{
    return g_clock.load()();
}

// Replaces the time source behind JbxvStmNowMs, and so the one used for the counting windows.
// Passing null puts the real clock back.
void JbxvStmSeamSetClock(JbxvStmClockFn fn)
{
    g_clock.store(fn != nullptr ? fn : RealClock);
}

uint32_t JbxvStmSeamLcPrevSeq(uint32_t encPort)
{
    return encPort < JBXV_ENC_PORT_BUTT ? ConfLoad(g_lcPrevSeq[encPort]) : 0u;
}

uint32_t JbxvStmSeamRmPrevSeq(uint32_t rmIdx)
{
    return rmIdx < kJbxvRmTransNum ? ConfLoad(g_rmPrevSeq[rmIdx]) : 0u;
}

// The full reset: unlike JbxvInitStmInConf it also clears remote rows that are sending, the
// previous sequence numbers, the air-aux record and the counters. It takes no semaphore, so
// nothing else should be writing the tables during the call.
void JbxvStmResetTransTables()
{
    for (JbxvRmTransInfo &r : m_astRmTransInfo) {
        ResetRm(r);
    }
    for (JbxvLcTransInfo &r : m_astLcTransInfo) {
        ResetLc(r);
    }
    for (uint32_t &s : g_lcPrevSeq) {
        ConfStore(s, 0u);
    }
    for (uint32_t &s : g_rmPrevSeq) {
        ConfStore(s, 0u);
    }
    ResetAirAux();
    for (uint32_t &c : g_stmCounters) {
        ConfStore(c, 0u);
    }
    for (uint32_t &c : g_stmCounters12) {
        ConfStore(c, 0u);
    }
}

// Prepares the tables while leaving running remote streams alone. Local rows are all reset apart
// from their loopParam, whether active or not.
uint32_t JbxvInitStmInConf(void)
{
    {
        // The inner scope releases the remote semaphore before the local one is taken. The two are
        // never held together here, so no lock order between them arises.
        SemHold hold(m_stJBXVRmStmSem);
        for (JbxvRmTransInfo &r : m_astRmTransInfo) {
            // Only bSend protects a row: a remote row that loops without sending is reset as well.
            if (ConfLoad(r.bSend) == 0u) {
                ResetRm(r);
            }
        }
    }
    SemHold hold(m_stJBXVLcStmSem);
    for (JbxvLcTransInfo &r : m_astLcTransInfo) {
        ResetLc(r);
    }
    return 0u;
}

// ---- Local sending and loops --------------------------------------------------------------

uint32_t JbxvSendLcStm(uint32_t encPort, uint32_t dstChnNo, uint32_t dstStmNo)
{
    // The arguments are checked before the semaphore is taken, so a refused call neither waits nor
    // changes the row.
    if (encPort >= JBXV_ENC_PORT_BUTT) {
        CONF_FAIL("error ulEncPort(%u) out of range", encPort);
        return 1u;
    }
    if (dstStmNo >= kNone255) {
        CONF_FAIL("err ulDstStmNo(%u) out of range", dstStmNo);
        return 1u;
    }
    if (dstChnNo >= kNone255) {
        CONF_FAIL("err ulDstChnNo(%u) out of range", dstChnNo);
        return 1u;
    }
    SemHold hold(m_stJBXVLcStmSem);
    JbxvLcTransInfo &r = m_astLcTransInfo[encPort];
    // A port that is already sending is not refused. The old target is traced and then replaced,
    // so a caller may redirect a stream without stopping it first.
    if (ConfLoad(r.bSend) != 0u) {
        VM_TRACE_WARN("warnning ulEncPort[%u].bSend=true", encPort);
        VM_TRACE_WARN("old param ulEncPort=%u, ,ulDstChnNo=%u, ulDstStmNo=%u", ConfLoad(r.ulEncPort),
                      ConfLoad(r.ulDstChnNo), ConfLoad(r.ulDstStmNo));
    }
    ConfStore(r.ulEncPort, encPort);
    ConfStore(r.ulDstChnNo, dstChnNo);
    ConfStore(r.ulDstStmNo, dstStmNo);
    JbxvLcForgetRefusals(encPort);
    // The flag is stored after the port and the target, so a row being started does not turn
    // active before its destination has been written.
    ConfStore(r.bSend, 1u);
    return 0u;
}

uint32_t JbxvStopSendLcStm(uint32_t encPort)
{
    VM_TRACE_INFO("ulEncPort=%d,", static_cast<int>(encPort));
    if (encPort >= JBXV_ENC_PORT_BUTT) {
        CONF_FAIL("VIDM_StopSendLcStm() error ulEncPort=%u", encPort);
        return 1u;
    }
    SemHold hold(m_stJBXVLcStmSem);
    JbxvLcTransInfo &r = m_astLcTransInfo[encPort];
    // Read before the row is cleared below, because the channel would be 255 by then and the local
    // stream's ready state could no longer be found.
    const uint32_t chn = ConfLoad(r.ulDstChnNo);
    if (chn >= VIDEO_LOC_STREAM_FIRST && chn < VIDEO_LOC_STREAM_BUTT) {
        JbxvClearLocalOneReadyStmFull(chn);
    }
    if (ConfLoad(r.bSend) != 0u) {
        ConfStore(r.bSend, 0u);
        ConfStore(r.ulDstChnNo, kNone255);
        ConfStore(r.ulDstStmNo, kNone255);
        // The loop shares ulEncPort with the sending side, so the port is kept while bLoop is set.
        // Whichever of the two stops last sets it to BUTT.
        if (ConfLoad(r.bLoop) != 0u) {
            VM_TRACE_WARN("Stop Send Lc Stm,But still in loop Mode!");
        } else {
            ConfStore(r.ulEncPort, JBXV_ENC_PORT_BUTT);
        }
    }
    return 0u;
}

// Loops an encoder port to a decoder port, independently of sending: bSend and the switch target
// in the same row stay untouched. An existing loop is replaced with a warning.
uint32_t JbxvLoopLcStm(uint32_t encPort, uint32_t loopParam, uint32_t decPort, uint32_t loopOnly)
{
    if (encPort >= JBXV_ENC_PORT_BUTT) {
        CONF_FAIL("error ulEncPort(%u) out of range", encPort);
        return 1u;
    }
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("error ulDecPort(%u) out of range", decPort);
        return 1u;
    }
    SemHold hold(m_stJBXVLcStmSem);
    JbxvLcTransInfo &r = m_astLcTransInfo[encPort];
    VM_TRACE_INFO("ulEncPort=%u, ulDecPort=%u", encPort, decPort);
    if (ConfLoad(r.bLoop) != 0u) {
        VM_TRACE_WARN("warnning ulEncPort[%u].bLoop=true", encPort);
        VM_TRACE_WARN("old param ulEncPort=%u, ulDecPort=%u", ConfLoad(r.ulEncPort), ConfLoad(r.ulDecPort));
    }
    ConfStore(r.ulEncPort, encPort);
    ConfStore(r.loopParam, loopParam);
    ConfStore(r.ulDecPort, decPort);
    // Only the low byte is kept: 0x101 is stored as 1 and 0x100 as 0.
    ConfStore(r.loopOnly, loopOnly & 0xFFu);
    ConfStore(r.bLoop, 1u);
    return 0u;
}

// The counterpart of JbxvStopSendLcStm. loopParam and loopOnly keep their last values, so they
// mean something only while bLoop is set. Stopping a port that is not looping changes nothing and
// still returns 0.
uint32_t JbxvStopLoopLcStm(uint32_t encPort)
{
    if (encPort >= JBXV_ENC_PORT_BUTT) {
        CONF_FAIL("ulEncPort (%u)out of range", encPort);
        return 1u;
    }
    SemHold hold(m_stJBXVLcStmSem);
    JbxvLcTransInfo &r = m_astLcTransInfo[encPort];
    if (ConfLoad(r.bLoop) != 0u) {
        ConfStore(r.bLoop, 0u);
        ConfStore(r.ulDecPort, JBXV_DEC_PORT_BUTT);
        if (ConfLoad(r.bSend) != 0u) {
            VM_TRACE_WARN("Stop Send LcLoop Stm,But still in Lc Send Mode!");
        } else {
            ConfStore(r.ulEncPort, JBXV_ENC_PORT_BUTT);
        }
    }
    return 0u;
}

// ---- Remote sending and loops -------------------------------------------------------------

uint32_t JbxvSendRmStm(uint32_t rmIdx, uint32_t srcStmNo, uint32_t decPort)
{
    if (srcStmNo >= kNone255) {
        CONF_FAIL("Err ulSrcStmNo(%u) out of range", srcStmNo);
        return 1u;
    }
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("Err ulDecPort(%u) out of range", decPort);
        return 1u;
    }
    if (rmIdx >= kJbxvRmTransNum) {
        CONF_FAIL("Error ulRmTransInfoIdx=%u", rmIdx);
        return 1u;
    }
    SemHold hold(m_stJBXVRmStmSem);
    JbxvRmTransInfo &r = m_astRmTransInfo[rmIdx];
    if (ConfLoad(r.bSend) != 0u) {
        VM_TRACE_WARN("warnning m_astRmTransInfo[%u].bSend=true", rmIdx);
        VM_TRACE_WARN("old param ulSrcChnNo=%u, ulSrcStmNo=%u, ulDecPort=%u", ConfLoad(r.ulSrcChnNo),
                      ConfLoad(r.ulSrcStmNo), ConfLoad(r.ulDecPort));
    }
    // Sending and looping share one source stream number, so a different one would silently switch
    // the running loop. With a loop on stream 3, a call for stream 3 passes and one for stream 4
    // returns 1 with the row unchanged. Without a loop, a new number simply replaces the old one.
    if (ConfLoad(r.bLoop) != 0u && ConfLoad(r.ulSrcStmNo) != srcStmNo) {
        CONF_FAIL("error m_astRmTransInfo[%u].bLoop=true", rmIdx);
        CONF_FAIL("old param ulSrcChnNo=%u, ulSrcStmNo=%u, ulDecPort=%u", ConfLoad(r.ulSrcChnNo),
                  ConfLoad(r.ulSrcStmNo), ConfLoad(r.ulDecPort));
        return 1u;
    }
    ConfStore(r.ulSrcChnNo, rmIdx);
    ConfStore(r.ulSrcStmNo, srcStmNo);
    ConfStore(r.ulDecPort, decPort);
    ConfStore(r.bSend, 1u);
    return 0u;
}

uint32_t JbxvStopSendRmStm(uint32_t rmIdx)
{
    VM_TRACE_INFO("ulRmTransInfoIdx=%u", rmIdx);
    if (rmIdx >= kJbxvRmTransNum) {
        CONF_FAIL("error ulRmTransInfoIdx=%u", rmIdx);
        return 1u;
    }
    SemHold hold(m_stJBXVRmStmSem);
    JbxvRmTransInfo &r = m_astRmTransInfo[rmIdx];
    if (ConfLoad(r.bSend) != 0u) {
        ConfStore(r.bSend, 0u);
        ConfStore(r.ulDecPort, JBXV_DEC_PORT_BUTT);
        ConfStore(r.rcvCnt, 0u);
        // The source numbers belong to the loop as well, so they are cleared only when no loop
        // remains. The decoder port serves sending alone and has already gone.
        if (ConfLoad(r.bLoop) != 0u) {
            VM_TRACE_WARN("Stop Send RM Stm,But still in loop Mode!");
        } else {
            ConfStore(r.ulSrcChnNo, kNone255);
            ConfStore(r.ulSrcStmNo, kNone255);
        }
    }
    return 0u;
}

// Sends a received stream back to the switch as the given channel and stream. It fills the
// destination half of the row and leaves ulDecPort to JbxvSendRmStm.
uint32_t JbxvLoopRmStm(uint32_t rmIdx, uint32_t srcStmNo, uint32_t dstChnNo, uint32_t dstStmNo)
{
    VM_TRACE_INFO("ulSrcChnNo=%u, ulSrcStmNo=%u, ulDstChnNo=%u, ulDstStmNo=%u", rmIdx, srcStmNo, dstChnNo, dstStmNo);
    if (srcStmNo >= kNone255 || dstStmNo >= kNone255) {
        CONF_FAIL("ulSrcStmNo(%u) or ulDstStmNo(%u) out of range", srcStmNo, dstStmNo);
        return 1u;
    }
    if (dstChnNo >= kNone255) {
        CONF_FAIL("err ulDstChnNo(%u) out of range", dstChnNo);
        return 1u;
    }
    if (rmIdx >= kJbxvRmTransNum) {
        CONF_FAIL("error ulRmTransInfoIdx=%u", rmIdx);
        return 1u;
    }
    SemHold hold(m_stJBXVLcStmSem);
    VM_TRACE_INFO("ulRmTransInfoIdx=%u", rmIdx);
    JbxvRmTransInfo &r = m_astRmTransInfo[rmIdx];
    if (ConfLoad(r.bLoop) != 0u) {
        VM_TRACE_WARN("warnning stRmTransInfo[%u].bLoop=true", rmIdx);
        VM_TRACE_WARN("old param ulSrcChnNo=%u, ulSrcStmNo=%u, ulDstChnNo=%u, ulDstStmNo=%u", ConfLoad(r.ulSrcChnNo),
                      ConfLoad(r.ulSrcStmNo), ConfLoad(r.ulDstChnNo), ConfLoad(r.ulDstStmNo));
    }
    // Mirrors the test in JbxvSendRmStm: while the row feeds a decoder, a loop may join only with
    // the same source stream number, because overwriting it would change what the decoder gets.
    if (ConfLoad(r.bSend) != 0u && ConfLoad(r.ulSrcStmNo) != srcStmNo) {
        CONF_FAIL("error m_astRmTransInfo[%u].bSend=true", rmIdx);
        CONF_FAIL("old param ulSrcChnNo=%u, ulSrcStmNo=%u, ulDstChnNo=%u, ulDstStmNo=%u", ConfLoad(r.ulSrcChnNo),
                  ConfLoad(r.ulSrcStmNo), ConfLoad(r.ulDstChnNo), ConfLoad(r.ulDstStmNo));
        return 1u;
    }
    ConfStore(r.ulSrcChnNo, rmIdx);
    ConfStore(r.ulSrcStmNo, srcStmNo);
    ConfStore(r.ulDstChnNo, dstChnNo);
    ConfStore(r.ulDstStmNo, dstStmNo);
    ConfStore(r.bLoop, 1u);
    VM_TRACE_INFO("set remote loop success");
    return 0u;
}

// Clears the destination, and the source too unless the decoder side still needs it. A row that is
// not looping is left as it is, and the call still returns 0.
uint32_t JbxvStopLoopRmStm(uint32_t rmIdx)
{
    VM_TRACE_INFO("ulSrcChnNo=%u", rmIdx);
    if (rmIdx >= kNone255) {
        CONF_FAIL("ulSrcChnNo (%u)out of range", rmIdx);
        return 1u;
    }
    if (rmIdx >= kJbxvRmTransNum) {
        CONF_FAIL("error ulRmTransInfoIdx=%u", rmIdx);
        return 1u;
    }
    SemHold hold(m_stJBXVLcStmSem);
    VM_TRACE_INFO("ulRmTransInfoIdx=%u", rmIdx);
    JbxvRmTransInfo &r = m_astRmTransInfo[rmIdx];
    if (ConfLoad(r.bLoop) != 0u) {
        ConfStore(r.bLoop, 0u);
        ConfStore(r.ulDstChnNo, kNone255);
        ConfStore(r.ulDstStmNo, kNone255);
        if (ConfLoad(r.bSend) != 0u) {
            VM_TRACE_WARN("Stop Send RMLoop Stm,But still in RmSend Mode!");
        } else {
            ConfStore(r.ulSrcChnNo, kNone255);
            ConfStore(r.ulSrcStmNo, kNone255);
        }
    }
    return 0u;
}

// ---- The air-aux decoder stream (no semaphore: main control alone writes it) ---------------

uint32_t JbxvSendAirAuxDecStm(uint32_t srcChnNo, uint32_t srcStmNo, uint32_t decPort, uint32_t proto)
{
    VM_TRACE_INFO("Start Sending Air Aux Dec Stm!");
    if (srcStmNo >= kNone255) {
        CONF_FAIL("SrcStmNo(%u) out of range!", srcStmNo);
        return 1u;
    }
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("DecPort(%u) out of range!", decPort);
        return 1u;
    }
    JbxvAirAuxTransInfo &a = g_stAirAuxTransInfo;
    // A running stream is replaced, not refused; its old parameters survive only in the trace.
    if (ConfLoad(a.bDecSend) != 0u) {
        VM_TRACE_WARN("warnning Air Aux Dec is in Sending...bDecSend=True");
        VM_TRACE_WARN("old param ulSrcChnNo=%u, ulSrcStmNo=%u, ulDecPort=%u ulProto=%u", ConfLoad(a.ulSrcChnNo),
                      ConfLoad(a.ulSrcStmNo), ConfLoad(a.ulDecPort), ConfLoad(a.ulProto));
    }
    ConfStore(a.bDecSend, 1u);
    ConfStore(a.ulSrcChnNo, srcChnNo);
    ConfStore(a.ulSrcStmNo, srcStmNo);
    ConfStore(a.ulDecPort, decPort);
    ConfStore(a.ulProto, proto);
    // Counting starts from zero with each start, including one that replaces a running stream.
    ClearAirAuxCounters();
    VM_TRACE_INFO("param ulSrcChnNo=%u, ulSrcStmNo=%u, ulDecPort=%u ulProto=%u", srcChnNo, srcStmNo, decPort, proto);
    return 0u;
}

uint32_t JbxvStopAirAuxDecStm(uint32_t srcChnNo)
{
    JbxvAirAuxTransInfo &a = g_stAirAuxTransInfo;
    // The channel must match the one stored at the start, so a stop meant for another channel
    // cannot end this stream. After a start with channel 3, a stop for 5 returns 1 and a stop for
    // 3 succeeds; a second stop for 3 returns 1, because the channel is 255 by then.
    if (ConfLoad(a.ulSrcChnNo) != srcChnNo) {
        VM_TRACE_WARN("ulSrcChnNo:%u is not in sending Mode!", srcChnNo);
        return 1u;
    }
    VM_TRACE_INFO("Stop Sending ulSrcChnNo:%u Air Aux Dec Stm!", srcChnNo);
    ConfStore(a.ulSrcChnNo, kNone255);
    ConfStore(a.ulSrcStmNo, kNone255);
    ConfStore(a.bDecSend, 0u);
    ConfStore(a.word1, 0u);
    ConfStore(a.ulDecPort, JBXV_DEC_PORT_BUTT);
    ConfStore(a.ulProto, JBXV_PROTO_NONE);
    ClearAirAuxCounters();
    return 0u;
}

// ---- Questions of the packet paths ----------------------------------------------------------

uint32_t JBXV_GetRmTransInfoIdxByStmNo(uint32_t srcStmNo)
{
    if (srcStmNo >= kNone255) {
        CONF_FAIL("ulSrcStmNo(%u) out of range!", srcStmNo);
        return kJbxvRmTransNum;
    }
    for (uint32_t i = 0; i < kJbxvRmTransNum; ++i) {
        const JbxvRmTransInfo &r = m_astRmTransInfo[i];
        // The flags are tested as well because JbxvSendRmStm stores the stream number before it
        // sets bSend; a row still being filled is passed over.
        if (ConfLoad(r.ulSrcStmNo) == srcStmNo && (ConfLoad(r.bSend) != 0u || ConfLoad(r.bLoop) != 0u)) {
            return i;
        }
    }
    return kJbxvRmTransNum;
}

// Channel and row index are the same number, as JbxvSendRmStm and JbxvLoopRmStm store them. There
// is no range check, so the result needs one before use.
uint32_t JBXV_GetRmTransInfoIdxByChnno(uint32_t chnNo)
{
    return chnNo;
}

// Loops are stored by encoder port, so a question about a decoder port has to scan the rows. A
// port out of range is traced and answered as "no loop".
uint32_t JBXV_IsLocalLoop(uint32_t decPort)
{
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("error ulDecPort(%u) out of range", decPort);
        return 0u;
    }
    for (const JbxvLcTransInfo &r : m_astLcTransInfo) {
        if (ConfLoad(r.bLoop) != 0u && ConfLoad(r.ulDecPort) == decPort) {
            return 1u;
        }
    }
    return 0u;
}

uint32_t JBXV_IsRemoteLoop(uint32_t dstChnNo, uint32_t dstStmNo)
{
    // Keeps the "unset" mark from being looked up as if it were a real destination. Unlike
    // JBXV_IsLocalLoop, this refusal leaves no trace.
    if (dstChnNo >= kNone255 || dstStmNo >= kNone255) {
        return 0u;
    }
    for (const JbxvRmTransInfo &r : m_astRmTransInfo) {
        if (ConfLoad(r.bLoop) != 0u && ConfLoad(r.ulDstChnNo) == dstChnNo && ConfLoad(r.ulDstStmNo) == dstStmNo) {
            return 1u;
        }
    }
    return 0u;
}

// Compares each outgoing packet's RTP number with the one before it on the same port. Four bytes
// are enough, since nothing past the sequence number is read.
void JBXV_CalcSendLostRate(uint32_t encPort, const uint8_t *rtp, uint32_t len)
{
    if (encPort >= JBXV_ENC_PORT_BUTT || rtp == nullptr || len < 4u) {
        return;
    }
    JbxvLcTransInfo &r = m_astLcTransInfo[encPort];
    const uint32_t s = SeqOf(rtp);
    const uint32_t p = ConfLoad(g_lcPrevSeq[encPort]);
    // Cleared for each packet, so lastGap tells what was missing just before the latest packet and
    // is not a running total.
    ConfStore(r.lastGap, 0u);
    if (s != ((p + 1u) & 0xFFFFu)) {
        // The mask keeps the arithmetic in the 16 bits of an RTP sequence number, so wrapping is
        // no loss: 0 after 65535 matches the expected number. With p = 65534 and s = 1 the gap is
        // 2, for the missing 65535 and 0.
        const uint32_t gap = (s - p - 1u) & 0xFFFFu;
        ConfStore(r.lastGap, gap);
        VM_TRACE_ERR("ulEncPort=%u uwCurLostPkt=%u lastNo=%u curNo=%u", encPort, gap, p, s);
    }
    ConfStore(r.firstPkt, 0u);
    ConfStore(g_lcPrevSeq[encPort], s);
}

// The receiving counterpart of JBXV_CalcSendLostRate. It wants a whole RTP header and traces no
// gaps; they are left in lastGap.
void JBXV_CalcRecvLostRate(uint32_t rmIdx, const uint8_t *rtp, uint32_t len)
{
    if (rmIdx >= kJbxvRmTransNum || rtp == nullptr || len < kJbxvRtpHeaderLen) {
        return;
    }
    JbxvRmTransInfo &r = m_astRmTransInfo[rmIdx];
    const uint32_t s = SeqOf(rtp);
    // A stream may begin at any sequence number, so the first packet after a reset has nothing to
    // be compared with. It only records its number; from the second on, 104 after 100 gives a gap
    // of 3.
    if (ConfLoad(r.prevSeqValid) != 0u) {
        const uint32_t p = ConfLoad(g_rmPrevSeq[rmIdx]);
        ConfStore(r.lastGap, 0u);
        if (s != ((p + 1u) & 0xFFFFu)) {
            const uint32_t gap = (s - p - 1u) & 0xFFFFu;
            if (gap != 0u) {
                ConfStore(r.lastGap, gap);
            }
        }
    }
    ConfStore(r.prevSeqValid, 1u);
    ConfStore(g_rmPrevSeq[rmIdx], s);
}

// Counts calls in windows of at least 1000 ms, closed by the first call after that time and not by
// a timer. With a window from 5000, calls at 5200 and 5999 make the count 2; the call at 6000 puts
// 2 in lastCount, starts a new window and sets the count to 0. That closing call is not counted
// itself. lastCount may be null; the other two are required, but the time is returned either way.
uint32_t JBXV_GetStmCountInTime(uint32_t *timeOfPre, uint32_t *countInTime, uint32_t *lastCount)
{
    const uint32_t now = JbxvStmNowMs();
    if (timeOfPre == nullptr || countInTime == nullptr) {
        CONF_FAIL("pulTimeOfPreLCMsg or pulStmCntInTime is nullptr!");
        return now;
    }
    const uint32_t w = ConfLoad(*timeOfPre);
    if (now < w) {
        // A clock that went back restarts the window; what was counted so far stays.
        ConfStore(*timeOfPre, now);
    } else if (now - w < 1000u) {
        ConfInc(*countInTime);
    } else {
        if (lastCount != nullptr) {
            ConfStore(*lastCount, ConfLoad(*countInTime));
        }
        ConfStore(*timeOfPre, now);
        ConfStore(*countInTime, 0u);
    }
    return now;
}

// Returns 0 when the port is sending or looping, and 1 otherwise. The buffer is only tested for
// null and stays with the caller in both cases, unlike in JBXV_DealCheckRmStmState.
uint32_t JBXV_DealCheckLcStmState(uint32_t encPort, const void *buffer)
{
    if (buffer == nullptr) {
        CONF_FAIL("%s is NULL!", "pBuffer");
        return 1u;
    }
    const JbxvLcTransInfo *r = JbxvLcTrans(encPort);
    if (r != nullptr && (ConfLoad(r->bSend) != 0u || ConfLoad(r->bLoop) != 0u)) {
        return 0u;
    }
    CONF_FAIL("Error! EncPortNo(%u) is not active", encPort);
    JbxvStmCount(kCntLcInactive);
    return 1u;
}

// On 0 the buffer stays with the caller. On 1 this function has already tried to give it back to
// its heap, so the caller must neither use nor return it again. A null buffer is allowed and skips
// that step.
uint32_t JBXV_DealCheckRmStmState(uint32_t rmIdx, void *buffer, uint32_t length)
{
    const JbxvRmTransInfo *r = JbxvRmTrans(rmIdx);
    if (r != nullptr && (ConfLoad(r->bSend) != 0u || ConfLoad(r->bLoop) != 0u)) {
        return 0u;
    }
    CONF_FAIL("Error! ulDecPortNo(%u) is not active", r != nullptr ? ConfLoad(r->ulDecPort) : JBXV_DEC_PORT_BUTT);
    // A result of 0 from the return call is taken as failure and counted separately, in addition
    // to the inactive count below.
    if (buffer != nullptr && JBXV_ReturnBuffer_FuncLine(buffer, length, JBXV_BUFFER_QSDE, __func__, __LINE__) == 0) {
        CONF_FAIL("failed to return buff of HeapId[%d].", static_cast<int>(JBXV_BUFFER_QSDE));
        JbxvStmCount(kCntNotReturned);
    }
    // Counts refusals for an idle row and for an index out of range alike.
    JbxvStmCount(kCntRmInactive);
    return 1u;
}

uint32_t JBXV_GetCapStmNoByStreamNo(uint32_t stmNo)
{
    if (stmNo >= kNone255) {
        CONF_FAIL("StreamNo(%u) out of range!", stmNo);
    }
    return 1u;
}

void JBXV_SendCapStmToSocket(uint32_t port, uint32_t stmNo, const void *buffer, uint32_t length)
{
    if (stmNo < kNone255 && port <= TASKIDX_COMMON && buffer != nullptr && length != 0u) {
        JBXV_sm_p(&m_stJBXVCapStmSem);
        JBXV_sm_v(&m_stJBXVCapStmSem);
    }
}
