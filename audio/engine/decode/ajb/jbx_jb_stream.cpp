/*
 * Sources that jump under one SSRC. A gateway that switches media keeps the SSRC and sends the
 * new source with its own sequence numbers and timestamps. Stored as they come, a step back
 * makes every packet "too late" until the buffer is re-initialised, and a step forward leaves
 * nothing due; instead the new source is numbered on from where the old one ended.
 *
 * A jump is a step whose sequence number and timestamp disagree (more than one packet time's
 * slack) and whose timestamp disagrees with the arrival time too (beyond any jitter) or whose
 * sequence number moves far, or a step far back. A pause (timestamp and arrival move together)
 * and an outage (sequence number and timestamp move on together) are not jumps.
 */
#include <cstdlib>

#include "aud_wire.h"
#include "jbx_jb_internal.h"

namespace {

constexpr int32_t kFarSequence = 100;      /* packets */
constexpr int64_t kSeqTsSlackMs = 100;     /* sender-side: only pauses and jumps exceed it */
constexpr int64_t kArrivalSlackMs = 1000;  /* beyond the jitter of any network we play over */

bool Jumps(const JbxStreamLine &line, uint16_t seq, uint32_t ts, uint32_t arrivalMs, int64_t perMs, int64_t packetMs)
{
    const int64_t d = audwire::SeqDiff(seq, line.lastSeq);
    const int64_t tsMs = static_cast<int64_t>(static_cast<int32_t>(ts - line.lastTs)) / perMs;
    const int64_t arrivalMs64 = static_cast<int64_t>(static_cast<int32_t>(arrivalMs - line.lastArrivalMs));
    const bool seqTsApart = std::llabs(tsMs - d * packetMs) > kSeqTsSlackMs;
    const bool tsArrivalApart = std::llabs(tsMs - arrivalMs64) > kArrivalSlackMs;
    /* Far back is a jump even when the timestamp agrees (a receive path that rebuilds
     * timestamps from sequence numbers): no packet that late is still played. */
    return (seqTsApart && (tsArrivalApart || std::llabs(d) > kFarSequence)) || d < -kFarSequence;
}

void Remember(JbxStreamLine &line, uint16_t seq, uint32_t ts, uint32_t arrivalMs)
{
    if (audwire::SeqDiff(seq, line.lastSeq) > 0) {
        line.lastSeq = seq;
        line.lastTs = ts;
        line.lastArrivalMs = arrivalMs;
    }
}

void Apply(const JbxStreamLine &line, JbxPacket *p)
{
    p->usSeqNum = static_cast<uint16_t>(p->usSeqNum + line.seqOffset);
    p->ulSeqNum = p->usSeqNum;
    p->ulTimestamp += line.tsOffset;
}

}  // namespace

int32_t JbxJbFollowStream(JbxJb *jb, JbxPacket *p)
{
    JbxStreamMap &m = jb->stream;
    const uint16_t seq = p->usSeqNum;
    const uint32_t ts = p->ulTimestamp;
    const uint32_t arrival = p->ulArrivalMs;
    if (m.have == 0u) {
        m.have = 1;
        m.havePrev = 0;
        m.cur = JbxStreamLine{seq, ts, arrival, 0, 0};
        return 0;
    }
    const int64_t perMs = jb->rate >= 1000u ? jb->rate / 1000u : 8;
    const int64_t packetMs = jb->est->packetMs > 0 ? jb->est->packetMs : 20;
    if (!Jumps(m.cur, seq, ts, arrival, perMs, packetMs)) {
        Remember(m.cur, seq, ts, arrival);
        Apply(m.cur, p);
        return 0;
    }
    if (m.havePrev != 0u && !Jumps(m.prev, seq, ts, arrival, perMs, packetMs)) {
        /* A late packet of the source before the jump; or, newer than any of it, that source
         * going on: what looked like a jump was one stray packet, and the stream is back on the
         * source before it. */
        Apply(m.prev, p);
        if (audwire::SeqDiff(seq, m.prev.lastSeq) > 0) {
            const JbxStreamLine stray = m.cur;
            m.cur = m.prev;
            m.prev = stray;
            Remember(m.cur, seq, ts, arrival);
        }
        return 0;
    }
    /* The new source goes on one packet after the newest of the old one, as the buffer numbers
     * it, or later by the whole packets of time that passed between them. */
    const JbxStreamLine &old = m.cur;
    const int64_t arrivalGap = static_cast<int32_t>(arrival - old.lastArrivalMs);
    const int64_t steps = arrivalGap > packetMs ? (arrivalGap + packetMs / 2) / packetMs : 1;
    const uint16_t mappedSeq = static_cast<uint16_t>(old.lastSeq + old.seqOffset + 1u);
    const uint32_t mappedTs = old.lastTs + old.tsOffset + static_cast<uint32_t>(steps * packetMs * perMs);
    JbxJbLog(JBX_JB_LOG_1, ". JBX_JB_AddPacket, Stream Jump, (SN %u -> %u, TS %u -> %u)",
             static_cast<unsigned>(old.lastSeq), static_cast<unsigned>(seq), old.lastTs, ts);
    m.prev = old;
    m.havePrev = 1;
    m.cur = JbxStreamLine{seq, ts, arrival, static_cast<uint16_t>(mappedSeq - seq), mappedTs - ts};
    Apply(m.cur, p);
    return 1;
}
