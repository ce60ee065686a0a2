// The ultrasonic code's tables, bit format and period generator.
#include "ultra_code_internal.h"

#include "aud_real_fft.h"
#include "audm_log.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace ultra {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Search margin in Hz on each side of a band. Tones lie 137.5 Hz apart, so 70 reaches just past
// the halfway point (68.75) and neighbouring search ranges overlap by 2.5 Hz, leaving no gap
// between them.
constexpr double kBandSearch = 70.0;

// Feedforward (B) and feedback (A) coefficients, newest sample first. They hold only for 48 kHz
// input. kHpA[0] is 1, so the filters leave out the division by it.
const float kHpB[5] = {0.002576430095359683f, -0.010305739939212799f, 0.015458609908819199f,
                       -0.010305739939212799f, 0.002576430095359683f};
const float kHpA[5] = {1.0f, 2.638627767562866f, 2.7693097591400146f, 1.3392807245254517f,
                       0.24982166290283203f};

// Symmetric window: 0 at i = 0 and i = n - 1, close to 1 in the middle. n must be above 1, or the
// division is by zero.
double Hann(int32_t i, int32_t n)
{
    return 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1));
}

std::once_flag g_tablesOnce;
Tables *g_tables = nullptr;

// Runs only under g_tablesOnce. The storage is static because the tables are too large for a
// task's stack and references to them are handed out for the life of the process.
void BuildTables()
{
    static Tables storage; // lives as long as the process; about 290 KB
    Tables &t = storage;
    for (int32_t k = 0; k < ULTRA_TONES; ++k) {
        // Gives 20200 Hz for k = 0 up to 22262.5 Hz for k = 15, below the 24 kHz limit of the
        // sample rate.
        t.tone[k] = 20200.0 + 137.5 * static_cast<double>(k);
    }
    for (int32_t u = 0; u < ULTRA_BANDS; ++u) {
        t.bandLow[u] = t.tone[4 * u];
        t.bandHigh[u] = t.tone[4 * u + 3];
        // The bin frequencies rise with l, so the first and last hits bound one unbroken run. Band
        // 0 searches 20130 to 20682.5 Hz, which gives bins 6871 to 7059.
        int32_t first = -1, last = -1;
        for (int32_t l = 0; l < kSymbolFft / 2; ++l) {
            const double f = 48000.0 * static_cast<double>(l) / 16383.0;
            if (f >= t.bandLow[u] - kBandSearch && f <= t.bandHigh[u] + kBandSearch) {
                if (first < 0) {
                    first = l;
                }
                last = l;
            }
        }
        t.bandBinFirst[u] = first;
        t.bandBinLast[u] = last;
    }
    UltraBuildSyncTemplate(t.syncTemplate);
    std::vector<float> padded(kSyncFft, 0.0f);
    std::memcpy(padded.data(), t.syncTemplate, sizeof(t.syncTemplate));
    AudRealFft(padded.data(), t.templateSpectrum, kSyncFft);
    // Set last, once every table is filled.
    g_tables = &t;
}

} // namespace

void UltraBuildSyncTemplate(float *out)
{
    std::memset(out, 0, ULTRA_SYNC_SAMPLES * sizeof(float));
    for (int32_t i = 0; i < ULTRA_SYNC_TONE_SAMPLES; ++i) {
        const float a = static_cast<float>(Hann(i, ULTRA_SYNC_TONE_SAMPLES) *
                                           std::cos(2.0 * kPi * 20000.0 * static_cast<double>(i) / 48000.0));
        // The second tone is the first one mirrored, filling samples 5940 to 7939; the 3940
        // samples between keep the zeros from the memset.
        out[i] = a;
        out[ULTRA_SYNC_SAMPLES - 1 - i] = a;
    }
}

// Threads arriving during the first build wait in call_once. Afterwards the tables are only read,
// so callers need no lock.
const Tables &GetTables()
{
    std::call_once(g_tablesOnce, BuildTables);
    return *g_tables;
}

int32_t UltraCharValue(char ch)
{
    if (ch >= 'A' && ch <= 'Z') {
        return ch - 'A';
    }
    if (ch >= '0' && ch <= '9') {
        return 26 + (ch - '0');
    }
    return -1;
}

// Six bits per character, highest first: '7' has value 33 and becomes 100001. A character outside
// A-Z and 0-9 is not reported but encoded as 0, the same as 'A'.
void UltraCodeToBits(const char *code, uint8_t *bits)
{
    for (int32_t c = 0; c < ULTRA_CODE_CHARS; ++c) {
        const int32_t v = UltraCharValue(code[c]);
        const uint32_t value = v < 0 ? 0u : static_cast<uint32_t>(v);
        for (int32_t b = 0; b < 6; ++b) {
            bits[6 * c + b] = static_cast<uint8_t>((value >> (5 - b)) & 1u);
        }
    }
}

static uint8_t XorBits(const uint8_t *bits, int32_t first, int32_t last)
{
    uint8_t x = 0;
    for (int32_t i = first; i <= last; ++i) {
        x ^= bits[i];
    }
    return x;
}

