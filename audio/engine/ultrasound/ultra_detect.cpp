// The ultrasonic code detector: sync by normalised cross-correlation over the circular window,
// tones from the middle third of each symbol, then Reed-Solomon, parity and character checks.
#include "ultra_code_internal.h"

#include "aud_real_fft.h"
// The engine's FFT internals: the transform that gives only a few bins of a zero-padded frame.
#include "../algorithms/fft/aud_real_fft_internal.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace ultra {
namespace {

// The transform pair the detector runs on: the engine's, unless a benchmark sets another pair
// with the same layout and sign convention (forward and inverse must come from one pair).
std::atomic<UltraFftFn> g_forward{AudRealFft};
std::atomic<UltraFftFn> g_inverse{AudRealIfft};
std::atomic<bool> g_fullSymbolTransforms{false};

void Forward(const float *in, float *out, int32_t n)
{
    g_forward.load(std::memory_order_relaxed)(in, out, n);
}

void Inverse(const float *in, float *out, int32_t n)
{
    g_inverse.load(std::memory_order_relaxed)(in, out, n);
}

// One thread's working buffers, allocated on its first call and kept for the thread's life.
struct DetectorWork {
    float r[ULTRA_PERIOD_SAMPLES];     // filtered window
    float ext[kSyncFft];               // window, its first sync-length repeated, zero-padded
    float spectrum[kSyncFft + 2];      // its spectrum, then the product with the template's
    float corr[kSyncFft];
    float data[ULTRA_DATA_SAMPLES];
    float symbol[kSymbolFft];
    float symbolSpectrum[kSymbolFft + 2];
    float magnitude[kSymbolFft / 2 + 1]; // one band's bin magnitudes
    float margins[ULTRA_SLOTS_SENT];
    RsCoderCtx rs;
};

DetectorWork *Work()
{
    thread_local std::unique_ptr<DetectorWork> work;
    if (!work) {
        work.reset(new (std::nothrow) DetectorWork);
        if (work) {
            RsInitGenerator(&work->rs, ULTRA_RS_NSYM);
        }
    }
    return work.get();
}

// x[k] times conj t[k] for the first count bins (a multiple of four), four at a time with the
// scalar loop's products and sums: (xr tr + xi ti, xi tr - xr ti).
__attribute__((target("avx"))) void ConjugateProductAvx(float *x, const float *t, int32_t count)
{
    const __m256 negOdd = _mm256_setr_ps(1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
    for (int32_t k = 0; k < count; k += 4) {
        const __m256 xv = _mm256_loadu_ps(x + 2 * k);
        const __m256 tv = _mm256_loadu_ps(t + 2 * k);
        const __m256 direct = _mm256_mul_ps(xv, _mm256_moveldup_ps(tv));                    // xr tr, xi tr
        const __m256 crossed = _mm256_mul_ps(_mm256_permute_ps(xv, 0xb1), _mm256_movehdup_ps(tv)); // xi ti, xr ti
        _mm256_storeu_ps(x + 2 * k, _mm256_add_ps(direct, _mm256_mul_ps(crossed, negOdd)));
    }
}

// Samples over 32 768 (exact: a power of two) for the first count samples, a multiple of eight.
__attribute__((target("avx"))) void ToFloatAvx(const int16_t *in, float *out, int32_t count)
{
    const __m256 scale = _mm256_set1_ps(1.0f / 32768.0f);
    for (int32_t i = 0; i < count; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128 lo = _mm_cvtepi32_ps(_mm_cvtepi16_epi32(s));
        const __m128 hi = _mm_cvtepi32_ps(_mm_cvtepi16_epi32(_mm_srli_si128(s, 8)));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_set_m128(hi, lo), scale));
    }
}

