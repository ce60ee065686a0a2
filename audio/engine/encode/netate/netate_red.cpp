// Redundant audio data (RFC 2198): RTP header parsing, packing on the send side, unpacking into
// the reorder queue on the receive side, and the queue's ordered release.
#include <cassert>

#include "netate_internal.h"

namespace netate {
namespace {

uint32_t RedHeader(uint8_t pt, uint32_t tsOffset, uint8_t delay, int32_t len)
{
    // The delay bits ride inside the offset field: a signal of this peer pair, kept byte-exact.
    return 0x80000000u | (static_cast<uint32_t>(pt & 0x7Fu) << 24) | ((tsOffset & 0x3FFFu) << 10) |
           (static_cast<uint32_t>(delay) << 22) | (static_cast<uint32_t>(len) & 0x3FFu);
}

int16_t NodeAlloc(RedRecv *red)
{
    // Free nodes and queued nodes are chained through the same next field, with -1 as the end. The
    // result is -1 when all nodes are in use.
    int16_t n = red->freeHead;
    if (n >= 0) {
        red->freeHead = red->pool[n].next;
        red->pool[n].next = -1;
    }
    return n;
}

void NodeFree(RedRecv *red, int16_t n)
{
    // Overwrites the node's link, so the caller must have moved the queue head past the node
    // first.
    red->pool[n].next = red->freeHead;
    red->freeHead = n;
}

bool InRecent(const RedRecv *red, uint16_t seq)
{
    for (int i = 0; i < red->recentNum; ++i) {
        if (red->recent[i] == seq) {
            return true;
        }
    }
    return false;
}

void AddRecent(RedRecv *red, uint16_t seq)
{
    // A ring: once 33 numbers are held, each new one replaces the oldest.
    red->recent[red->recentPos] = seq;
    red->recentPos = (red->recentPos + 1) % kRecentNum;
    if (red->recentNum < kRecentNum) {
        red->recentNum += 1;
    }
}

// Builds one ordinary RTP packet from the received header and a block of its payload.
int32_t BuildPacket(uint8_t *out, const uint8_t *pkt, const RtpParsed &rtp, uint8_t pt, uint16_t seq, uint32_t ts,
                    const uint8_t *payload, int32_t payloadLen)
{
    int32_t hdr = rtp.payloadOff;
    // The whole header goes along, with CSRC entries and extension, so each rebuilt packet keeps
    // the SSRC of the RED packet; the marker bit is carried over below as well.
    std::memcpy(out, pkt, static_cast<size_t>(hdr));
    out[0] = static_cast<uint8_t>(out[0] & ~0x20u); // the padding was the RED packet's
    out[1] = static_cast<uint8_t>((out[1] & 0x80u) | (pt & 0x7Fu));
    Put16(out + 2, seq);
    Put32(out + 4, ts);
    std::memmove(out + hdr, payload, static_cast<size_t>(payloadLen));
    return hdr + payloadLen;
}

} // namespace

int32_t ParseRtp(const uint8_t *pkt, int32_t len, RtpParsed *out)
{
    // The upper bound matters to the callers: the history and queue nodes hold JBX_NETATE_MAX_PKT
    // bytes and copy a packet in whole.
    if (pkt == nullptr || len < 12 || len > JBX_NETATE_MAX_PKT) {
        return JBX_NETATE_ERR_RTP_PARSE;
    }
    RtpParsed r{};
    r.len = len;
    r.version = static_cast<uint8_t>(pkt[0] >> 6);
    r.padding = static_cast<uint8_t>((pkt[0] >> 5) & 1u);
    r.ext = static_cast<uint8_t>((pkt[0] >> 4) & 1u);
    r.cc = static_cast<uint8_t>(pkt[0] & 0xFu);
    r.marker = static_cast<uint8_t>(pkt[1] >> 7);
    r.pt = static_cast<uint8_t>(pkt[1] & 0x7Fu);
    r.seq = Get16(pkt + 2);
    r.ts = Get32(pkt + 4);
    r.ssrc = Get32(pkt + 8);
    if (r.version != 2) {
        return JBX_NETATE_ERR_RTP_PARSE;
    }
    // Each CSRC entry takes 4 bytes, so a count of 2 puts the next field at 20. The bound is
    // checked before the entries are read.
    int32_t off = 12 + 4 * r.cc;
    if (off > len) {
        return JBX_NETATE_ERR_RTP_PARSE;
    }
    for (int i = 0; i < r.cc; ++i) {
        r.csrc[i] = Get32(pkt + 12 + 4 * i);
    }
    if (r.ext != 0) {
        if (off + 4 > len) {
            return JBX_NETATE_ERR_RTP_PARSE;
        }
        r.extProfile = Get16(pkt + off);
        r.extLen = Get16(pkt + off + 2);
        r.extOff = off + 4;
        // The extension length counts 32-bit words after its own 4-byte head, so a value of 1
        // moves the offset by 8.
        off += 4 + 4 * r.extLen;
        if (off > len) {
            return JBX_NETATE_ERR_RTP_PARSE;
        }
    }
    int32_t end = len;
    if (r.padding != 0) {
        // The last byte counts the padding including itself, so 0 is invalid. For 100 bytes with a
        // 12-byte header and a pad of 4, the payload is 84. The check against off keeps the
        // payload length from going negative; it may be zero.
        int32_t pad = pkt[len - 1];
        if (pad == 0 || off + pad > len) {
            return JBX_NETATE_ERR_RTP_PARSE;
        }
        end -= pad;
    }
    r.payloadOff = off;
    r.payloadLen = end - off;
    *out = r;
    return JBX_NETATE_OK;
}

void RedSendReset(RedSend *red)
{
    // Only the history is emptied; depth, delay and payload type keep their settings.
    for (auto &n : red->pool) {
        n.used = 0;
    }
    red->count = 0;
}

void RedRecvReset(RedRecv *red)
{
    // Chains all nodes into the free list, 0 to 99, and leaves the queue empty. The total-delay
    // settings and the drop count are not touched.
    for (int i = 0; i < kQueueNodes; ++i) {
        red->pool[i].next = static_cast<int16_t>(i + 1 < kQueueNodes ? i + 1 : -1);
    }
    red->freeHead = 0;
    red->head = -1;
    red->listNum = 0;
    red->recentNum = 0;
    red->recentPos = 0;
    red->pktTime = 20;
    red->validRed = 0;
    red->secondMaxRed = 0;
    red->secondStarted = 0;
    red->delay = 0;
}

int32_t RedundancyPack(Instance *inst, uint8_t *pkt, int32_t *len)
{
    RedSend *red = &inst->redSend;
    RtpParsed p{};
    int32_t rc = ParseRtp(pkt, *len, &p);
    if (rc != JBX_NETATE_OK) {
        return rc;
    }
    int32_t depth = red->depth;
    uint8_t d = red->delay;
    assert(d <= 3 && "the delay bits must stay inside the offset field");
    d &= 3u;
    uint8_t *work = inst->scratch;
    const uint8_t *payload = pkt + p.payloadOff;
    int32_t outLen = *len;
    // Without redundancy the packet goes out unchanged, but it still enters the history below, so
    // raising the depth later finds packets to repeat.
    if (depth == 0 && red->formatAlways == 0) {
        Log(4, "JBX_NetATE_RED_RedundancyPack eRedMode:[%d] \r\n", 0);
    } else {
        int32_t hdr = p.payloadOff;
        std::memcpy(work, pkt, static_cast<size_t>(hdr));
        // The padding bit is cleared because only the payload is copied, without the pad bytes.
        work[0] = static_cast<uint8_t>(work[0] & ~0x20u);
        work[1] = static_cast<uint8_t>((work[1] & 0x80u) | (red->pt & 0x7Fu));
        // The blocks, oldest first: packets depth + d .. 1 + d positions back in the history.
        int32_t picks[10];
        int32_t nb = 0;
        // Until ten packets are in the history no blocks are added, and the packet carries just
        // the one-byte primary header and its payload.
        if (depth > 0 && red->count >= 10) {
            // The space for blocks shrinks with depth: depth 2 gives 1991 bytes. The size below
            // starts with the header, the primary's one-byte header and its payload.
            int32_t limit = 1999 - 4 * depth;
            int32_t size = hdr + 1 + p.payloadLen;
            for (int32_t k = depth; k >= 1; --k) {
                // With depth 2 and delay 1 the packets 3 and 2 positions back are taken and the
                // latest is left out, which spreads the copies past a short burst.
                int32_t back = k + d;
                if (back > red->count) {
                    continue;
                }
                const HistoryNode &h = red->pool[red->order[red->count - back]];
                uint32_t off = p.ts - h.parsed.ts;
                // The header has 14 bits for the timestamp offset and 10 for the length. A history
                // packet newer than this one makes the unsigned offset huge, so the same test
                // skips it.
                if (off >= 16384u || h.parsed.payloadLen > 1023) {
                    continue;
                }
                if (size + 4 + h.parsed.payloadLen > limit) {
                    // Stops the choice at the first block that does not fit; blocks picked so far,
                    // which are older, stay in.
                    break;
                }
                size += 4 + h.parsed.payloadLen;
                picks[nb++] = red->order[red->count - back];
            }
        }
        int32_t w = hdr;
        for (int32_t i = 0; i < nb; ++i) {
            const HistoryNode &h = red->pool[picks[i]];
            Put32(work + w, RedHeader(h.parsed.pt, p.ts - h.parsed.ts, d, h.parsed.payloadLen));
            w += 4;
        }
        // The clear top bit marks the last header. RedParse relies on this layout: all block
        // headers, this byte, the block data in header order, then the primary.
        work[w++] = static_cast<uint8_t>(p.pt & 0x7Fu);
        for (int32_t i = 0; i < nb; ++i) {
            const HistoryNode &h = red->pool[picks[i]];
            std::memcpy(work + w, h.data + h.parsed.payloadOff, static_cast<size_t>(h.parsed.payloadLen));
            w += h.parsed.payloadLen;
        }
        std::memcpy(work + w, payload, static_cast<size_t>(p.payloadLen));
        w += p.payloadLen;
        outLen = w;
    }
    // P joins the history; the oldest entry gives its node when all twelve are in use.
    int32_t node = -1;
    for (int i = 0; i < kHistoryNodes; ++i) {
        if (red->pool[i].used == 0) {
            node = i;
            break;
        }
    }
    if (node < 0) {
        // All twelve nodes are in use, so the oldest is reused and the order list moves down by
        // one. Its entries are single bytes, so the byte count equals the entry count.
        node = red->order[0];
        std::memmove(red->order, red->order + 1, static_cast<size_t>(kHistoryNodes - 1));
        red->count -= 1;
    }
    HistoryNode &hn = red->pool[node];
    // The copy must come before pkt is overwritten below: the history needs the original payload
    // and payload type, not the packed form.
    std::memcpy(hn.data, pkt, static_cast<size_t>(*len));
    hn.parsed = p;
    hn.used = 1;
    red->order[red->count++] = static_cast<int8_t>(node);
    // In the unchanged case work was never filled, so nothing may be copied back from it.
    if (outLen != *len || depth != 0 || red->formatAlways != 0) {
        std::memcpy(pkt, work, static_cast<size_t>(outLen));
        *len = outLen;
    }
    return JBX_NETATE_OK;
}

void QueueInsert(Instance *inst, const uint8_t *pkt, int32_t len, uint16_t seq, uint32_t timeBase)
{
    RedRecv *red = &inst->redRecv;
    // A number released lately is refused; otherwise a late copy or redundant block would be
    // delivered a second time.
    if (InRecent(red, seq)) {
        return;
    }
    int16_t prev = -1;
    int16_t cur = red->head;
    while (cur >= 0) {
        // The queue is kept in ascending sequence order. The walk stops at the first later number,
        // and an equal number means the copy already queued stays.
        int32_t diff = SeqDiff(seq, red->pool[cur].seq);
        if (diff == 0) {
            return; // a second copy
        }
        if (diff < 0) {
            break;
        }
        prev = cur;
        cur = red->pool[cur].next;
    }
    int16_t n = NodeAlloc(red);
    // When the pool is empty the new packet is dropped and counted; queued packets are not pushed
    // out.
    if (n < 0) {
        red->drops += 1;
        return;
    }
    QueueNode &node = red->pool[n];
    std::memcpy(node.data, pkt, static_cast<size_t>(len));
    node.len = len;
    node.seq = seq;
    node.timeBase = timeBase;
    // At the end of the queue cur is -1, which also ends the list, so head, middle and tail
    // inserts share this line.
    node.next = cur;
    if (prev < 0) {
        red->head = n;
    } else {
        red->pool[prev].next = n;
    }
    red->listNum += 1;
}

int32_t RedParse(Instance *inst, const uint8_t *pkt, int32_t len, uint32_t arrival, int32_t *redCount)
{
    RtpParsed p{};
    int32_t rc = ParseRtp(pkt, len, &p);
    if (rc != JBX_NETATE_OK) {
        return rc;
    }
    // A packet that is not RED goes into the queue whole, so both kinds can be mixed in one
    // stream.
    if (p.pt != inst->redSend.pt) {
        QueueInsert(inst, pkt, len, p.seq, arrival);
        return JBX_NETATE_OK;
    }
    const uint8_t *pl = pkt + p.payloadOff;
    int32_t plen = p.payloadLen;
    // Every header read is bounded by the payload: the walk stops at its end.
    int32_t pos = 0;
    int32_t r = 0;
    int32_t sum = 0;
    uint32_t headers[64];
    while (true) {
        if (pos >= plen) {
            return JBX_NETATE_ERR_RTP_PARSE;
        }
        if ((pl[pos] & 0x80u) == 0) {
            break;
        }
        // Needs four bytes for a block header and limits the count to the size of the headers
        // array.
        if (pos + 4 > plen || r >= 64) {
            return JBX_NETATE_ERR_RTP_PARSE;
        }
        uint32_t h = Get32(pl + pos);
        headers[r++] = h;
        sum += static_cast<int32_t>(h & 0x3FFu);
        pos += 4;
        // Checked after each header, so the sum stays within the payload. Two blocks of 80 bytes
        // need 8 + 1 + 160 = 169 bytes at least.
        if (pos + 1 + sum > plen) {
            return JBX_NETATE_ERR_RTP_PARSE;
        }
    }
    uint8_t primaryPt = static_cast<uint8_t>(pl[pos] & 0x7Fu);
    pos += 1;
    if (pos + sum > plen) {
        return JBX_NETATE_ERR_RTP_PARSE;
    }
    // Timestamp ticks in 20 ms, 960 at 48000 Hz. A rate not yet known gives 0 and turns the
    // correction below off.
    int32_t step = inst->nmi.sampleRate / 50;
    uint8_t *work = inst->scratch;
    int32_t dataPos = pos;
    for (int32_t i = 0; i < r; ++i) {
        uint32_t h = headers[i];
        int32_t blen = static_cast<int32_t>(h & 0x3FFu);
        uint32_t o = (h >> 10) & 0x3FFFu;
        // Blocks come oldest first, so the first guess is that they directly precede the primary:
        // of two blocks, the first is 2 back and the second 1 back.
        int32_t distance = r - i;
        uint16_t seq = static_cast<uint16_t>(p.seq - distance);
        // When the offset disagrees with the position, the offset decides. One block in packet 100
        // with offset 1920 and step 960 is 2 back, so it becomes 98 instead of 99. A difference
        // above 9 is logged and the position is kept.
        if (step > 0 && o != static_cast<uint32_t>(distance * step) && inst->nmi.sampleRate >= 50) {
            // A block is never the primary itself: an offset under one packet time (a first,
            // shorter frame) keeps the count, or the block would take the primary's number.
            uint32_t diff = o / static_cast<uint32_t>(step);
            if (diff == 0) {
                Log(2, "uiSnDiff[%d] kept %d\r\n", 0, distance);
            } else if (diff <= 9) {
                seq = static_cast<uint16_t>(p.seq - diff);
            } else {
                Log(1, "uiSnDiff[%d] err\r\n", static_cast<int32_t>(diff));
            }
        }
        int32_t outLen = BuildPacket(work, pkt, p, static_cast<uint8_t>((h >> 24) & 0x7Fu), seq, p.ts - o,
                                     pl + dataPos, blen);
        dataPos += blen;
        int32_t before = inst->redRecv.listNum;
        // The time base is moved back to about when the block's own packet was due, so it is not
        // held for the full wait again. At distance 2 and 20 ms it is 40 ms earlier.
        QueueInsert(inst, work, outLen, seq,
                    arrival - static_cast<uint32_t>(distance * inst->redRecv.pktTime));
        // QueueInsert returns nothing; a longer list shows the block filled a gap and was not a
        // copy or a drop.
        if (inst->redRecv.listNum > before) {
            inst->dec.iTotalRecoveryNum += 1;
        }
    }
    // The primary takes whatever is left after the blocks. The same work buffer can be used each
    // time because QueueInsert copies the bytes.
    int32_t outLen = BuildPacket(work, pkt, p, primaryPt, p.seq, p.ts, pl + dataPos, plen - dataPos);
    QueueInsert(inst, work, outLen, p.seq, arrival);
    inst->dec.iRedDepth = r;
    inst->redRecv.lastRedCount = r;
    int32_t valid = r;
    // Redundancy counts only as far as the longest loss burst of the last closed window. Three
    // blocks with a longest burst of 1 give 1, which keeps the queue's wait short on a good path.
    if (valid > inst->nmi.longestBurst) {
        valid = inst->nmi.longestBurst;
    }
    if (valid > 10) {
        valid = 10;
    }
    // Keeps the peak of the running second, which JBX_NetATE_Recv_GetRTP turns into validRed and
    // so into the wait.
    if (valid > inst->redRecv.secondMaxRed) {
        inst->redRecv.secondMaxRed = valid;
    }
    if (redCount != nullptr) {
        *redCount = r;
    }
    return JBX_NETATE_OK;
}

} // namespace netate