// Bit 48 covers the whole code and bits 49 to 51 a third each, so bit 48 always equals the XOR of
// the other three.
void UltraAddParityBits(uint8_t *bits)
{
    bits[48] = XorBits(bits, 0, 47);
    bits[49] = XorBits(bits, 0, 15);
    bits[50] = XorBits(bits, 16, 31);
    bits[51] = XorBits(bits, 32, 47);
}

// The digits are stored as ASCII characters, not as values 0 to 15, and without a terminator; the
// check bytes are computed over these characters.
void UltraBitsToHex(const uint8_t *bits, uint8_t *hex)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (int32_t d = 0; d < ULTRA_RS_MSG_LEN; ++d) {
        const uint32_t v = (static_cast<uint32_t>(bits[4 * d]) << 3) | (static_cast<uint32_t>(bits[4 * d + 1]) << 2) |
                           (static_cast<uint32_t>(bits[4 * d + 2]) << 1) | bits[4 * d + 3];
        hex[d] = static_cast<uint8_t>(kDigits[v & 15u]);
    }
}

// Bits 48 to 51 must already be set, since they form the thirteenth digit. The check bytes follow
// the message in the codeword and are unpacked highest bit first.
void UltraRsCheckBits(const RsCoderCtx *rs, uint8_t *bits)
{
    uint8_t hex[ULTRA_RS_MSG_LEN];
    uint8_t codeword[ULTRA_RS_CODEWORD_LEN];
    UltraBitsToHex(bits, hex);
    (void)RsEncodeBlock(rs, hex, codeword);
    for (int32_t k = 0; k < ULTRA_RS_NSYM; ++k) {
        for (int32_t b = 0; b < 8; ++b) {
            bits[52 + 8 * k + b] = static_cast<uint8_t>((codeword[ULTRA_RS_MSG_LEN + k] >> (7 - b)) & 1u);
        }
    }
}

void UltraBitsToSlots(const uint8_t *bits, uint8_t *slots)
{
    for (int32_t k = 0; k < ULTRA_SLOTS; ++k) {
        slots[k] = static_cast<uint8_t>(2 * bits[2 * k] + bits[2 * k + 1]);
    }
}

// Every symbol restarts its tones at phase zero under its own window, so the signal falls to zero
// at symbol borders and changes of tone make no click. Up to four tones add up, so samples can
// approach 4 and need normalising before conversion to 16 bits.
void UltraSynthesizeSymbols(const double *freqs, float *out)
{
    for (int32_t t = 0; t < ULTRA_SYMBOLS; ++t) {
        for (int32_t j = 0; j < ULTRA_SYMBOL_SAMPLES; ++j) {
            const double w = Hann(j, ULTRA_SYMBOL_SAMPLES);
            double s = 0.0;
            for (int32_t u = 0; u < ULTRA_BANDS; ++u) {
                const double f = freqs[4 * t + u];
                if (f > 0.0) {
                    s += w * std::cos(2.0 * kPi * f * static_cast<double>(j) / 48000.0);
                }
            }
            out[ULTRA_SYMBOL_SAMPLES * t + j] = static_cast<float>(s);
        }
    }
}

void UltraPeakNormalise(float *x, int32_t n)
{
    float peak = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        peak = std::fmax(peak, std::fabs(x[i]));
    }
    // Guards the division for a silent block.
    if (peak > 1e-8f) {
        for (int32_t i = 0; i < n; ++i) {
            x[i] /= peak;
        }
    }
}

void UltraToPcm16(const float *x, int16_t *out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        // Saturation matters because filtering comes after normalisation and may push a sample
        // past full scale. 0.5 gives 16383 and -0.5 gives -16383.
        const float v = std::trunc(x[i] * 32767.0f);
        out[i] = static_cast<int16_t>(v >= 32767.0f ? 32767 : (v <= -32768.0f ? -32768 : static_cast<int32_t>(v)));
    }
}

void UltraCodeToFreqs(const char *code, double *freqs)
{
    const Tables &t = GetTables();
    uint8_t bits[ULTRA_BITS];
    UltraCodeToBits(code, bits);
    char text[ULTRA_BITS + 1];
    for (int32_t i = 0; i < 48; ++i) {
        text[i] = static_cast<char>('0' + bits[i]);
    }
    text[48] = '\0';
    IAEDebugLog(0u, __FILE__, __LINE__, "encode bit:%s", text);
    // Parity has to come before the Reed-Solomon step, which covers these four bits as well.
    UltraAddParityBits(bits);
    RsCoderCtx rs;
    RsInitGenerator(&rs, ULTRA_RS_NSYM);
    UltraRsCheckBits(&rs, bits);
    for (int32_t i = 0; i < 32; ++i) {
        text[i] = static_cast<char>('0' + bits[52 + i]);
    }
    text[32] = '\0';
    IAEDebugLog(0u, __FILE__, __LINE__, "out data: %s", text);
    uint8_t slots[ULTRA_SLOTS];
    UltraBitsToSlots(bits, slots);
    // Slot k uses band k % 4, and its value picks one of that band's four tones. Slot 5 holding
    // bits 1 and 0 has value 2, so it sends tone 4 * 1 + 2 = 6, at 21025 Hz.
    for (int32_t k = 0; k < ULTRA_SLOTS_SENT; ++k) {
        // Slots 42 and 43 carry nothing: their bands stay silent.
        freqs[k] = k < ULTRA_SLOTS ? t.tone[4 * (k % 4) + slots[k]] : -1.0;
    }
}