int32_t UltraFindSync(DetectorWork &w, const Tables &t)
{
    std::memcpy(w.ext, w.r, sizeof(w.r));
    std::memcpy(w.ext + ULTRA_PERIOD_SAMPLES, w.r, ULTRA_SYNC_SAMPLES * sizeof(float));
    std::memset(w.ext + kExtSamples, 0, (kSyncFft - kExtSamples) * sizeof(float));
    Forward(w.ext, w.spectrum, kSyncFft);
    // Window spectrum times the conjugate of the template's: the inverse is the correlation.
    // Forward and inverse are one pair, so their sign convention cancels.
    const float *ts = t.templateSpectrum;
    int32_t k = 0;
    if (AudCpuHasAvx()) {
        k = kSyncFft / 2 / 4 * 4;
        ConjugateProductAvx(w.spectrum, ts, k);
    }
    for (; k <= kSyncFft / 2; ++k) {
        const float xr = w.spectrum[2 * k], xi = w.spectrum[2 * k + 1];
        const float tr = ts[2 * k], ti = ts[2 * k + 1];
        w.spectrum[2 * k] = xr * tr + xi * ti;
        w.spectrum[2 * k + 1] = xi * tr - xr * ti;
    }
    Inverse(w.spectrum, w.corr, kSyncFft);

    double energy = 0.0;
    for (int32_t n = 0; n < ULTRA_SYNC_SAMPLES; ++n) {
        energy += static_cast<double>(w.r[n]) * w.r[n];
    }
    int32_t best = 0;
    double bestScore = -1.0;
    for (int32_t i = 0; i < ULTRA_PERIOD_SAMPLES; ++i) {
        if (i > 0) {
            const double out = w.r[i - 1];
            // The stretch's end runs past the window's end and on from its start.
            const int32_t end = i + ULTRA_SYNC_SAMPLES - 1;
            const double in = w.r[end < ULTRA_PERIOD_SAMPLES ? end : end - ULTRA_PERIOD_SAMPLES];
            energy = energy - out * out + in * in;
        }
        const double c = w.corr[i];
        // A silent stretch has no energy: it scores nothing instead of 0/0.
        const double score = energy > 0.0 ? c * c / energy : 0.0;
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

void ReadSlots(DetectorWork &w, const Tables &t, uint8_t *slots, float *margins)
{
    // The symbol's middle third: its tone has settled and the neighbours' edges are away.
    constexpr int32_t kSymbolReadOffset = 1000;
    constexpr int32_t kSymbolRead = 1000;
    const bool bandsOnly = g_forward.load(std::memory_order_relaxed) == AudRealFft &&
                           !g_fullSymbolTransforms.load(std::memory_order_relaxed);
    AudBinRange ranges[ULTRA_BANDS];
    for (int32_t u = 0; u < ULTRA_BANDS; ++u) {
        ranges[u] = {t.bandBinFirst[u], t.bandBinLast[u]};
    }
    for (int32_t s = 0; s < ULTRA_SYMBOLS; ++s) {
        std::memcpy(w.symbol, w.data + ULTRA_SYMBOL_SAMPLES * s + kSymbolReadOffset, kSymbolRead * sizeof(float));
        if (bandsOnly) {
            // 1 000 samples in 16 384 and only the bands' bins read: the transform skips the
            // stages that pair samples with the zero padding and the bins nobody reads, with the
            // same bits in the bins it gives.
            AudRealFftBins(w.symbol, kSymbolRead, w.symbolSpectrum, kSymbolFft, ranges, ULTRA_BANDS);
        } else {
            std::memset(w.symbol + kSymbolRead, 0, (kSymbolFft - kSymbolRead) * sizeof(float));
            Forward(w.symbol, w.symbolSpectrum, kSymbolFft);
        }
        for (int32_t u = 0; u < ULTRA_BANDS; ++u) {
            int32_t peakBin = t.bandBinFirst[u];
            float peak = -1.0f;
            int32_t n = 0;
            for (int32_t l = t.bandBinFirst[u]; l <= t.bandBinLast[u]; ++l) {
                const float re = w.symbolSpectrum[2 * l], im = w.symbolSpectrum[2 * l + 1];
                const float m = std::sqrt(re * re + im * im) + 0.0001f;
                w.magnitude[n++] = m;
                if (m > peak) {
                    peak = m;
                    peakBin = l;
                }
            }
            const double f = 48000.0 * static_cast<double>(peakBin) / 16383.0;
            slots[4 * s + u] = static_cast<uint8_t>(UltraNearestTone(u, f));
            // The peak against the band's median: a tone stands far above the noise around it,
            // the highest of a band of noise only a little.
            std::nth_element(w.magnitude, w.magnitude + n / 2, w.magnitude + n);
            margins[4 * s + u] = peak / w.magnitude[n / 2];
        }
    }
}

} // namespace

void UltraSetFftPair(UltraFftFn forward, UltraFftFn inverse)
{
    g_forward.store(forward != nullptr ? forward : AudRealFft);
    g_inverse.store(inverse != nullptr ? inverse : AudRealIfft);
}

void UltraUseFullSymbolTransforms(bool full)
{
    g_fullSymbolTransforms.store(full);
}

int32_t UltraNearestTone(int32_t band, double freq)
{
    const Tables &t = GetTables();
    int32_t v = 0;
    double dist = std::fabs(t.tone[4 * band] - freq);
    for (int32_t c = 1; c < 4; ++c) {
        // Strictly nearer only: half-way between two tones reads as the lower one.
        const double d = std::fabs(t.tone[4 * band + c] - freq);
        if (d < dist) {
            dist = d;
            v = c;
        }
    }
    return v;
}

int32_t UltraDetectSlots(const int16_t *samples, int32_t sampleCount, uint8_t *slots, int32_t *syncPos,
                         float *margins)
{
    if (samples == nullptr || sampleCount != ULTRA_PERIOD_SAMPLES) {
        return -1;
    }
    const Tables &t = GetTables();
    DetectorWork *w = Work();
    if (w == nullptr) {
        return -1;
    }
    int32_t i = 0;
    if (AudCpuHasAvx()) {
        i = ULTRA_PERIOD_SAMPLES / 8 * 8;
        ToFloatAvx(samples, w->ext, i);
    }
    for (; i < ULTRA_PERIOD_SAMPLES; ++i) {
        w->ext[i] = static_cast<float>(samples[i]) / 32768.0f;
    }
    UltraHighPass(w->ext, w->r, ULTRA_PERIOD_SAMPLES);
    const int32_t m = UltraFindSync(*w, t);
    // The data follow the sync, round the circular window.
    const int32_t from = (m + ULTRA_SYNC_SAMPLES) % ULTRA_PERIOD_SAMPLES;
    const int32_t first = std::min(ULTRA_DATA_SAMPLES, ULTRA_PERIOD_SAMPLES - from);
    std::memcpy(w->data, w->r + from, static_cast<size_t>(first) * sizeof(float));
    std::memcpy(w->data + first, w->r, static_cast<size_t>(ULTRA_DATA_SAMPLES - first) * sizeof(float));
    ReadSlots(*w, t, slots, w->margins);
    if (margins != nullptr) {
        std::memcpy(margins, w->margins, sizeof(w->margins));
    }
    if (syncPos != nullptr) {
        *syncPos = m;
    }
    return 0;
}

int32_t UltraRsDecodeBits(RsCoderCtx *rs, const uint8_t *bits, uint8_t *payload)
{
    uint8_t codeword[ULTRA_RS_CODEWORD_LEN];
    UltraBitsToHex(bits, codeword);
    for (int32_t k = 0; k < ULTRA_RS_NSYM; ++k) {
        uint8_t b = 0;
        for (int32_t i = 0; i < 8; ++i) {
            b = static_cast<uint8_t>((b << 1) | bits[52 + 8 * k + i]);
        }
        codeword[ULTRA_RS_MSG_LEN + k] = b;
    }
    const int32_t r = RsDecodeBlock(rs, codeword);
    if (r < 0) {
        return r;
    }
    for (int32_t d = 0; d < ULTRA_RS_MSG_LEN; ++d) {
        const uint8_t ch = codeword[d];
        // Every sender writes upper-case hexadecimal digits here, and so does a true correction:
        // a byte corrected into anything else proves the decoder chose another codeword.
        if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'))) {
            return -1;
        }
        const uint32_t v = static_cast<uint32_t>(ch < 58 ? ch - 48 : ch - 55);
        for (int32_t i = 0; i < 4; ++i) {
            payload[4 * d + i] = static_cast<uint8_t>((v >> (3 - i)) & 1u);
        }
    }
    return r;
}

