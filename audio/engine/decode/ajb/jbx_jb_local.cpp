/*
 * A local source's depth: the jitter buffer's rule for an input captured on this machine, where
 * no network lies between the capture and the reader. It grows at once on a capture stall and
 * shrinks slowly, through short cross-fades where like meets like.
 */
#include <climits>
#include <cstring>

#include "jbx_jb_internal.h"

namespace {

/* Where the shed's cross-fade lands: the cut, between half the frame (or the fade, for the last
 * piece of a surplus) and the most still to shed, whose audio after it most resembles the audio
 * at the start (a whole number of periods of a tone or a voice), so the fade joins like to like.
 * The last piece is cut only where the two sides match well (a shorter cut has fewer places to
 * choose from, and a piece left over is less than half a frame). 0 when no cut fits. */
uint32_t ShedCut(const int16_t *s, uint32_t len, uint32_t frame, uint32_t most, uint32_t fade, uint32_t behind)
{
    const uint32_t lo = most >= frame / 2u ? frame / 2u : fade;
    uint32_t hi = frame < most ? frame : most;
    /* What stays behind the cut: the frame held against the capture's phase, or the fade's own
     * audio when none is held. */
    hi = hi + behind <= len ? hi : (len > behind ? len - behind : 0u);
    if (lo == 0u || hi < lo) {
        return 0u;
    }
    double head = 0.0;
    for (uint32_t j = 0; j < fade; ++j) {
        head += static_cast<double>(s[j]) * s[j];
    }
    uint32_t best = hi;
    double bestScore = -2.0;
    for (uint32_t d = hi; d >= lo; --d) {
        double cross = 0.0, tail = 0.0;
        for (uint32_t j = 0; j < fade; ++j) {
            cross += static_cast<double>(s[j]) * s[d + j];
            tail += static_cast<double>(s[d + j]) * s[d + j];
        }
        /* Silence on both sides joins anywhere: the largest cut is taken. */
        const double score = head + tail > 0.0 ? 2.0 * cross / (head + tail) : 1.0;
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
        if (d == lo) {
            break;
        }
    }
    return most >= frame / 2u || bestScore >= JBX_JB_SHED_MATCH ? best : 0u;
}

/* What a local source holds after a read at rest: one frame against the phase between the
 * capture and the reader's step, none when the capture's own frames pace the reads. */
uint32_t HeldFrame(const JbxJb *jb)
{
    return jb->localPaced != 0u ? 0u : jb->localFrame;
}

/* Sheds part of a local source's surplus from the audio not yet staged: the decode ring is
 * filled to two frames from the store, and the audio between its start and a cut in it leaves
 * through a short cross-fade from the start into the audio after the cut. When too little
 * waits for a cut, the next read tries again. */
void ShedLocalSurplus(JbxJb *jb)
{
    JbxPcmObj *pcm = jb->pcm;
    JbxPacketStore *store = jb->store;
    const uint32_t frame = jb->localFrame;
    for (int k = 0; k < JBX_JB_LOOP_ROUNDS && JbxPcmRingLevel(&pcm->ch[0].dec) < 2u * frame && store->count > 0; ++k) {
        store->force = 1;
        JbxPacket *p = JBX_JB_PM_TakePacket(store, jb->mode, jb->delay->bufDelay);
        store->force = 0;
        if (p == nullptr || JbxPcmDecodeTaken(jb, p) != JBX_JB_OK) {
            return;
        }
    }
    const uint32_t len = JbxPcmRingLevel(&pcm->ch[0].dec);
    const uint32_t fade = frame / JBX_JB_SHED_FADE_DIV;
    const int16_t *s0 = pcm->ch[0].dec.data + pcm->ch[0].dec.read;
    const uint32_t cut = fade > 0u ? ShedCut(s0, len, frame, jb->localShed, fade, HeldFrame(jb) > fade ? HeldFrame(jb) : fade) : 0u;
    if (cut == 0u) {
        /* Too little waits for a cut: the next read tries again. What is left of the surplus
         * waits for a place where like meets like for a while (the sound goes on, and a voice
         * or a pause brings one), and stays when none came. */
        const bool last = jb->localShed < frame / 2u;
        if (fade == 0u || (last && ++jb->localShedTries >= JBX_JB_SHED_TRIES)) {
            jb->localShed = 0;
        }
        return;
    }
    jb->localShedTries = 0;
    for (uint32_t i = 0; i < pcm->channels; ++i) {
        JbxPcmRing *r = &pcm->ch[i].dec;
        int16_t *s = r->data + r->read;
        for (uint32_t j = 0; j < fade; ++j) {
            const int32_t mixed = (static_cast<int32_t>(s[j]) * static_cast<int32_t>(fade - j) +
                                   static_cast<int32_t>(s[cut + j]) * static_cast<int32_t>(j)) /
                                  static_cast<int32_t>(fade);
            s[j] = static_cast<int16_t>(mixed);
        }
        std::memmove(s + fade, s + cut + fade, sizeof(int16_t) * (len - cut - fade));
        r->write -= cut;
        r->level = static_cast<uint16_t>(JbxPcmRingLevel(r));
    }
    jb->localShed = jb->localShed > cut ? jb->localShed - cut : 0u;
    ++store->dropped;
    JbxJbLog(JBX_JB_LOG_2, "[AJB PROCESS] local source: %u samples never needed, shed", cut);
}

/* Reads in a span of milliseconds of a local source's frames, at least one. */
uint32_t LocalReads(const JbxJb *jb, uint32_t ms)
{
    const uint32_t frameMs = jb->localFrame / JbxPcmPerMs(jb->pcm);
    const uint32_t n = frameMs > 0u ? ms / frameMs : ms;
    return n > 0u ? n : 1u;
}

}  // namespace

