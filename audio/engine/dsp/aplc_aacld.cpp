// The AAC-LD concealment (type 2). It takes the decoder's unwindowed inverse-transform output of
// each good frame (2N values), windows it and overlap-adds it with the previous block itself, and
// conceals in the time domain with the common building blocks. A four-bit frame-state pattern
// (bit 0 this frame good, bits 1..3 the three before) picks the action; a good frame right after
// a loss still plays concealment, because its overlap half is missing, and the real signal takes
// over cross-faded one frame later. Output is delayed by 2N: each call plays the frame completed
// two calls earlier.
#include <cstring>

#include "aplc_internal.h"
#include "aplc_mdct.h"

namespace aplc {
namespace {

constexpr int kHistLen = 2048;  // time history: 35 ms at 48 kHz and three frames fit

int16_t Round15(int64_t v)
{
    v = (v + (1 << 14)) >> 15;
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// The frame completed by a good block: the first half of the new windowed block and the second
// half of the previous one, summed with saturation.
void OverlapAdd(Instance *s, int16_t *frame)
{
    const int N = s->tr.N;
    const int32_t *cur = s->tr.store + 2 * N;
    const int32_t *prev = s->tr.store;
    for (int i = 0; i < N; ++i) {
        frame[i] = Round15(static_cast<int64_t>(cur[i]) + prev[N + i]);
    }
}

void Conceal(Instance *s, int16_t *frame, int k)
{
    PeriodicCopy(frame, s->period, s->P, &s->phase, k);
    ApplyFade(s, frame, k, s->lossCount * s->n);
}

void NextLoss(Instance *s)
{
    s->lossCount = s->lossCount + 1 > kMaxLoss ? kMaxLoss : s->lossCount + 1;
}

// A loss after good frames: pitch and class from the time history, the two pending frames'
// tail made to wrap into the period.
void StartLoss(Instance *s)
{
    int16_t *histEnd = s->hist + s->Hn;
    s->phase = 0;
    EstimatePitch(s, histEnd);
    LoadFade(s, Classify(s));
    const int P = s->P;
    const int q = P / 4;
    FadeIn(histEnd - q, histEnd - q - P, histEnd - q, q);
    std::memcpy(s->period, histEnd - P, static_cast<size_t>(P) * sizeof(int16_t));
    s->lossCount = 0;
}

// The second good frame after a loss: the real frame, aligned with the continued concealment
// (within +-1 ms) and cross-faded from it.
void Recover(Instance *s, int16_t *frame)
{
    const int N = s->n;
    const int s1 = s->row->s1;
    std::memcpy(s->synth, s->hist + s->Hn - s1, static_cast<size_t>(s1) * sizeof(int16_t));
    int16_t *cont = s->synth + s1;
    Conceal(s, cont, N + s1);
    const int frac = (s->P * 18022) >> 15;
    const int d = Amdf(frame, cont, N < frac ? N : frac, s1);
    FadeIn(cont + d, frame, frame, N < s->P / 4 ? N : s->P / 4);
    // The frame played before this one is still pending (the output runs two frames late): it
    // is brought in line with the shift.
    ShiftPending(s->hist + s->Hn, N, cont, d);
}

}  // namespace

int32_t AacldInit(Instance *s)
{
    const int N = s->n;
    s->tr.N = N;
    s->tr.window = SineWindow(N);
    s->tr.pattern = 15;
    s->prevMode = APLC_FRAME_GOOD;
    s->Hn = kHistLen;
    auto *bytes = static_cast<unsigned char *>(s->work);
    s->ana = reinterpret_cast<int16_t *>(bytes);
    s->corr = bytes + 560;
    s->period = reinterpret_cast<int16_t *>(bytes + 968);
    s->hist = s->period + s->row->maxLag;
    s->synth = s->hist + kHistLen;           // 2N + 2 ms
    s->cur = s->synth + 2 * N + 2 * s->row->s1;  // 2N
    s->tr.frame = s->cur;
    auto *words = static_cast<int32_t *>(s->imdct);
    s->tr.store = words;           // previous block, current block, spare
    s->tr.scratch = words + 5 * N; // 4N
    const size_t used = static_cast<size_t>(reinterpret_cast<unsigned char *>(s->cur + 2 * N) - bytes);
    if (used > s->workSize || static_cast<size_t>(9 * N) * sizeof(int32_t) > s->imdctSize) {
        return APLC_ERR_NULL;
    }
    return APLC_OK;
}

int32_t AacldApply(Instance *s, int32_t mode, const int16_t *in, int inLen, int16_t *out)
{
    if (s == nullptr) {
        return APLC_ERR_NO_INSTANCE;
    }
    const int N = s->n;
    if (mode == APLC_FRAME_GOOD && (in == nullptr || inLen != 2 * N)) {
        return APLC_ERR_FRAME;
    }
    const uint32_t pattern = ((s->tr.pattern << 1) & 0xEu) | (mode == APLC_FRAME_GOOD ? 1u : 0u);
    int32_t *cur = s->tr.store + 2 * N;
    if (mode == APLC_FRAME_GOOD) {
        for (int i = 0; i < 2 * N; ++i) {
            cur[i] = static_cast<int32_t>(in[i]) * WindowTap(s->tr.window, N, i);
        }
    } else {
        std::memset(cur, 0, static_cast<size_t>(2 * N) * sizeof(int32_t));
    }
    int16_t *frame = s->tr.frame;
    switch (pattern) {
    case 7:
    case 15:
        OverlapAdd(s, frame);
        s->lossCount = 0;
        break;
    case 3:
    case 11:
        OverlapAdd(s, frame);
        Recover(s, frame);
        s->lossCount = 0;
        break;
    case 6:
    case 14:
        StartLoss(s);
        Conceal(s, frame, N);
        NextLoss(s);
        break;
    default:
        // 0, 8: a third or later lost frame; 1, 9: a good frame after two or more lost ones;
        // 2, 10: a lost frame after a single good one; 4, 12: a second lost frame; 5, 13: a good
        // frame after a single lost one. All continue the concealment.
        Conceal(s, frame, N);
        NextLoss(s);
        break;
    }
    // Play the frame completed two calls ago; keep this one.
    std::memmove(s->hist, s->hist + N, static_cast<size_t>(s->Hn - N) * sizeof(int16_t));
    std::memcpy(s->hist + s->Hn - N, frame, static_cast<size_t>(N) * sizeof(int16_t));
    std::memcpy(out, s->hist + s->Hn - 3 * N, static_cast<size_t>(N) * sizeof(int16_t));
    // Slide the block store: the current block becomes the previous one.
    std::memmove(s->tr.store, cur, static_cast<size_t>(2 * N) * sizeof(int32_t));
    std::memset(cur, 0, static_cast<size_t>(3 * N) * sizeof(int32_t));
    s->tr.pattern = pattern;
    s->prevMode = mode;
    return APLC_OK;
}

}  // namespace aplc
