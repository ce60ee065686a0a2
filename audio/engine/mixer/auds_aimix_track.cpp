// The nine track mixers of the input mixer: one per (destination, source) channel count, with
// the fixed Q13 factors, and the microphone channel choice by envelope that the down-mixers of
// microphone data use.
#include <cstdint>

#include "auds_aimix.h"

namespace {

// 1.0 in Q13, so 4105 is about 0.501 and 5799 about 0.708.
constexpr int32_t kQ13 = 8192;

// Saturates instead of wrapping: 30000 + 10000 becomes 32767, not a negative sample.
int16_t Clip(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

int32_t Abs(int16_t x)
{
    // Widened before the sign change, because 32768 does not fit in 16 bits.
    return x < 0 ? -static_cast<int32_t>(x) : static_cast<int32_t>(x);
}

// Runs one channel's envelope over the frame: the frame's mean envelope; the state is kept
// truncated to an integer at the frame's end.
float Envelope(uint32_t *state, const int16_t *x, uint32_t n)
{
    float e = static_cast<float>(*state);
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        // Each sample moves the envelope a tenth of the way to its magnitude: from 0, a steady
        // 1000 gives 100, 190, 271.
        e = 0.9f * e + 0.1f * static_cast<float>(Abs(x[i]));
        sum += e;
    }
    *state = static_cast<uint32_t>(e);
    return n != 0u ? static_cast<float>(sum / n) : 0.0f;
}

void AddTo(int16_t *dst, const int16_t *src, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        dst[i] = Clip(static_cast<int32_t>(dst[i]) + src[i]);
    }
}

void AddPair3dB(int16_t *dst, const int16_t *a, const int16_t *b, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        // The pair is clipped before it is scaled, so 30000 + 10000 adds 23195 rather than about
        // 28316.
        const int32_t pair = Clip(static_cast<int32_t>(a[i]) + b[i]);
        dst[i] = Clip(dst[i] + pair * AUDS_AIMIX_FACTOR_3DB / kQ13);
    }
}

void Track1To1(AudAiMixInPort *, const int16_t *s, int16_t *l, int16_t *, int16_t *, uint32_t n)
{
    AddTo(l, s, n);
}

void Track2To1(AudAiMixInPort *p, const int16_t *s, int16_t *l, int16_t *, int16_t *, uint32_t n)
{
    const int16_t *s0 = s, *s1 = s + n;
    if (p->dataType == AUDS_AIMIX_LINEIN_DATA) {
        for (uint32_t i = 0; i < n; ++i) {
            // Line-in channels are averaged at about half level each, without a channel choice:
            // 20000 and 20000 add 20043.
            const int32_t sum = (static_cast<int32_t>(s0[i]) + s1[i]) * AUDS_AIMIX_FACTOR_6DB / kQ13;
            l[i] = Clip(l[i] + Clip(sum));
        }
        return;
    }
    // The envelopes are updated during the hold too, so the next choice rests on current levels.
    const float m0 = Envelope(&p->env0, s0, n);
    const float m1 = Envelope(&p->env1, s1, n);
    // The choice is renewed on every 62nd call; the 61 before it only count.
    if (p->holdCount + 1u < AUDS_AIMIX_SELECT_FRAMES) {
        p->holdCount += 1u;
    } else {
        // The louder channel wins, and equal envelopes pick the second one.
        const bool left = m1 < m0;
        p->selL = left ? 1u : 0u;
        p->selR = left ? 0u : 1u;
        p->holdCount = 0u;
    }
    // Before the first choice both flags are zero, which selects the first channel.
    AddTo(l, p->selR != 0u ? s1 : s0, n);
}

void Track3To1(AudAiMixInPort *p, const int16_t *s, int16_t *l, int16_t *, int16_t *, uint32_t n)
{
    const int16_t *ch[3] = {s, s + n, s + 2u * n};
    const float m0 = Envelope(&p->env0, ch[0], n);
    const float m1 = Envelope(&p->env1, ch[1], n);
    const float m2 = Envelope(&p->env2, ch[2], n);
    if (p->holdCount + 1u < AUDS_AIMIX_SELECT_FRAMES) {
        p->holdCount += 1u;
    } else {
        // Finds the quietest channel to leave out. Means of 500, 200 and 300 drop channel 1, so
        // channels 0 and 2 are mixed; three equal means drop channel 2.
        uint32_t drop;
        if (m1 < m0) {
            drop = m1 < m2 ? 1u : 2u;
        } else {
            drop = m0 < m2 ? 0u : 2u;
        }
        p->selL = drop != 0u ? 1u : 0u;
        p->sel1 = drop != 1u ? 1u : 0u;
        p->selR = drop != 2u ? 1u : 0u;
        p->holdCount = 0u;
    }
    // (selL, sel1, selR): (1,1,0) s0+s1, (0,1,1) s1+s2, anything else (all-zero at start) s0+s2.
    if (p->selL != 0u && p->sel1 != 0u && p->selR == 0u) {
        AddPair3dB(l, ch[0], ch[1], n);
    } else if (p->selL == 0u && p->sel1 != 0u && p->selR != 0u) {
        AddPair3dB(l, ch[1], ch[2], n);
    } else {
        AddPair3dB(l, ch[0], ch[2], n);
    }
}

