/*
 * The adaptive buffer's playout side: before each 10 ms read it takes due packets from the
 * store, decodes them through the caller's callback, conceals what is missing, passes the audio
 * on in 20 ms steps (shortened by the compress decision) and hands out 10 ms per channel. A
 * local source moves and hands out its own frame instead, never compressed; its depth is held by
 * jbx_jb_local.cpp.
 *
 * The channels move in step: the decoder writes every channel at once, so the refill is driven
 * by channel 0 and every move applies to all channels, which keeps their sample counts equal.
 */
#include <cstring>

#include "jbx_jb_internal.h"
#include "jbx_jb_pcm_helpers.h"

namespace {

/* What the refill moves at a time: a local source's frame, else 20 ms. */
uint32_t Step(const JbxPcmObj *pcm)
{
    // At 16 kHz the network step is 20 * 16 = 320 samples. JbxPcmSetLocalStep puts a local
    // source's frame here in its place.
    return pcm->localStep != 0u ? pcm->localStep : 20u * JbxPcmPerMs(pcm);
}

/* What a read hands out: a local source's frame, else 10 ms. */
uint32_t ReadLen(const JbxPcmObj *pcm)
{
    // At 16 kHz a network read takes 160 samples, half a refill step, so one uncompressed step
    // serves two reads. For a local source step and read are the same length.
    return pcm->localStep != 0u ? pcm->localStep : 10u * JbxPcmPerMs(pcm);
}

/* The buffer made a frame up: for a local source, its capture stalled, and the depth the late
 * frames leave behind is what the next stall needs. */
void MadeUp(JbxJb *jb)
{
    // Zeroing the calm count makes JbxLocalHoldDepth wait out JBX_JB_LOCAL_CALM_MS again before it
    // sheds: with 10 ms frames, 800 reads. Ending the start also moves it to the long tracking
    // block and the long gap between sheds. A network stream writes these fields too, but the
    // depth rule does not run for it.
    jb->localCalm = 0;
    jb->localPastStart = 1;
}

/* Concealed samples add up, but never past what a timestamp difference can span. */
uint32_t Saturated(uint32_t sum, uint32_t n)
{
    // The limit is compared by subtraction because sum + n could itself wrap. With sum =
    // 0x7FFFFFF0 and n = 320 the result stays at 0x7FFFFFFF.
    return sum > 0x7FFFFFFFu - n ? 0x7FFFFFFFu : sum + n;
}

// Moves the unread samples to the front of the array: read 12000 and write 12480 become 0 and 480.
// The two ranges may overlap, hence memmove. The amount held does not change, so level needs no
// update.
void RingCompact(JbxPcmRing *r)
{
    const uint32_t n = JbxPcmRingLevel(r);
    if (r->read != 0u) {
        std::memmove(r->data, r->data + r->read, sizeof(int16_t) * n);
    }
    r->read = 0;
    r->write = n;
}

// The indices never wrap round: unread audio is one contiguous run from data + read, and TsmWrite
// and the shed in jbx_jb_local.cpp read it through a plain pointer. Room at the end is regained by
// compacting instead. A false return means that nothing was appended and the unread audio is still
// there.
bool RingAppend(JbxPcmRing *r, const int16_t *src, uint32_t n)
{
    // Compacts early, once fewer than 5760 samples remain behind write, or when n does not fit. At
    // write = 11600 there are 5680 left, so the unread part moves down first.
    if (JBX_JB_RING_SAMPLES - r->write < JBX_JB_RING_COMPACT_ROOM || JBX_JB_RING_SAMPLES - r->write < n) {
        RingCompact(r);
    }
    // After compacting, this fails only when the unread samples plus n exceed the whole array.
    if (JBX_JB_RING_SAMPLES - r->write < n) {
        return false;
    }
    std::memcpy(r->data + r->write, src, sizeof(int16_t) * n);
    r->write += n;
    r->level = static_cast<uint16_t>(JbxPcmRingLevel(r));
    return true;
}

// The caller must have checked that n samples are held, since nothing is tested here.
void RingTake(JbxPcmRing *r, int16_t *dst, uint32_t n)
{
    std::memcpy(dst, r->data + r->read, sizeof(int16_t) * n);
    r->read += n;
    // An emptied ring starts again at index 0, which gives the next append the full array without
    // a move.
    if (r->read == r->write) {
        r->read = 0;
        r->write = 0;
    }
    r->level = static_cast<uint16_t>(JbxPcmRingLevel(r));
}

/* The last 20 ms passed to the playout ring, for the stretch's history. */
void KeepHistory(JbxPcmChannel *c, const int16_t *s, uint32_t n, uint32_t step)
{
    if (n >= step) {
        std::memcpy(c->tsmHistory, s + n - step, sizeof(int16_t) * step);
        c->tsmHistoryLen = static_cast<uint16_t>(step);
        return;
    }
    // Keeps just enough old samples for old plus new to make one step. With step 320, a full
    // history and n = 160, the last 160 old samples move to the front and the new ones follow.
    // While the history is still short, all of it is kept and the length grows.
    const uint32_t keep = c->tsmHistoryLen + n > step ? step - n : c->tsmHistoryLen;
    std::memmove(c->tsmHistory, c->tsmHistory + c->tsmHistoryLen - keep, sizeof(int16_t) * keep);
    std::memcpy(c->tsmHistory + keep, s, sizeof(int16_t) * n);
    c->tsmHistoryLen = static_cast<uint16_t>(keep + n);
}

/* The decode callback for a packet, or for the frame after the last one when there is none. */
int32_t DecWrite(JbxJb *jb, JbxPacket *packet)
{
    JbxPcmObj *pcm = jb->pcm;
    JbxRateObj *rate = pcm->rate;
    JbxDecodeRecord rec;
    // A zeroed record leaves ulLost at 0 for a real packet, and an output length the callback
    // never sets reads as 0, which is rejected below.
    std::memset(&rec, 0, sizeof(rec));
    if (packet != nullptr) {
        pcm->payloadType = packet->ucPayloadType;
        // The timestamp and the concealed count belong together: the count is what was made up
        // since this packet, so a new packet restarts it.
        rate->ulNewlyUsedTs = packet->ulTimestamp;
        rate->ulConcealed = 0;
        // The payload follows the 12 fixed RTP header bytes and 4 bytes for each CSRC, so with two
        // CSRCs it starts at byte 20. The length test below must pass before its first byte is
        // read.
        const uint32_t payload = 12u + 4u * (packet->ulCsrcCount & 15u);
        if (jb->plcType == JBX_JB_PLC_AI && pcm->aiInstance != nullptr && packet->ulPacketLen > payload) {
            pcm->bandwidthCode = JBX_JB_OpusBandwidthCode(packet->pucPacket[payload]);
        }
        rec.pucPacket = packet->pucPacket;
        rec.ulPacketLen = packet->ulPacketLen;
        rec.ulSeqNum = packet->usSeqNum;
    } else {
        rec.ulLost = 1;
        // The cast makes the number after 65535 come out as 0. Concealing does not advance
        // lastSeqOut, so several lost frames in a row carry the same number.
        rec.ulSeqNum = static_cast<uint16_t>(jb->store->lastSeqOut + 1u);
    }
    rec.psOutput = pcm->scratch;
    if (pcm->decode == nullptr) {
        JbxJbLog(JBX_JB_LOG_1, ". JB_PCMPROCESS_DecWrite, Decode_Error, err = 0x%x", 0xFFFFFFFFu);
        return JBX_JB_ERR;
    }
    const int32_t rc = pcm->decode(pcm->decodeUser, &rec);
    if (rc != 0) {
        JbxJbLog(JBX_JB_LOG_1, ". JB_PCMPROCESS_DecWrite, Decode_Error, err = 0x%x", static_cast<uint32_t>(rc));
        return JBX_JB_ERR;
    }
    const uint32_t n = rec.ulOutputLen;
    // The length is per channel, and the channels lie one after another in scratch, channel i at i
    // * n. The bounds keep the copies below inside scratch and the ring.
    if (n == 0u || n > JBX_JB_DEC_OUT_SAMPLES || n > JBX_JB_RING_SAMPLES - JBX_JB_RING_COMPACT_ROOM) {
        JbxJbLog(JBX_JB_LOG_1, ".... JB_PCMPROCESS_DecWrite , Decode_Error stDecPrm.ulOutputLength = %d",
                 static_cast<int>(n));
        return JBX_JB_ERR;
    }
    pcm->lastDecoded = rec.ucDecoded;
    for (uint32_t i = 0; i < pcm->channels; ++i) {
        if (!RingAppend(&pcm->ch[i].dec, pcm->scratch + i * n, n)) {
            return JBX_JB_ERR;
        }
    }
    if (packet != nullptr) {
        // The packet duration is learnt from what the decoder returns, 320 samples at 16 kHz
        // giving 20 ms. The estimator's value is held at 1 or more, so a frame shorter than a
        // millisecond does not turn it into 0.
        if (rate->ulPacketTime != n) {
            rate->ulPacketTime = n;
            const int32_t ms = static_cast<int32_t>(n / JbxPcmPerMs(pcm));
            jb->est->packetMs = ms > 0 ? ms : 1;
        }
    } else {
        /* A packet that arrives after its frame was concealed is still played after it: that is
         * how the buffer grows when the network's delay rises. */
        rate->ulConcealed = Saturated(rate->ulConcealed, n);
        pcm->concealedSamples += n;
        MadeUp(jb);
        for (uint32_t i = 0; i < pcm->channels; ++i) {
            ++pcm->ch[i].plcCount;
        }
    }
    return JBX_JB_OK;
}


/* Decode ring to staging: everything (all) or one 20 ms step; or one concealed frame. */
int32_t PlcApply(JbxJb *jb, int16_t what)
{
    JbxPcmObj *pcm = jb->pcm;
    const uint32_t step = Step(pcm);
    // When the outside library serves the request, the function returns at once and neither the
    // decode ring nor the callback is used here. If it is inactive or fails, the ordinary path
    // below does the work.
    if (jb->plcType == JBX_JB_PLC_AI && pcm->aiInstance != nullptr) {
        uint32_t active = 0;
        (void)JBX_JB_GetAiPlcActive(&active);
        if (active != 0u) {
            const int32_t rc = JbxAiPlcApply(pcm, pcm->decodeUser, 0);
            if (rc == 0) {
                pcm->aiServed = 1;
                return JBX_JB_OK;
            }
            JbxJbLog(JBX_JB_LOG_1, "AiPlc Apply is fail, err = %d\r\n", rc);
        }
    }
    pcm->aiServed = 0;
    // This frame goes straight to staging. FillStage picks this target only when the decode ring
    // is empty, so no older audio is overtaken.
    if (what == JBX_JB_TARGET_CONCEAL) {
        JbxDecodeRecord rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.ulLost = 1;
        rec.ulSeqNum = static_cast<uint16_t>(jb->store->lastSeqOut + 1u);
        rec.psOutput = pcm->scratch;
        // A missing callback counts as a decode error: the length stays 0 and the frame is
        // refused.
        const int32_t rc = pcm->decode != nullptr ? pcm->decode(pcm->decodeUser, &rec) : -1;
        const uint32_t n = rec.ulOutputLen;
        if (rc != 0 || n == 0u || n > JBX_JB_DEC_OUT_SAMPLES || n > JBX_JB_RING_SAMPLES - JBX_JB_RING_COMPACT_ROOM) {
            JbxJbLog(JBX_JB_LOG_1, ". JB_PCMPROCESS_PlcInDecWrite, dec error, err = 0x%x", static_cast<uint32_t>(rc));
            return JBX_JB_ERR;
        }
        pcm->lastDecoded = rec.ucDecoded;
        for (uint32_t i = 0; i < pcm->channels; ++i) {
            if (!RingAppend(&pcm->ch[i].stage, pcm->scratch + i * n, n)) {
                return JBX_JB_ERR;
            }
            ++pcm->ch[i].plcCount;
        }
        pcm->rate->ulConcealed = Saturated(pcm->rate->ulConcealed, n);
        pcm->totalSamples += n;
        pcm->concealedSamples += n;
        MadeUp(jb);
        return JBX_JB_OK;
    }
    const uint32_t have = JbxPcmRingLevel(&pcm->ch[0].dec);
    const uint32_t n = what == JBX_JB_TARGET_ALL ? have : step;
    // Taking everything from an empty ring is a success with nothing to do, but a step that is not
    // fully there is an error. With 200 samples held and a step of 320, "all" moves 200 and a step
    // moves none.
    if (n > have || n == 0u) {
        return what == JBX_JB_TARGET_ALL ? JBX_JB_OK : JBX_JB_ERR;
    }
    for (uint32_t i = 0; i < pcm->channels; ++i) {
        JbxPcmChannel *c = &pcm->ch[i];
        int16_t *tmp = pcm->scratch;
        RingTake(&c->dec, tmp, n);
        // Ends the gap mark that JbxPcmDecodeTaken sets when timestamps jump.
        c->gap = 0;
        if (!RingAppend(&c->stage, tmp, n)) {
            return JBX_JB_ERR;
        }
    }
    pcm->totalSamples += n;
    return JBX_JB_OK;
}

/* Staging to playout: everything unchanged, or one 20 ms step shortened by a compress decision. */
int32_t TsmWrite(JbxJb *jb, bool compress, bool all)
{
    JbxPcmObj *pcm = jb->pcm;
    const uint32_t perMs = JbxPcmPerMs(pcm);
    const uint32_t step = Step(pcm);
    const uint32_t have = JbxPcmRingLevel(&pcm->ch[0].stage);
    const uint32_t n = all ? have : step;
    if (n > have) {
        return JBX_JB_ERR;
    }
    if (n == 0u) {
        return JBX_JB_OK;
    }
    JbxPcmChannel *c0 = &pcm->ch[0];
    const int32_t limit = jb->delay->compressLimit;
    // The share already cut is measured from the last change of limit, so a new limit starts from
    // zero on every channel. Testing channel 0 is enough, as they are set together.
    if (c0->tsmLimit != limit) {
        for (uint32_t i = 0; i < pcm->channels; ++i) {
            pcm->ch[i].tsmLimit = limit;
            pcm->ch[i].tsmTotal = 0;
            pcm->ch[i].tsmCompressed = 0;
            pcm->ch[i].tsmShare = 0;
        }
    }
    // Shortening needs a full step of history to join on to, and a share still below the limit.
    // For a limit of 10 and a first step of 320 cut by 80, the share is 25, so cutting pauses; it
    // falls to 12 after 640 samples and to 8 after 960, when cutting may resume.
    bool cut = compress && !all && c0->tsmHistoryLen == step && static_cast<int32_t>(c0->tsmShare) < limit;
    int32_t rc = JBX_JB_OK;
    uint32_t outLen = n;
    if (cut) {
        // Every channel is stretched before any staging ring is consumed, so a failure on a later
        // channel can still send all of them through unshortened. The shortest result sets the
        // length for all: 240 and 256 both become 240, which keeps the channels' counts equal.
        for (uint32_t i = 0; i < pcm->channels && cut; ++i) {
            JbxPcmChannel *c = &pcm->ch[i];
            std::memcpy(pcm->tsmIn, c->tsmHistory, sizeof(int16_t) * step);
            std::memcpy(pcm->tsmIn + step, c->stage.data + c->stage.read, sizeof(int16_t) * step);
            int16_t u = 0;
            // The input is the history followed by the new step, 640 samples at 16 kHz, and the
            // change asked for is -(16 * 5 / 2) = -40 samples, or 2.5 ms.
            const int32_t err = TplcStretch(pcm->tsmIn, pcm->tsmOut[i], static_cast<int16_t>(2u * step), &u,
                                            static_cast<int16_t>(-static_cast<int32_t>(perMs * 5u / 2u)),
                                            static_cast<int32_t>(pcm->rate->ulRate), &c->voiceLevel);
            // A result longer than the step is refused as well; n - outLen below is unsigned and
            // would wrap.
            if (err != 0 || u <= 0 || static_cast<uint32_t>(u) > step) {
                JbxJbLog(JBX_JB_LOG_1, ". JB_PCMPROCESS_TsmWrite, TSM COMPRESS running error, err = 0x%x",
                         static_cast<uint32_t>(err));
                cut = false;
                // The audio still moves, uncut, in the loop below; the error only makes
                // JbxPcmRefill stop early and raise the store's force flag.
                rc = JBX_JB_ERR;
                break;
            }
            outLen = static_cast<uint32_t>(u) < outLen ? static_cast<uint32_t>(u) : outLen;
        }
    }
    if (!cut) {
        // An earlier channel may already have lowered outLen before a later one failed, so the
        // full length is put back.
        outLen = n;
    }
    for (uint32_t i = 0; i < pcm->channels; ++i) {
        JbxPcmChannel *c = &pcm->ch[i];
        int16_t *frame = pcm->scratch;
        RingTake(&c->stage, frame, n);
        const int16_t *src = cut ? pcm->tsmOut[i] : frame;
        if (!RingAppend(&c->play, src, outLen)) {
            return JBX_JB_ERR;
        }
        // The history takes the audio as it was before shortening, so a cut step still leaves n
        // samples in it.
        KeepHistory(c, frame, n, step);
        c->tsmTotal += n;
        if (cut) {
            c->tsmCompressed += n - outLen;
            ++c->tsmCount;
            c->tsmSamples += n - outLen;
            JbxJbLog(JBX_JB_LOG_2, "[AJB PROCESS] compress [channel : %d] [outLen : %d]", static_cast<int>(i),
                     static_cast<int>(outLen));
        }
        // The product is widened to 64 bits because a hundredfold of the sample count can outgrow
        // 32.
        c->tsmShare = c->tsmTotal != 0u ? static_cast<uint32_t>(static_cast<uint64_t>(c->tsmCompressed) * 100u /
                                                                c->tsmTotal)
                                        : 0u;
    }
    if (cut) {
        pcm->commonOutLen = outLen;
        JbxJbLog(JBX_JB_LOG_2, ". JB_PCMPROCESS_TsmWrite, JBX_JB_COMPRESS, (COMPRESS_Len = %4d)",
                 static_cast<int>(n - outLen));
    }
    return rc;
}

/* Step a of the refill: fill the staging ring up to its target. */
int32_t FillStage(JbxJb *jb)
{
    JbxPcmObj *pcm = jb->pcm;
    const int16_t step = static_cast<int16_t>(Step(pcm));
    // Both loops are capped, so a decoder that returns very short frames cannot hold the reader
    // here. Channel 0 stands for all channels. Success does not promise a full staging ring;
    // JbxPcmRefill checks the level again before it moves a step.
    for (int r = 0; r < JBX_JB_LOOP_ROUNDS && pcm->stageTarget > 0 &&
                    JbxPcmRingLevel(&pcm->ch[0].stage) < static_cast<uint32_t>(pcm->stageTarget);
         ++r) {
        for (int d = 0; d < JBX_JB_LOOP_ROUNDS && pcm->decTarget > 0 &&
                        JbxPcmRingLevel(&pcm->ch[0].dec) < static_cast<uint32_t>(pcm->decTarget);
             ++d) {
            JbxPacket *p = JBX_JB_PM_TakePacket(jb->store, jb->mode, jb->delay->bufDelay);
            if (p != nullptr) {
                if (JbxPcmDecodeTaken(jb, p) != JBX_JB_OK) {
                    return JBX_JB_ERR;
                }
                // The level is tested again, so short packets add up: with a step of 320, two
                // packets of 160 samples are taken.
                continue;
            }
            const bool data = JbxPcmRingLevel(&pcm->ch[0].dec) > 0u;
            // No packet is due. After a frame with ucDecoded 0, leftover audio is flushed, or with
            // none left the callback fills the decode ring with a lost frame and the normal
            // stepping goes on. After any other value the step is cut short: leftovers are
            // flushed, or one frame is concealed straight into staging. Both special targets are
            // not above 0, which ends the inner loop, and stageTarget 0 ends the outer one and
            // tells JbxPcmRefill to pass on everything staged.
            if (pcm->lastDecoded == 0u) {
                if (data) {
                    pcm->decTarget = JBX_JB_TARGET_ALL;
                    pcm->stageTarget = 0;
                } else if (DecWrite(jb, nullptr) != JBX_JB_OK) {
                    JbxJbLog(JBX_JB_LOG_1, "[AJB PROCESS] get plc cache failed");
                    jb->store->force = 1;
                    return JBX_JB_ERR;
                }
            } else {
                pcm->stageTarget = 0;
                pcm->decTarget = data ? JBX_JB_TARGET_ALL : JBX_JB_TARGET_CONCEAL;
            }
        }
        int32_t rc = JBX_JB_OK;
        if (pcm->decTarget == JBX_JB_TARGET_ALL) {
            rc = PlcApply(jb, JBX_JB_TARGET_ALL);
            if (rc != JBX_JB_OK) {
                JbxJbLog(JBX_JB_LOG_1, "[AJB PROCESS] get dec cache failed");
            }
            // A special target holds for one round only; the next refill aims for a whole step
            // again.
            pcm->decTarget = step;
        } else if (pcm->decTarget == JBX_JB_TARGET_CONCEAL) {
            rc = PlcApply(jb, JBX_JB_TARGET_CONCEAL);
            if (rc != JBX_JB_OK) {
                JbxJbLog(JBX_JB_LOG_1, "[AJB PROCESS] dec plc error");
            }
            pcm->decTarget = step;
        } else {
            rc = PlcApply(jb, step);
            if (rc != JBX_JB_OK) {
                JbxJbLog(JBX_JB_LOG_1, "[AJB PROCESS] dec buf write to playout buf failed");
            }
        }
        if (rc != JBX_JB_OK) {
            jb->store->force = 1;
            return JBX_JB_ERR;
        }
    }
    return JBX_JB_OK;
}

}  // namespace