using namespace netate;

extern "C" {

int32_t JBX_NetATE_Send_PackRTP(void *instance, uint8_t *packet, int32_t *lengthInOut, int32_t useRed)
{
    if (lengthInOut == nullptr || packet == nullptr) {
        return JBX_NETATE_ERR_NULL;
    }
    if (*lengthInOut < 1 || *lengthInOut > JBX_NETATE_MAX_PKT) {
        Log(0, "Invalid packet length: *piPkLen=%d", *lengthInOut);
        return JBX_NETATE_ERR_ARG;
    }
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr) {
        Log(0, "NetATE not initialized: ucInitFlag=%d", 0);
        return rc;
    }
    // In automatic mode rate control sets the depth and delay before each packet, once it is on
    // and a version is set. A negative depth is taken as none.
    if (inst->autoMode == 1 && inst->version != 0 && inst->ctrl.on != 0) {
        inst->redSend.depth = inst->ctrl.redDepth < 0 ? 0 : inst->ctrl.redDepth;
        inst->redSend.delay = inst->ctrl.redDelay;
    }
    // Parsed before packing, because the fields are used afterwards for the statistics, when the
    // packet may have been rewritten.
    RtpParsed p{};
    rc = ParseRtp(packet, *lengthInOut, &p);
    if (rc != JBX_NETATE_OK) {
        Log(0, "JBX_NetATE_ParseRtpForRED failed, iRet=%d", rc);
        return JBX_NETATE_ERR_RTP_PARSE;
    }
    inst->enc.RtpInPt = p.pt;
    // Without useRed the packet also stays out of the history, so it can't be repeated in a later
    // one.
    if (useRed != 0) {
        rc = RedundancyPack(inst, packet, lengthInOut);
        if (rc != JBX_NETATE_OK) {
            Log(0, "JBX_NetATE_RED_RedundancyPack failed, iRet=%d", rc);
            return rc;
        }
    }
    inst->enc.iSendSeq = p.seq;
    inst->enc.iSendTotalNum += 1;
    inst->enc.iRedDepth = inst->redSend.depth;
    inst->enc.iRedDelay = inst->redSend.delay;
    if (inst->autoMode == 1) {
        // Gets the length after packing, so the measured send rate includes the redundancy.
        CtrlSendWindow(inst, p.seq, *lengthInOut);
    }
    return JBX_NETATE_OK;
}

