// Receive-side loss statistics in windows of 50 sequence numbers, the delay analysis, and the
// RTCP APP feedback that carries the loss pattern to the sender (writer and parser).
#include "netate_internal.h"

namespace netate {
namespace {

constexpr uint8_t kAppPt = 204;

// The window end: the first multiple of 50 above seq, at most 65536 (the wrap).
uint32_t EndAbove(uint16_t seq)
{
    // Windows line up with multiples of 50 whatever packet opens them: seq 120 gives 150. Since
    // 65536 is not a multiple of 50, seq 65530 would give 65550 and is cut to 65536, so the last
    // window of a cycle is 65500 to 65535, 36 numbers wide.
    uint32_t end = (static_cast<uint32_t>(seq) / kWindow + 1) * kWindow;
    return end > 65536u ? 65536u : end;
}

// Folds an end of 65536 to 0, so the window after the wrap starts at sequence 0.
uint16_t Seq16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFFu); }

void StartWindow(Nmi *nmi, uint16_t seq, uint32_t arrival)
{
    // The start is the given number, not the multiple of 50 below it, so a stream that begins at
    // 120 has a first window of 120 to 149 and nothing before it counts as lost. The span stays
    // within 50, which lets one 64-bit mask hold the window.
    nmi->windowStart = seq;
    nmi->windowEnd = EndAbove(seq);
    nmi->received = 0;
    nmi->bytes = 0;
    nmi->firstArrival = arrival;
}

void AddRun(int32_t (*table)[2], int32_t run)
{
    // Row i holds runs of length i + 1, and row 9 gathers 10 and longer. Column 0 counts runs;
    // column 1 adds 20 per packet, so a full window of 50 sums to 1000. A run of 3 adds 1 and 60
    // to row 2. The run must be at least 1, or the index goes negative.
    int idx = run >= 10 ? 9 : run - 1;
    table[idx][0] += 1;
    table[idx][1] += run * 20;
}

void CloseWindow(Instance *inst, uint32_t arrival)
{
    // Turns the arrival mask into run-length tables, publishes the loss figures and adds them to
    // the long-term sums. The window bounds stay as they are, because NmiPutPacket reads windowEnd
    // afterwards to open the next window.
    Nmi *nmi = &inst->nmi;
    JBX_NETATE_LOSS_PATTERN block{};
    uint32_t span = nmi->windowEnd - nmi->windowStart;
    int32_t run = 0;
    // The value -1 matches neither received nor lost, so the first packet opens a run without a
    // false one being recorded.
    int32_t runReceived = -1;
    int32_t lost = 0;
    int32_t longest = 0;
    for (uint32_t i = 0; i < span; ++i) {
        int32_t got = ((nmi->received >> i) & 1u) != 0 ? 1 : 0;
        if (got == runReceived) {
            ++run;
            continue;
        }
        if (run > 0) {
            AddRun(runReceived != 0 ? block.good : block.bad, run);
            if (runReceived == 0 && run > longest) {
                longest = run;
            }
        }
        runReceived = got;
        run = 1;
    }
    // The loop records a run only when the state changes, so the last run of the window is still
    // open here.
    if (run > 0) {
        AddRun(runReceived != 0 ? block.good : block.bad, run);
        if (runReceived == 0 && run > longest) {
            longest = run;
        }
    }
    int32_t loss = 0;
    for (int i = 0; i < 10; ++i) {
        loss += block.bad[i][1];
        // Rows 0 to 8 know their exact run length. Row 9 mixes lengths, so its packets come back
        // from the share: one run of 12 stored 240, and 240 / 20 is 12.
        lost += (i < 9 ? (i + 1) * block.bad[i][0] : block.bad[i][1] / 20);
    }
    uint32_t ms = arrival - nmi->firstArrival;
    // The rate is in bit/s: 4000 bytes over 1000 ms give 32000. When the closing packet came in
    // the same millisecond as the opening one, the earlier figure stays.
    if (ms > 0) {
        inst->dec.iRecvBW = static_cast<int32_t>(static_cast<uint64_t>(nmi->bytes) * 8u * 1000u / ms);
    }
    inst->dec.iRecvLostNum += lost;
    inst->dec.iLostRate = loss;
    inst->dec.stPattern = block;
    nmi->shortBlock = block;
    nmi->shortLoss = loss;
    nmi->longestBurst = longest;
    // Feedback names the last number inside the window, so an end of 150 is sent as 149 and 65536
    // as 65535.
    nmi->shortEndSn = Seq16(nmi->windowEnd - 1u);
    // A flag, not a counter: if the application has not fetched the previous short block, this one
    // replaces it.
    nmi->shortPending = 1;
    for (int i = 0; i < 10; ++i) {
        for (int k = 0; k < 2; ++k) {
            nmi->accBlock.bad[i][k] += block.bad[i][k];
            nmi->accBlock.good[i][k] += block.good[i][k];
        }
    }
    // The long block is the mean of 20 closed windows, about 1000 packets. The integer division
    // drops fractions, so a run length seen 19 times in 20 windows averages to a count of 0.
    if (++nmi->accWindows >= 20) {
        int32_t longLoss = 0;
        for (int i = 0; i < 10; ++i) {
            for (int k = 0; k < 2; ++k) {
                nmi->longBlock.bad[i][k] = nmi->accBlock.bad[i][k] / 20;
                nmi->longBlock.good[i][k] = nmi->accBlock.good[i][k] / 20;
            }
            longLoss += nmi->longBlock.bad[i][1];
        }
        nmi->longLoss = longLoss;
        nmi->longEndSn = nmi->shortEndSn;
        // BuildFeedback sends the same long block up to three times, so losing one feedback packet
        // does not lose the long-term figures.
        nmi->longPending = 3;
        nmi->accBlock = JBX_NETATE_LOSS_PATTERN{};
        nmi->accWindows = 0;
    }
}