/* A taken packet: its delays are recorded, it is decoded and freed. */
int32_t JbxPcmDecodeTaken(JbxJb *jb, JbxPacket *p)
{
    JbxPcmObj *pcm = jb->pcm;
    const uint32_t perMs = JbxPcmPerMs(pcm);
    // Unsigned subtraction stays right when the millisecond clock wraps: now 5 and arrival
    // 0xFFFFFFFB give 10.
    const int32_t inStore = static_cast<int32_t>(JbxJbNowMs() - p->ulArrivalMs);
    // Total buffering is the time spent in the store plus the audio still ahead of this packet in
    // the rings, in ms.
    const int32_t buf = inStore + static_cast<int32_t>(JbxPcmPlayoutLevel(pcm) / perMs);
    jb->sumNetDelay += p->lNetDelay;
    jb->sumTotalDelay += buf;
    ++jb->delayCount;
    if (buf < 0) {
        JbxJbLog(JBX_JB_LOG_2, ". JBAdjustTestPrint, (lRealBufferingDelay = %d)", buf);
        jb->curBufDelay = 0;
    } else {
        jb->curBufDelay = buf;
        jb->maxBufDelay = buf > jb->maxBufDelay ? buf : jb->maxBufDelay;
    }
    JbxJbLog(JBX_JB_LOG_4, ". JBAdjustTestPrint, NetDelay = %d, EstDelay = %d, CurDelay = %d", p->lNetDelay,
             p->lEstDelay, p->lCurDelay);
    JbxJbLog(JBX_JB_LOG_4, ". JBAdjustTestPrint, TS = %u, SN = %u, BufferingDelay = %d", p->ulTimestamp,
             static_cast<unsigned>(p->usSeqNum), buf);
    // Must run before prevTs is replaced and before DecWrite, which fills the ring and may change
    // the packet time. With a packet time of 320, a timestamp step of 640 marks a gap and one of
    // 320 does not. The signed difference copes with timestamp wrap and makes a late packet
    // negative.
    if (JbxPcmRingLevel(&pcm->ch[0].dec) == 0u && jb->havePrevTs != 0u &&
        static_cast<int32_t>(p->ulTimestamp - jb->prevTs) > static_cast<int32_t>(pcm->rate->ulPacketTime)) {
        for (uint32_t i = 0; i < pcm->channels; ++i) {
            pcm->ch[i].gap = 1;
        }
    }
    jb->prevTs = p->ulTimestamp;
    jb->havePrevTs = 1;
    // Recorded before decoding, so if the packet fails to decode, a concealed frame still carries
    // on from its number.
    jb->store->lastSeqOut = p->usSeqNum;
    const int32_t rc = DecWrite(jb, p);
    // The callback reads the packet's own memory, so it is freed only after decoding, whether that
    // worked or not. The caller must not touch p afterwards.
    JbxJbFreePacket(p);
    if (rc != JBX_JB_OK) {
        jb->store->force = 1;
        JbxJbLog(JBX_JB_LOG_1, "Set GetPacketFlag to FORCE");
    }
    return rc;
}