int32_t UltraBitsToCode(RsCoderCtx *rs, const uint8_t *bits, char *code)
{
    // A failed decode leaves no byte of an earlier code behind: the block is reported whole.
    std::memset(code, 0, ULTRA_CODE_SIZE);
    uint8_t payload[52];
    if (UltraRsDecodeBits(rs, bits, payload) < 0) {
        return 1;
    }
    uint8_t check[52];
    std::memcpy(check, payload, 48);
    UltraAddParityBits(check);
    if (std::memcmp(check + 48, payload + 48, 4) != 0) {
        return 1;
    }
    char out[ULTRA_CODE_SIZE];
    for (int32_t c = 0; c < ULTRA_CODE_CHARS; ++c) {
        uint32_t v = 0;
        for (int32_t i = 0; i < 6; ++i) {
            v = (v << 1) | payload[6 * c + i];
        }
        if (v >= 36) {
            return 1;
        }
        out[c] = static_cast<char>(v < 26 ? 'A' + v : '0' + (v - 26));
    }
    out[ULTRA_CODE_CHARS] = '\0';
    std::memcpy(code, out, sizeof(out));
    return 0;
}

bool UltraBandsPresent(const float *margins)
{
    for (int32_t u = 0; u < ULTRA_BANDS; ++u) {
        double sum = 0.0;
        int32_t n = 0;
        for (int32_t k = u; k < ULTRA_SLOTS; k += ULTRA_BANDS) {
            sum += margins[k];
            ++n;
        }
        if (sum < kBandPresentMargin * n) {
            return false;
        }
    }
    return true;
}