// Delay analysis: the blocking time of the path, judged from arrival gaps against RTP time.
void DelayAnalyse(Instance *inst, const RtpParsed &rtp, uint32_t arrival)
{
    Nmi *nmi = &inst->nmi;
    // The first packet only sets the reference for later gaps. Without a sample rate RTP time
    // can't be turned into milliseconds, and the division below would be by zero.
    if (nmi->havePrev == 0 || nmi->sampleRate <= 0) {
        nmi->havePrev = 1;
        nmi->prevArrival = arrival;
        nmi->prevTs = rtp.ts;
        return;
    }
    // The unsigned subtraction followed by the signed cast carries the gap across a wrap of the
    // millisecond clock; the timestamp difference below is handled alike. At 48000 Hz a step of
    // 960 ticks becomes 20 ms.
    int32_t gap = static_cast<int32_t>(arrival - nmi->prevArrival);
    int32_t tsMs = static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(rtp.ts - nmi->prevTs)) * 1000 /
                                        nmi->sampleRate);
    if (inst->version == 29) {
        // The "x 1.05" of the judgement in integer milliseconds.
        int32_t d = tsMs * 105 / 100;
        // For a 20 ms step the allowance is 20 * 105 / 100 = 21 ms, so a gap of 22 ms counts as
        // late by 1 ms.
        if (gap > d) {
            int32_t excess = gap - d;
            if (nmi->runCount == 0 || excess < nmi->runMinExcess) {
                nmi->runMinExcess = excess;
            }
            nmi->runGaps[nmi->runCount++] = gap;
            // Ten late gaps in a row make one judgement. Resetting the count here also keeps the
            // index into runGaps below 10.
            if (nmi->runCount == 10) {
                int32_t total = 0;
                for (int i = 0; i < 10; ++i) {
                    int32_t capped = nmi->runGaps[i];
                    // Limits how much one spike can add to the total. With an allowance of 21 ms
                    // and a smallest excess of 4 ms, a gap of 300 ms is counted as 41 ms.
                    if (capped > d + 5 * nmi->runMinExcess) {
                        capped = d + 5 * nmi->runMinExcess;
                    }
                    Log(4, ". JBX_NetATE_NMI_DelayAnalyse,time %d", capped);
                    total += capped;
                }
                Log(4, ". JBX_NetATE_NMI_DelayAnalyse,total time %d mindeltatime %d", total, nmi->runMinExcess);
                nmi->blockTime = total;
                nmi->blockFlag = 1;
                nmi->runCount = 0;
            }
        } else {
            // One packet on time breaks the run, so scattered late packets do not add up to a
            // block.
            nmi->runCount = 0;
        }
    } else {
        // Packets of the same timestamp are skipped without moving the reference, so the next gap
        // runs from the first packet of that timestamp.
        if (rtp.ts == nmi->prevTs) {
            return;
        }
        int16_t excess = static_cast<int16_t>(gap - tsMs);
        // The full set is judged before the new value is stored: the eleventh value triggers the
        // decision on the first ten and then becomes entry 0 of the next set.
        if (nmi->excessCount == 10) {
            int32_t low = 0;
            int32_t small = 0;
            int32_t total = 0;
            for (int i = 0; i < 10; ++i) {
                if (nmi->excess[i] < -1) {
                    ++low;
                } else if (nmi->excess[i] <= 0) {
                    ++small;
                }
                total += nmi->excess[i];
            }
            // The path counts as blocked when no excess is under -1 ms and at most two are -1 or
            // 0. Eight values of 1 and two of 0 pass with a total of 8, which is raised to the
            // floor of 24.
            if (low == 0 && small <= 2) {
                nmi->blockTime = total < 24 ? 24 : total;
                nmi->blockFlag = 1;
                Log(4, ". JBX_NetATE_NMI_DelayAnalyse, total time %d NoBlockCount %d ,iBlockCount %d ", nmi->blockTime,
                    small, 10 - small);
            } else {
                nmi->blockTime = 0;
            }
            nmi->excessCount = 0;
        }
        nmi->excess[nmi->excessCount++] = excess;
    }
    nmi->prevArrival = arrival;
    nmi->prevTs = rtp.ts;
}