// Call it after JbxPcmInit, which clears localStep and sets the rate that Step needs. localStep
// has to be written first because the targets are computed from it. A localFrame of 0 brings back
// the 20 ms step.
void JbxPcmSetLocalStep(JbxJb *jb)
{
    JbxPcmObj *pcm = jb->pcm;
    pcm->localStep = jb->localFrame;
    pcm->decTarget = static_cast<int16_t>(Step(pcm));
    pcm->stageTarget = pcm->decTarget;
    JbxLocalReset(jb);
}

// The callback, its user pointer, the library instance and the average loss survive the wipe. They
// are read before it, so the object must hold defined values even at the first call. rate->ulRate
// must already be set, to at least 1000 Hz, because the samples per millisecond are used as a
// divisor.
void JbxPcmInit(JbxPcmObj *pcm, JbxRateObj *rate, int32_t mode, uint32_t channels)
{
    const JbxDecodeFunc decode = pcm->decode;
    void *user = pcm->decodeUser;
    void *ai = pcm->aiInstance;
    const double aveLoss = pcm->aveOutLoss;
    std::memset(pcm, 0, sizeof(*pcm));
    pcm->decode = decode;
    pcm->decodeUser = user;
    pcm->aiInstance = ai;
    pcm->aveOutLoss = aveLoss;
    pcm->channels = channels;
    pcm->mode = mode;
    pcm->rate = rate;
    // A starting value only: the first decoded packet of another length replaces it.
    rate->ulPacketTime = 80;
    pcm->decTarget = static_cast<int16_t>(20u * JbxPcmPerMs(pcm));
    pcm->stageTarget = pcm->decTarget;
}