int32_t UltraSlotsToCode(RsCoderCtx *rs, const uint8_t *slots, const float *margins, char *code)
{
    std::memset(code, 0, ULTRA_CODE_SIZE);
    // A band that holds only noise (a 44.1 kHz stage on the way removes the upper ones) gives
    // random tones; with enough right ones beside them the decoder may find another codeword.
    if (!UltraBandsPresent(margins)) {
        return 1;
    }
    uint8_t bits[ULTRA_BITS];
    for (int32_t k = 0; k < ULTRA_SLOTS; ++k) {
        bits[2 * k] = static_cast<uint8_t>(slots[k] >> 1);
        bits[2 * k + 1] = static_cast<uint8_t>(slots[k] & 1u);
    }
    return UltraBitsToCode(rs, bits, code);
}

} // namespace ultra

using namespace ultra;

extern "C" int32_t UltraCodeDetect(const int16_t *samples, int32_t sampleCount, char *codeOut, int32_t codeOutSize)
{
    if (samples == nullptr || codeOut == nullptr || sampleCount != ULTRA_PERIOD_SAMPLES ||
        codeOutSize != ULTRA_CODE_SIZE) {
        return -1;
    }
    std::memset(codeOut, 0, ULTRA_CODE_SIZE);
    uint8_t slots[ULTRA_SLOTS_SENT];
    float margins[ULTRA_SLOTS_SENT];
    if (UltraDetectSlots(samples, sampleCount, slots, nullptr, margins) != 0) {
        return 1;
    }
    return UltraSlotsToCode(&Work()->rs, slots, margins, codeOut);
}