void JbxLocalReset(JbxJb *jb)
{
    jb->lowReads = 0;
    jb->lowCur = INT32_MAX;
    jb->lowPrev = INT32_MAX;
    jb->localCalm = 0;
    jb->sinceShed = 0;
    jb->localAge = 0;
    jb->localPastStart = 0;
    jb->localHold = jb->localFrame != 0u ? JBX_JB_LOCAL_START_FRAMES : 0u;
    jb->localShed = 0;
    jb->localShedTries = 0;
}

/* A local source's depth. One frame is held against the phase between the capture and the
 * reader's step (none when the capture's own frames pace the reads); the rest rides out the
 * capture's burst gaps. A stall longer than the depth
 * makes frames up, and the frames it held back then play after them: the depth grows at once
 * by what that stall needed. The least it held after a read, over the last one to
 * two blocks, is what the worst gap of that time left unused; a surplus above that frame
 * leaves through a short cross-fade at a cut where like meets like, a frame at a time and a
 * few seconds apart, never while a stall is recent (a busy machine stalls again, and the depth
 * is what rides the next one out). In the first seconds, before any stall, what the start held
 * back and a start-up backlog go a frame every 0.1 s once a second of reads never needed them. */
void JbxLocalHoldDepth(JbxJb *jb)
{
    JbxPacketStore *store = jb->store;
    jb->localCalm = jb->localCalm < UINT32_MAX ? jb->localCalm + 1u : jb->localCalm;
    jb->sinceShed = jb->sinceShed < UINT32_MAX ? jb->sinceShed + 1u : jb->sinceShed;
    jb->localAge = jb->localAge < UINT32_MAX ? jb->localAge + 1u : jb->localAge;
    if (jb->localAge >= LocalReads(jb, JBX_JB_LOCAL_START_MS)) {
        jb->localPastStart = 1;
    }
    if (jb->localShed > 0u) {
        ShedLocalSurplus(jb);
        return;
    }
    /* What waits behind the next read: the store's packets and the audio already taken from
     * them (a shed fills the decode ring ahead). */
    const JbxPcmChannel *c0 = &jb->pcm->ch[0];
    const int32_t level = static_cast<int32_t>(static_cast<uint32_t>(store->count) * jb->localFrame +
                                               JbxPcmRingLevel(&c0->dec) + JbxPcmRingLevel(&c0->stage));
    jb->lowCur = level < jb->lowCur ? level : jb->lowCur;
    const uint32_t block =
        LocalReads(jb, jb->localPastStart != 0u ? JBX_JB_LOCAL_LOW_BLOCK_MS : JBX_JB_LOCAL_START_BLOCK_MS);
    if (++jb->lowReads >= block) {
        jb->lowPrev = jb->lowCur;
        jb->lowCur = INT32_MAX;
        jb->lowReads = 0;
    }
    if (jb->lowPrev == INT32_MAX) {
        return; /* not a whole block seen yet */
    }
    const int32_t low = jb->lowPrev < jb->lowCur ? jb->lowPrev : jb->lowCur;
    const int32_t frame = static_cast<int32_t>(jb->localFrame);
    const int32_t surplus = low - static_cast<int32_t>(HeldFrame(jb));
    if (surplus < frame / 2) {
        return;
    }
    const bool due = jb->localPastStart == 0u
                         ? jb->sinceShed >= LocalReads(jb, JBX_JB_LOCAL_START_GAP_MS)
                         : jb->localCalm >= LocalReads(jb, JBX_JB_LOCAL_CALM_MS) &&
                               jb->sinceShed >= LocalReads(jb, JBX_JB_LOCAL_SHED_GAP_MS);
    if (!due) {
        return;
    }
    const int32_t shed = surplus < frame ? surplus : frame;
    /* Every level the tracker holds is that much lower once the shed is done. */
    jb->lowPrev -= shed;
    jb->lowCur = jb->lowCur != INT32_MAX ? jb->lowCur - shed : jb->lowCur;
    jb->sinceShed = 0;
    jb->localShed = static_cast<uint32_t>(shed);
    jb->localShedTries = 0;
    ShedLocalSurplus(jb);
}