// The result is in samples, not milliseconds; JbxPcmDecodeTaken converts it. No channels gives 0
// rather than a division by zero.
uint32_t JbxPcmPlayoutLevel(const JbxPcmObj *pcm)
{
    if (pcm->channels == 0u) {
        return 0;
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < pcm->channels; ++i) {
        const JbxPcmChannel *c = &pcm->ch[i];
        sum += JbxPcmRingLevel(&c->dec) + JbxPcmRingLevel(&c->stage) + JbxPcmRingLevel(&c->play);
    }
    return sum / pcm->channels;
}

// Runs before a read and does nothing when the playout ring already covers it. If a step of 320
// was shortened to 240, one read of 160 leaves 80, so the next call fetches another step. It can
// succeed with too little audio after its ten rounds, which is why JbxPcmRead checks the levels
// for itself.
int32_t JbxPcmRefill(JbxJb *jb)
{
    JbxPcmObj *pcm = jb->pcm;
    const uint32_t perMs = JbxPcmPerMs(pcm);
    const uint32_t n = ReadLen(pcm);
    const int16_t step = static_cast<int16_t>(Step(pcm));
    for (int r = 0; r < JBX_JB_LOOP_ROUNDS && JbxPcmRingLevel(&pcm->ch[0].play) < n; ++r) {
        if (FillStage(jb) != JBX_JB_OK) {
            return JBX_JB_ERR;
        }
        const int32_t packetMs = static_cast<int32_t>(pcm->rate->ulPacketTime / perMs);
        // Once packets are overdue, shortening would only drain the buffer faster, so the decision
        // is withdrawn in the delay object itself. With 20 ms packets this happens at 30 ms of
        // silence from the network, not at 20.
        if (jb->sinceLastPacketMs > packetMs && jb->delay->decision == JBX_JB_DECISION_COMPRESS) {
            jb->delay->decision = JBX_JB_DECISION_NONE;
        }
        /* A local source is never shortened by this rule: its depth is held by shedding what it
         * never needed. */
        const bool compress = jb->localFrame == 0u && jb->delay->decision == JBX_JB_DECISION_COMPRESS;
        if (pcm->stageTarget == 0) {
            if (TsmWrite(jb, false, true) != JBX_JB_OK) {
                JbxJbLog(JBX_JB_LOG_1, "[AJB PROCESS] plc buf write to playout buf failed");
                jb->store->force = 1;
                return JBX_JB_ERR;
            }
            // The flush is done, so staging goes back to filling by whole steps.
            pcm->stageTarget = step;
        } else if (JbxPcmRingLevel(&pcm->ch[0].stage) >= static_cast<uint32_t>(step)) {
            if (TsmWrite(jb, compress, false) != JBX_JB_OK) {
                jb->store->force = 1;
                return JBX_JB_ERR;
            }
        }
    }
    return JBX_JB_OK;
}