uint32_t EncodeEntry(bool good, int idx, int32_t count, int32_t share, uint8_t version)
{
    uint32_t type = good ? 1u : 0u;
    uint32_t w = type << 30;
    // A bad-run entry before version 27 has a 4-bit row and a 12-bit count; other entries have a
    // 3-bit row and a 13-bit count. Version 28, bad, row 1, count 2, share 80 gives 0x08008050.
    // ParseApp holds the matching shifts, so both change together.
    if (version < 27 && !good) {
        w |= (static_cast<uint32_t>(idx) & 0xFu) << 26;
        w |= (static_cast<uint32_t>(count) & 0xFFFu) << 14;
    } else {
        w |= (static_cast<uint32_t>(idx) & 0x7u) << 27;
        w |= (static_cast<uint32_t>(count) & 0x1FFFu) << 14;
    }
    return w | (static_cast<uint32_t>(share) & 0x3FFFu);
}

int32_t WriteApp(Instance *inst, const JBX_NETATE_LOSS_PATTERN &block, char name, uint16_t endSn, uint8_t *out,
                 int32_t *len)
{
    uint8_t version = inst->version;
    uint8_t subtype = version < 28 ? 26 : version;
    // At most 21 words are used: ten rows for each of the two tables and the trailer.
    uint32_t words[64];
    int n = 0;
    auto emit = [&](bool good, const int32_t (*tab)[2]) {
        if (version < 27) {
            for (int i = 0; i < 10; ++i) {
                if (tab[i][0] != 0) {
                    words[n++] = EncodeEntry(good, i, tab[i][0], tab[i][1], version);
                }
            }
            return;
        }
        int32_t sumC = 0;
        int32_t sumS = 0;
        // From version 27 on, rows 2 to 9 travel as one entry, so each table needs three at most.
        // One run of 3 and one of 5 become row 2 with count 2 and share 160; the receiver can't
        // tell their lengths apart.
        for (int i = 2; i < 10; ++i) {
            sumC += tab[i][0];
            sumS += tab[i][1];
        }
        const int32_t c[3] = {tab[0][0], tab[1][0], sumC};
        const int32_t s[3] = {tab[0][1], tab[1][1], sumS};
        for (int i = 0; i < 3; ++i) {
            if (c[i] != 0) {
                words[n++] = EncodeEntry(good, i, c[i], s[i], version);
            }
        }
    };
    emit(false, block.bad);
    emit(true, block.good);
    // The trailer has type 2, the low 8 bits of the packet time and the end number. It must come
    // last, because ParseApp stops reading at it.
    words[n++] = (2u << 30) | ((static_cast<uint32_t>(inst->pktTime) & 0xFFu) << 22) |
                 (static_cast<uint32_t>(endSn) << 6);
    int32_t total = 12 + 4 * n;
    out[0] = static_cast<uint8_t>(0x80u | (subtype & 0x1Fu));
    out[1] = kAppPt;
    // The RTCP length field counts 32-bit words less one: four words of content make 28 bytes and
    // a field of 6.
    Put16(out + 2, static_cast<uint16_t>(total / 4 - 1));
    Put32(out + 4, inst->nmi.ssrc);
    out[8] = static_cast<uint8_t>(name);
    out[9] = out[10] = out[11] = 0;
    for (int i = 0; i < n; ++i) {
        // The entries use the little-endian helper while the header above does not. ParseApp reads
        // them with Get32Le, so the two sides must keep the same order.
        Put32Le(out + 12 + 4 * i, words[i]);
    }
    *len = total;
    return JBX_NETATE_OK;
}

} // namespace

