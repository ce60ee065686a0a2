// The two-band crossover of the speaker outputs: a linear-phase FIR low band and, as high band,
// the input delayed by half the filter length minus the low band.
#include "auds_freqsplit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Splits 16-bit frames into a low and a high band while carrying history from frame to frame.
// FreqSplitApply filters the frame through RunFir, whose doubled ring keeps the last samples in
// one contiguous window, and subtracts the result from a delayed copy of the input. Because both
// histories live in the state, frames must arrive in order and each audio channel needs a state of
// its own. Memory and printing go through callbacks, so FreqSplitRegMemFunc has to succeed before
// FreqSplitCreate can.
struct FirFilter {
    float *delay;  // 2 x taps + 1 values; each sample is written twice, taps apart
    // Position of the newest sample, running from taps down to 1 and then back to taps. Slot 0 of
    // the delay is not used.
    uint32_t index;
    uint32_t second;
    // The tables are referenced, not copied, so the caller must keep them alive and unchanged
    // until the filter is deleted.
    const float *coefA;
    const float *coefB;
    const float *in;
    float *out;
    uint32_t count;
    uint32_t taps;
    uint32_t halfMinusOne;
    uint32_t quarter;
    uint32_t reserved;
};

}  // namespace

struct FreqSplitState {
    FirFilter *fir;
    uint32_t zero[3];
    float *delayBuf;  // taps + frame length values
    // Half the taps, 64 for a 128-tap filter. It is both the delay of the high band's input and
    // the number of samples kept between frames.
    uint32_t udwWriteOffset;
    uint32_t frameLen;
};