// Hands out a pointer into the buffer's own memory, channel after channel, n samples each; a later
// read overwrites it. Silence is a normal result: the return value is JBX_JB_OK either way.
int32_t JbxPcmRead(JbxJb *jb, int16_t **out, uint32_t *samples)
{
    JbxPcmObj *pcm = jb->pcm;
    const uint32_t n = ReadLen(pcm);
    bool full = true;
    for (uint32_t i = 0; i < pcm->channels; ++i) {
        // Each channel must hold a whole read, otherwise none is consumed and all get silence.
        full = full && JbxPcmRingLevel(&pcm->ch[i].play) >= n;
    }
    const bool hold = jb->localHold > 0u && jb->startup == 0u;
    if (hold) {
        /* Silence while the start's margin gathers: nothing was made up, nothing is lost. */
        *out = jb->silence;
        // The playout ring is left untouched in a held read, so what has arrived stays as depth.
        --jb->localHold;
    } else if (!full) {
        *out = jb->silence;
        // Before start-up ends an empty ring is expected, so it counts neither as a blocked read
        // nor as a stall.
        if (jb->startup == 0u) {
            ++jb->blockedReads;
            MadeUp(jb);
        }
    } else {
        for (uint32_t i = 0; i < pcm->channels; ++i) {
            RingTake(&pcm->ch[i].play, pcm->out + i * n, n);
        }
        *out = pcm->out;
        ++jb->playedReads;
        ++pcm->frameCount;
    }
    *samples = n;
    if (jb->haveSsrc != 0u) {
        ++jb->reads;
        // Reads count only once an SSRC is known. With a start-up delay of 60 ms, the sixth such
        // read ends the start-up, and the next one is the first to be judged as blocked or held.
        if (jb->startup != 0u && jb->reads * 10u >= jb->startupDelayMs) {
            jb->startup = 0;
        }
    }
    ++jb->reinitCounter;
    // At least 1, so that the clocks below move on at every read.
    const uint32_t readMs = n / JbxPcmPerMs(pcm) > 0u ? n / JbxPcmPerMs(pcm) : 1u;
    JBX_JB_DelayEstimate_Tick(jb->est, static_cast<int32_t>(readMs));
    // JbxPcmRefill compares this with the packet duration to withdraw a compress decision.
    jb->sinceLastPacketMs += static_cast<int32_t>(readMs);
    // Runs after the samples were taken, so the tracker sees what is left for the next read. Held
    // reads are skipped, so the margin is judged only by reads that drew on it.
    if (jb->localFrame != 0u && jb->startup == 0u && !hold) {
        JbxLocalHoldDepth(jb);
    }
    return JBX_JB_OK;
}