int32_t JBX_NetATE_RED_RFC2198Parse(void *instance, const uint8_t *packet, int32_t length, uint32_t arrivalTime,
                                    int32_t *redCountOut)
{
    if (instance == nullptr) {
        Log(0, "pstNetATE null\r\n");
        return JBX_NETATE_ERR_NULL;
    }
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (packet == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        // Unlike JBX_NetATE_Recv_PutRTP this leaves the receive statistics alone, and the sequence
        // correction works with the sample rate set by the last call there.
        return RedParse(inst, packet, length, arrivalTime, redCountOut);
    });
}

int32_t JBX_NetATE_Recv_GetRTP(void *instance, uint8_t *packetOut, int32_t *lengthAndFlagOut)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (packetOut == nullptr || lengthAndFlagOut == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        lengthAndFlagOut[0] = 0;
        lengthAndFlagOut[1] = 0;
        RedRecv *red = &inst->redRecv;
        uint32_t now = Now(inst);
        if (red->secondStarted == 0) {
            red->secondStarted = 1;
            red->secondStart = now;
        } else if (now - red->secondStart >= 1000u) {
            red->validRed = red->secondMaxRed;
            red->secondMaxRed = 0;
            red->secondStart = now;
            Log(4, "iPktDelay:[%d] iValidRedNum:[%d] ucRedDelay:[%d]\r\n", red->pktTime, red->validRed, red->delay);
            if (red->validRed > 1) {
                red->delay = 0;
            }
        }
        int32_t wait;
        if (red->totalDelayMode != 0) {
            // At a packet time of 20 ms this gives no wait for a total delay under 20, 80 ms below
            // 200, and 180 ms from 200 on.
            wait = red->totalDelay < 20 ? 0 : (red->totalDelay >= 200 ? red->pktTime * 9 : red->pktTime * 4);
        } else {
            // Time enough for the redundant copies to arrive: 2 useful blocks, 20 ms and a delay
            // of 1 give 80 ms. With no useful redundancy the wait is 0 and packets leave at once.
            wait = red->validRed * red->pktTime * (red->delay + 1);
            if (wait > 200) {
                wait = 200;
            }
        }
        inst->dec.iJBValidRedNum = red->validRed;
        inst->dec.iJBCurListNum = red->listNum;
        if (red->head < 0) {
            return JBX_NETATE_OK;
        }
        QueueNode &head = red->pool[red->head];
        int16_t last = red->head;
        // Finds the tail, since only the head is stored; the span between them shows how far the
        // stream has moved past the head.
        while (red->pool[last].next >= 0) {
            last = red->pool[last].next;
        }
        int32_t span = SeqDiff(red->pool[last].seq, head.seq);
        // Arrival times handed in on receipt and the getTime clock must run on the same base, or
        // this difference means nothing.
        int32_t waited = static_cast<int32_t>(now - head.timeBase);
        // The head is held only while both conditions hold. With validRed 2, head 100 and tail
        // 103, the span of 3 releases it early, since a gap before it could no longer be filled.
        if (waited < wait && span <= red->validRed) {
            return JBX_NETATE_OK;
        }
        int16_t n = red->head;
        // The link is read before NodeFree reuses it. Recording the number at the same time makes
        // QueueInsert refuse copies that arrive later.
        red->head = head.next;
        AddRecent(red, head.seq);
        // The output buffer must hold up to JBX_NETATE_MAX_PKT bytes, as no size is passed in. One
        // packet leaves per call, with its length in entry 0 and a flag of 1 in entry 1.
        std::memcpy(packetOut, head.data, static_cast<size_t>(head.len));
        lengthAndFlagOut[0] = head.len;
        lengthAndFlagOut[1] = 1;
        NodeFree(red, n);
        red->listNum -= 1;
        inst->dec.iJBCurListNum = red->listNum;
        return JBX_NETATE_OK;
    });
}

} // extern "C"