void NmiReset(Nmi *nmi)
{
    *nmi = Nmi{};
}

void NmiPutPacket(Instance *inst, const RtpParsed &rtp, uint32_t arrival)
{
    Nmi *nmi = &inst->nmi;
    if (nmi->started == 0 || rtp.ssrc != nmi->ssrc) {
        // The reset clears the whole record, including the rate the caller has just set, so it is
        // carried over. A new SSRC also discards pending feedback and the long-term sums.
        int32_t rate = nmi->sampleRate;
        NmiReset(nmi);
        nmi->sampleRate = rate;
        nmi->started = 1;
        nmi->ssrc = rtp.ssrc;
        Log(2, "JBX_NetATE_NMI_Recv_PutPacket uiSSRC:[%d] \r\n", static_cast<int32_t>(rtp.ssrc));
        StartWindow(nmi, rtp.seq, arrival);
    }
    inst->dec.iRecvSeq = rtp.seq;
    inst->dec.iRecvTotalNum += 1;
    inst->dec.iRecvPT = rtp.pt;
    // Runs ahead of the late and duplicate checks below, so those packets take part in the delay
    // analysis though they add nothing to the loss mask.
    DelayAnalyse(inst, rtp, arrival);
    uint16_t end16 = Seq16(nmi->windowEnd);
    // No timer closes a window; only a packet at or past its end does. The comparison is made in
    // 16-bit sequence space, so with an end of 65536 folded to 0, packet 3 closes the window.
    if (SeqDiff(rtp.seq, end16) >= 0) {
        CloseWindow(inst, arrival);
        // The new window begins at the old end rather than at this packet, so skipped numbers
        // count as lost. With an end of 150 and packet 153, the window is 150 to 199 and 150 to
        // 152 are missing unless they still arrive.
        StartWindow(nmi, Seq16(nmi->windowEnd), arrival);
        if (SeqDiff(rtp.seq, Seq16(nmi->windowEnd)) >= 0) {
            // A jump past the next window: the gap is not counted as loss; a new window starts.
            StartWindow(nmi, rtp.seq, arrival);
        }
    }
    int32_t pos = SeqDiff(rtp.seq, Seq16(nmi->windowStart));
    uint32_t span = nmi->windowEnd - nmi->windowStart;
    if (pos < 0 || static_cast<uint32_t>(pos) >= span) {
        return; // late: its window was reported already
    }
    // The range check above keeps pos under 50, so the shift stays inside the 64-bit mask.
    uint64_t bit = 1ull << pos;
    if ((nmi->received & bit) != 0) {
        return; // duplicate
    }
    nmi->received |= bit;
    nmi->bytes += static_cast<uint32_t>(rtp.len);
    nmi->lastArrival = arrival;
}

int32_t BuildFeedback(Instance *inst, uint8_t *out, int32_t *len)
{
    Nmi *nmi = &inst->nmi;
    // Each call yields one packet, and a fresh short block goes ahead of the long ones. With
    // neither pending the caller gets the no-statistics code and out is untouched.
    if (nmi->shortPending != 0) {
        nmi->shortPending = 0;
        return WriteApp(inst, nmi->shortBlock, 'S', nmi->shortEndSn, out, len);
    }
    if (nmi->longPending > 0) {
        nmi->longPending -= 1;
        return WriteApp(inst, nmi->longBlock, 'L', nmi->longEndSn, out, len);
    }
    return JBX_NETATE_ERR_NO_STAT;
}