namespace {

FreqSplitMallocFunc g_malloc = nullptr;
FreqSplitFreeFunc g_free = nullptr;
FreqSplitPrintFunc g_print = nullptr;
// One switch per level, all off at the start: errors stay silent too until FreqSplitSetTrace turns
// level 0 on.
uint32_t g_trace[3] = {0u, 0u, 0u};
const char *const kLevelName[3] = {"ERR ", "WARN", "INFO"};

void Trace(uint32_t level, uint32_t line, const char *format, ...) __attribute__((format(printf, 3, 4)));
void Trace(uint32_t level, uint32_t line, const char *format, ...)
{
    if (level > 2u || g_trace[level] == 0u || g_print == nullptr) {
        return;
    }
    char text[1024];
    const int head = std::snprintf(text, sizeof(text), "[%s][%s:%u]<ACM_SPLIT>", kLevelName[level], "acm_freqsplit.c",
                                   static_cast<unsigned>(line));
    if (head < 0 || static_cast<size_t>(head) >= sizeof(text)) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    (void)std::vsnprintf(text + head, sizeof(text) - static_cast<size_t>(head), format, ap);
    va_end(ap);
    // The finished text is passed as an argument, so a percent sign inside it is not read as a
    // format.
    g_print("%s", text);
}

#define SPLIT_ERR(...) Trace(0u, __LINE__, __VA_ARGS__)
#define SPLIT_WARN(...) Trace(1u, __LINE__, __VA_ARGS__)
#define SPLIT_INFO(...) Trace(2u, __LINE__, __VA_ARGS__)

void *Alloc(uint32_t size)
{
    // Before registration every allocation fails here, which makes FreqSplitCreate return null.
    if (g_malloc == nullptr) {
        SPLIT_ERR("Split Malloc Func Is Null, Malloc Failed!");
        return nullptr;
    }
    if (size == 0u) {
        SPLIT_ERR("Split Malloc Failed! memLen[%d]", static_cast<int>(size));
        return nullptr;
    }
    return g_malloc(size);
}

void Free(void *p)
{
    if (p == nullptr) {
        SPLIT_WARN("pvMem Is Null, can't Free!!!");
        return;
    }
    if (g_free == nullptr) {
        SPLIT_ERR("Split Free Func Is Null, Free Failed!");
        return;
    }
    g_free(p);
}

FirFilter *CreateFir(const float *a, const float *b, uint32_t taps)
{
    if (a == nullptr || taps == 0u) {
        SPLIT_ERR("Invalid Param.");
        return nullptr;
    }
    auto *f = static_cast<FirFilter *>(Alloc(sizeof(FirFilter)));
    if (f == nullptr) {
        SPLIT_ERR("Malloc Mem Failed!");
        return nullptr;
    }
    std::memset(f, 0, sizeof(*f));
    const uint32_t len = (2u * taps + 1u) * static_cast<uint32_t>(sizeof(float));
    f->delay = static_cast<float *>(Alloc(len));
    if (f->delay == nullptr) {
        SPLIT_ERR("Malloc Mem Failed!");
        Free(f);
        return nullptr;
    }
    std::memset(f->delay, 0, len);
    // Starting at the top of the range puts the first sample at taps and its copy at 2 x taps, the
    // last slot of the buffer.
    f->index = taps;
    f->second = 0u;
    f->coefA = a;
    f->coefB = b;
    f->taps = taps;
    f->halfMinusOne = taps / 2u - (taps >= 2u ? 1u : 0u);
    f->quarter = taps / 4u;
    SPLIT_INFO("Create FIR Filter Success!");
    return f;
}

void FreeFir(FirFilter *f)
{
    Free(f->delay);
    Free(f);
}

// One output sample per input: the newest g samples weighted by table A, the next g by table B.
void RunFir(FirFilter *f, const float *in, float *out, uint32_t n)
{
    const uint32_t h = f->taps;
    const uint32_t g = h / 2u;
    const bool odd = (h % 2u) != 0u;
    f->in = in;
    f->out = out;
    f->count = n;
    for (uint32_t i = 0; i < n; ++i) {
        float *d = f->delay;
        // Each sample is stored at index and again h slots higher, so the h newest samples always
        // lie in one piece from index on and the inner loop needs no wrap test. With 128 taps and
        // index 1, slots 1 to 128 hold the window; the next sample goes to 128 and 256, and the
        // window is then 128 to 255.
        d[f->index] = in[i];
        d[f->index + h] = in[i];
        const float *w = d + f->index;
        float y = 0.0f;
        for (uint32_t k = 0; k < g; ++k) {
            y += w[k] * f->coefA[k] + w[g + k] * f->coefB[k];
        }
        if (odd) {
            y += w[g] * f->coefA[g] + w[2u * g] * f->coefB[g];
        }
        out[i] = y;
        f->index = f->index == 1u ? h : f->index - 1u;
    }
}

int16_t SatTrunc(float v)
{
    // Values beyond the 16-bit range are clamped, since converting them directly would be
    // undefined. The others lose their fraction towards zero: 3.7 becomes 3 and -3.7 becomes -3.
    if (v >= 32767.0f) {
        return 32767;
    }
    if (v <= -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(v);
}

}  // namespace

extern "C" uint32_t FreqSplitRegMemFunc(FreqSplitMallocFunc allocate, FreqSplitFreeFunc release, FreqSplitPrintFunc print)
{
    const char *missing = allocate == nullptr ? "mallocCallback"
                          : release == nullptr ? "freeCallback"
                          : print == nullptr  ? "debugCallback"
                                              : nullptr;
    if (missing != nullptr) {
        if (print != nullptr) {
            print("Check pointer Failed ! %s is NULL ~!", missing);
        }
        return FREQSPLIT_ERR_REG;
    }
    // The callbacks can be set only once, so a block is always released by the partner of the
    // function that allocated it. This reply is printed directly and does not depend on the trace
    // switches.
    if (g_malloc != nullptr) {
        print("Split Mem Pro Func Has Reg!!!!!!");
        return FREQSPLIT_ERR_REG;
    }
    g_malloc = allocate;
    g_free = release;
    g_print = print;
    print("Split RegMem Success! ");
    return FREQSPLIT_OK;
}

extern "C" uint32_t FreqSplitSetTrace(uint32_t level, uint32_t on)
{
    if (level > 2u) {
        if (g_print != nullptr) {
            g_print("Invalid Trace CMD, debugType[0x%x]", level);
        }
        return FREQSPLIT_ERR_REG;
    }
    g_trace[level] = on;
    return FREQSPLIT_OK;
}

extern "C" FreqSplitState *FreqSplitCreate(const FreqSplitParam *param, uint32_t taps)
{
    if (param == nullptr) {
        SPLIT_ERR("Invalid Param.");
        return nullptr;
    }
    // The filter is made first and the state next, so each later failure must release everything
    // obtained before it, the filter included.
    FirFilter *fir = CreateFir(param->coefA, param->coefB, taps);
    if (fir == nullptr) {
        SPLIT_ERR("Create FIR Filter Failed!");
        return nullptr;
    }
    auto *s = static_cast<FreqSplitState *>(Alloc(sizeof(FreqSplitState)));
    if (s == nullptr) {
        SPLIT_ERR("malloc freqSplitStatePtr failed!");
        FreeFir(fir);
        return nullptr;
    }
    std::memset(s, 0, sizeof(*s));
    // Room for the kept history plus one frame. Only half the taps are used as history: with 128
    // taps and 384 samples, the frame ends at 448 of 512 values.
    const uint32_t len = (taps + param->frameLen) * static_cast<uint32_t>(sizeof(float));
    s->delayBuf = static_cast<float *>(Alloc(len));
    if (s->delayBuf == nullptr) {
        SPLIT_ERR("malloc freqSplitStatePtr->pswDelayBufe  failed!");
        FreeFir(fir);
        Free(s);
        return nullptr;
    }
    std::memset(s->delayBuf, 0, len);
    s->fir = fir;
    s->udwWriteOffset = taps / 2u;
    s->frameLen = param->frameLen;
    return s;
}

extern "C" uint32_t FreqSplitApply(FreqSplitState *state, const int16_t *in, int16_t *outLow, int16_t *outHigh,
                                   uint32_t n)
{
    if (state == nullptr) {
        SPLIT_ERR("Invalid Param!");
        return FREQSPLIT_ERR_PARAM;
    }
    if (in == nullptr || outLow == nullptr || outHigh == nullptr || state->fir == nullptr || state->delayBuf == nullptr) {
        SPLIT_ERR("Invalid Param!");
        return FREQSPLIT_ERR_PARAM;
    }
    // Keeps the frame within the two local arrays below, which hold 480 values each.
    if (n > FREQSPLIT_MAX_FRAME) {
        SPLIT_ERR("Unsurport FrameLen:%d, MaxFrameLen:%d", static_cast<int>(n), static_cast<int>(FREQSPLIT_MAX_FRAME));
        return FREQSPLIT_ERR_PARAM;
    }
    // The delay buffer holds one frame of the create-time length: a longer one is refused.
    if ((n != 384u && n != 480u) || n > state->frameLen) {
        SPLIT_ERR("Bad Frame Len, udwFrameLen[%d], ALG[%d]", static_cast<int>(n), static_cast<int>(state->frameLen));
        return FREQSPLIT_ERR_FRAME;
    }
    const uint32_t wo = state->udwWriteOffset;
    if (wo > 600u) {
        SPLIT_ERR("Invalid Write Offset, udwWriteOffset[%d]", static_cast<int>(wo));
        return FREQSPLIT_ERR_FRAME;
    }
    float x[FREQSPLIT_MAX_FRAME];
    float low[FREQSPLIT_MAX_FRAME];
    float *d = state->delayBuf;
    for (uint32_t i = 0; i < n; ++i) {
        x[i] = static_cast<float>(in[i]);
        // The new frame is placed behind the kept samples, so d[i] read from the start is the
        // input delayed by wo samples: with an offset of 64, d[64] is the first sample of this
        // frame.
        d[wo + i] = x[i];
    }
    RunFir(state->fir, x, low, n);
    for (uint32_t i = 0; i < n; ++i) {
        outLow[i] = SatTrunc(low[i]);
        // The high band uses the low value before it is cut to an integer. With a delayed input of
        // 100 and a low value of 10.6, the outputs are 10 and 89.
        outHigh[i] = SatTrunc(d[i] - low[i]);
    }
    // Moves the last wo samples to the front as history for the next call. It must come after the
    // loop above, which still reads the old front, and the two ranges overlap when wo is larger
    // than n, hence memmove.
    std::memmove(d, d + n, wo * sizeof(float));
    return FREQSPLIT_OK;
}

extern "C" uint32_t FreqSplitDelete(FreqSplitState *state)
{
    if (state == nullptr) {
        return FREQSPLIT_ERR_PARAM;
    }
    if (state->fir != nullptr) {
        // The filter has a buffer of its own, so it is released before the state that holds the
        // only pointer to it.
        FreeFir(state->fir);
    }
    Free(state->delayBuf);
    Free(state);
    SPLIT_INFO("Del Freq Split Success!");
    return FREQSPLIT_OK;
}

extern "C" void FreqSplitResetForTest(void)
{
    // Nothing is freed here, and once the release callback is gone Free can no longer give blocks
    // back, so every state must be deleted beforehand.
    g_malloc = nullptr;
    g_free = nullptr;
    g_print = nullptr;
    g_trace[0] = g_trace[1] = g_trace[2] = 0u;
}