int32_t UltraGenerateFromFreqs(const double *freqs, int16_t *output)
{
    const Tables &t = GetTables();
    // One heap block holds both work halves, each sized for the longer data segment, so the sync
    // segment fits too. A failed allocation returns before output is touched.
    std::unique_ptr<float[]> work(new (std::nothrow) float[2 * ULTRA_DATA_SAMPLES]);
    if (!work) {
        return -1;
    }
    float *seg = work.get();
    float *filtered = seg + ULTRA_DATA_SAMPLES;
    // The sync segment and the data segment are normalised and filtered each on its own.
    std::memcpy(seg, t.syncTemplate, sizeof(t.syncTemplate));
    // Works on the copy in seg, because normalising in place would alter the shared template.
    UltraPeakNormalise(seg, ULTRA_SYNC_SAMPLES);
    UltraHighPass(seg, filtered, ULTRA_SYNC_SAMPLES);
    UltraToPcm16(filtered, output, ULTRA_SYNC_SAMPLES);
    // Reuses seg, which is free once the sync samples are in output.
    UltraSynthesizeSymbols(freqs, seg);
    UltraPeakNormalise(seg, ULTRA_DATA_SAMPLES);
    UltraHighPass(seg, filtered, ULTRA_DATA_SAMPLES);
    UltraToPcm16(filtered, output + ULTRA_SYNC_SAMPLES, ULTRA_DATA_SAMPLES);
    return 0;
}

} // namespace ultra

using namespace ultra;

extern "C" {

void UltraInitTables(void)
{
    (void)GetTables();
}

// Any other k gives 0.0, which UltraSynthesizeSymbols treats as silence.
double UltraToneFreq(int32_t k)
{
    return (k >= 0 && k < ULTRA_TONES) ? GetTables().tone[k] : 0.0;
}

// The history lives in local variables, so two calls on adjacent blocks do not equal one call on
// the joined block. Each input is read before its output is written, so in and out may be the same
// buffer.
void UltraHighPass(const float *in, float *out, int32_t n)
{
    float x1 = 0, x2 = 0, x3 = 0, x4 = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float x0 = in[i];
        const float y = kHpB[0] * x0 + kHpB[1] * x1 + kHpB[2] * x2 + kHpB[3] * x3 + kHpB[4] * x4 - kHpA[1] * y1 -
                        kHpA[2] * y2 - kHpA[3] * y3 - kHpA[4] * y4;
        // Oldest first, or a value would be overwritten before it is passed on.
        x4 = x3; x3 = x2; x2 = x1; x1 = x0;
        y4 = y3; y3 = y2; y2 = y1; y1 = y;
        out[i] = y;
    }
}

void UltraHighPassQ15(const int16_t *in, int16_t *out, int32_t n)
{
    const float q = 1.0f / 32768.0f;
    float x1 = 0, x2 = 0, x3 = 0, x4 = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float x0 = static_cast<float>(in[i]) * q;
        const float y = kHpB[0] * x0 + kHpB[1] * x1 + kHpB[2] * x2 + kHpB[3] * x3 + kHpB[4] * x4 - kHpA[1] * y1 -
                        kHpA[2] * y2 - kHpA[3] * y3 - kHpA[4] * y4;
        int16_t s;
        if (y >= 1.0f) {
            s = 32767;
        } else if (y <= -1.0f) {
            s = -32768;
        } else {
            s = static_cast<int16_t>(std::trunc(32767.0f * y));
        }
        out[i] = s;
        x4 = x3; x3 = x2; x2 = x1; x1 = x0;
        // Feeds back the rounded, saturated sample instead of y, so results differ slightly from
        // UltraHighPass: y = 0.5 is stored as 16383 and returns as about 0.49997.
        y4 = y3; y3 = y2; y2 = y1; y1 = static_cast<float>(s) * q;
    }
}

// Checks pointers and exact sizes only, not the characters. -1 also means that the work area could
// not be allocated.
int32_t UltraCodeGenerate(const char *code, int32_t codeSize, int16_t *output, int32_t outputLen)
{
    if (code == nullptr || output == nullptr || codeSize != ULTRA_CODE_SIZE || outputLen != ULTRA_PERIOD_SAMPLES) {
        return -1;
    }
    double freqs[ULTRA_SLOTS_SENT];
    UltraCodeToFreqs(code, freqs);
    return UltraGenerateFromFreqs(freqs, output);
}

} // extern "C"