// Reads one APP feedback packet; every length is checked against the received bytes first.
int32_t ParseApp(Instance *inst, const uint8_t *pkt, int32_t len, JBX_NETATE_LOSS_PATTERN *block, char *name,
                 uint16_t *endSn, int32_t *delay)
{
    // The least that can hold content is the 12-byte head and one word for the trailer.
    if (len < 16 || (pkt[0] >> 6) != 2 || pkt[1] != kAppPt) {
        return JBX_NETATE_ERR_RTP_PARSE;
    }
    int32_t declared = (Get16(pkt + 2) + 1) * 4;
    // Bytes after the declared length are ignored, and a declared length beyond the received bytes
    // is refused, which bounds the entry loop.
    if (declared > len || declared < 16) {
        return JBX_NETATE_ERR_RTP_PARSE;
    }
    uint8_t subtype = pkt[0] & 0x1Fu;
    if (subtype < 26 || subtype > 31) {
        return JBX_NETATE_ERR_RTP_PARSE;
    }
    if ((pkt[8] != 'S' && pkt[8] != 'L') || pkt[9] != 0 || pkt[10] != 0 || pkt[11] != 0) {
        return JBX_NETATE_ERR_RTP_PARSE;
    }
    *name = static_cast<char>(pkt[8]);
    // The peer's subtype becomes this instance's version. It selects the layout WriteApp uses and
    // the rule DelayAnalyse follows.
    inst->version = subtype;
    *block = JBX_NETATE_LOSS_PATTERN{};
    int32_t words = (declared - 12) / 4;
    bool trailer = false;
    for (int32_t i = 0; i < words && !trailer; ++i) {
        uint32_t w = Get32Le(pkt + 12 + 4 * i);
        uint32_t type = w >> 30;
        int32_t share = static_cast<int32_t>(w & 0x3FFFu);
        if (type == 2u) {
            *delay = static_cast<int32_t>((w >> 22) & 0xFFu);
            *endSn = static_cast<uint16_t>((w >> 6) & 0xFFFFu);
            trailer = true;
            continue;
        }
        if (type == 3u) {
            continue;
        }
        int32_t idx;
        int32_t count;
        if (subtype < 27 && type == 0u) {
            idx = static_cast<int32_t>((w >> 26) & 0xFu);
            count = static_cast<int32_t>((w >> 14) & 0xFFFu);
        } else {
            idx = static_cast<int32_t>((w >> 27) & 0x7u);
            count = static_cast<int32_t>((w >> 14) & 0x1FFFu);
        }
        // A 4-bit row can be as high as 15 but the tables have ten rows; 12 lands in row 2.
        idx %= 10;
        int32_t(*tab)[2] = type == 0u ? block->bad : block->good;
        // Entries are assigned, not added, so a row sent twice keeps the later values.
        tab[idx][0] = count;
        tab[idx][1] = share;
    }
    // By now name, block and the instance version may have been written, so the caller may use the
    // outputs only after an OK result.
    if (!trailer) {
        return JBX_NETATE_ERR_RTP_PARSE;
    }
    return JBX_NETATE_OK;
}

} // namespace netate

using namespace netate;