void Track1To2(AudAiMixInPort *, const int16_t *s, int16_t *l, int16_t *, int16_t *r, uint32_t n)
{
    AddTo(l, s, n);
    AddTo(r, s, n);
}

void Track2To2(AudAiMixInPort *, const int16_t *s, int16_t *l, int16_t *, int16_t *r, uint32_t n)
{
    AddTo(l, s, n);
    AddTo(r, s + n, n);
}

void Track3To2(AudAiMixInPort *p, const int16_t *s, int16_t *l, int16_t *, int16_t *r, uint32_t n)
{
    const int16_t *s0 = s, *s1 = s + n, *s2 = s + 2u * n;
    const float m0 = Envelope(&p->env0, s0, n);
    const float m1 = Envelope(&p->env1, s1, n);
    const float m2 = Envelope(&p->env2, s2, n);
    // Decided anew for each frame, without a hold. When the middle channel is strictly the
    // loudest, it is summed with each side and the whole pair is lowered by 3 dB.
    if (m1 > m0 && m1 > m2) {
        AddPair3dB(l, s0, s1, n);
        AddPair3dB(r, s2, s1, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Otherwise the sides keep their full level, and only the middle channel is lowered before
        // it goes to both.
        const int32_t c = s1[i] * AUDS_AIMIX_FACTOR_3DB / kQ13;
        l[i] = Clip(l[i] + s0[i] + c);
        r[i] = Clip(r[i] + s2[i] + c);
    }
}

void Track1To3(AudAiMixInPort *, const int16_t *s, int16_t *l, int16_t *, int16_t *r, uint32_t n)
{
    // The centre block is left as it is; a mono source goes to the two sides alone.
    AddTo(l, s, n);
    AddTo(r, s, n);
}

void Track2To3(AudAiMixInPort *, const int16_t *s, int16_t *l, int16_t *c, int16_t *r, uint32_t n)
{
    const int16_t *s0 = s, *s1 = s + n;
    for (uint32_t i = 0; i < n; ++i) {
        l[i] = Clip(static_cast<int32_t>(l[i]) + s0[i]);
        // The centre gets both sides at -3 dB each, while left and right take their own channel at
        // full level.
        c[i] = Clip(s0[i] * AUDS_AIMIX_FACTOR_3DB / kQ13 + s1[i] * AUDS_AIMIX_FACTOR_3DB / kQ13 + c[i]);
        r[i] = Clip(static_cast<int32_t>(r[i]) + s1[i]);
    }
}

void Track3To3(AudAiMixInPort *, const int16_t *s, int16_t *l, int16_t *c, int16_t *r, uint32_t n)
{
    AddTo(l, s, n);
    AddTo(c, s + n, n);
    AddTo(r, s + 2u * n, n);
}

// The order is tied to the index formula in AudAIMixGetTrack: destination 2 with source 3 gives 1
// x 3 + 2 = 5, which is Track3To2.
const AudAiMixTrackFunc kTracks[9] = {Track1To1, Track2To1, Track3To1, Track1To2, Track2To2,
                                      Track3To2, Track1To3, Track2To3, Track3To3};

}  // namespace

extern "C" AudAiMixTrackFunc AudAIMixGetTrack(uint32_t dstChn, uint32_t srcChn)
{
    if (dstChn < 1u || dstChn > 3u || srcChn < 1u || srcChn > 3u) {
        return nullptr;
    }
    return kTracks[(dstChn - 1u) * 3u + (srcChn - 1u)];
}

// With all choice flags at zero, Track2To1 uses the first channel and Track3To1 the first and
// third, until a full hold period has passed.
extern "C" void AudAIMixResetPortState(AudAiMixInPort *port)
{
    port->holdCount = 0u;
    port->env0 = port->env1 = port->env2 = 0u;
    port->selL = port->sel1 = port->selR = 0u;
}