extern "C" {

int32_t JBX_NetATE_Recv_PutRTP(void *instance, const uint8_t *packet, int32_t length, uint32_t arrivalTime,
                               int32_t isRed, int32_t *redCountOut)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        int32_t rc;
        if (packet == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        if (redCountOut != nullptr) {
            *redCountOut = 0;
        }
        JBX_NETATE_CODEC_INFO info{};
        // The codec is asked for on each packet because the delay analysis and the RED sequence
        // correction both need the current sample rate. The length test comes first, so a bad
        // length skips the callback.
        if (length < 1 || length > JBX_NETATE_MAX_PKT || inst->getCodec == nullptr ||
            inst->getCodec(inst->channel, &info) != 0) {
            Log(0, "JBX_NetATE_NetCtrl_GetCodecInfo failed! iPkLen:[%d]\r\n", length);
            return JBX_NETATE_ERR_ARG;
        }
        inst->nmi.sampleRate = info.iSampleFreq;
        RtpParsed rtp{};
        rc = ParseRtp(packet, length, &rtp);
        if (rc != JBX_NETATE_OK) {
            inst->rtpParseErr += 1;
            Log(0, "ParseRTP: failed ret[%d]", rc);
            return rc;
        }
        // Statistics take the packet as the network delivered it, before unpacking, so frames
        // recovered from redundancy do not lower the reported loss.
        NmiPutPacket(inst, rtp, arrivalTime);
        if (isRed == 0) {
            QueueInsert(inst, packet, length, rtp.seq, arrivalTime);
            return JBX_NETATE_OK;
        }
        // FEC3 and RED packets share one payload type; the receive mode and the presence of a
        // decoder decide which parser gets them.
        if (inst->fec3Recv != 0 && inst->fec3Dec != nullptr && rtp.pt == inst->redSend.pt) {
            rc = Fec3DecodeInto(inst, packet, length, arrivalTime);
        } else {
            rc = RedParse(inst, packet, length, arrivalTime, redCountOut);
        }
        if (rc != JBX_NETATE_OK) {
            inst->rtpParseErr += 1;
            Log(0, "ParseRTP: failed ret[%d]", rc);
        }
        return rc;
    });
}

int32_t JBX_NetATE_Recv_GetRTCP(void *instance, uint8_t *rtcpOut, int32_t *lengthOut, int32_t *versionFlagOut)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (rtcpOut == nullptr || lengthOut == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        if (inst->autoMode != 1) {
            return JBX_NETATE_ERR_NO_STAT;
        }
        if (versionFlagOut != nullptr) {
            *versionFlagOut = inst->version;
        }
        if (inst->fec3Recv != 0 && inst->fec3Dec != nullptr) {
            return Fec3BuildFeedback(inst, rtcpOut, lengthOut);
        }
        return BuildFeedback(inst, rtcpOut, lengthOut);
    });
}

int32_t JBX_NetATE_Recv_PutRTCP(void *instance, const uint8_t *rtcp, int32_t length, int32_t *handledOut)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        int32_t rc;
        if (rtcp == nullptr || handledOut == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        *handledOut = 0;
        if (length < 0) {
            return JBX_NETATE_ERR_ARG;
        }
        if (inst->fec3Send != 0) {
            // The length field is read only when four bytes are there. FEC3 feedback needs 28
            // bytes: the 12-byte head and the 16 bytes passed to Fec3Adapt.
            int32_t declared = length >= 4 ? (Get16(rtcp + 2) + 1) * 4 : 0;
            if (length < 28 || (rtcp[0] >> 6) != 2 || rtcp[1] != kAppPt || declared > length || declared < 28) {
                inst->enc.iErrRtcpCnt += 1;
                Log(0, "fec3 app rtcp base err");
                return JBX_NETATE_ERR_RTP_PARSE;
            }
            inst->enc.iRecvRtcpCnt += 1;
            *handledOut = 1;
            return Fec3Adapt(inst, rtcp + 12);
        }
        JBX_NETATE_LOSS_PATTERN block{};
        char name = 0;
        uint16_t endSn = 0;
        int32_t delay = 0;
        rc = ParseApp(inst, rtcp, length, &block, &name, &endSn, &delay);
        if (rc != JBX_NETATE_OK) {
            inst->enc.iErrRtcpCnt += 1;
            return rc;
        }
        inst->enc.iRecvRtcpCnt += 1;
        *handledOut = 1;
        int32_t loss = 0;
        for (int i = 0; i < 10; ++i) {
            loss += block.bad[i][1];
        }
        Log(2,
            "Recv RTCP APP EndSN:[%d] Delay:[%d] iShortLossRate:[%d] Depth:[%d] iTimeNow:[0x%x] bBigEndian:[%d]  \r\n",
            endSn, delay, loss, inst->redSend.depth, Now(inst), 0);
        // Long-term blocks are counted and logged, but only the short ones update the loss figures
        // and drive rate control.
        if (name != 'S') {
            return JBX_NETATE_OK;
        }
        inst->lastFeedback = block;
        inst->enc.iLostRate = loss;
        inst->enc.iDelay = delay;
        if (inst->sendSide == 0) {
            return JBX_NETATE_OK;
        }
        return CtrlFeedback(inst, endSn, static_cast<uint16_t>(inst->enc.iSendSeq));
    });
}

} // extern "C"
