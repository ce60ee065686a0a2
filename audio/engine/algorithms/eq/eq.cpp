// The playback equaliser: Hann-windowed frames of two hops through a 1024-point real transform,
// a per-bin gain curve from eight bands or a stored response, and overlap-add of the first hop.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "aud_real_fft.h"
#include "eq_api.h"

namespace {

constexpr uint32_t kBins = EQ_FFT_SIZE / 2u; // curve bins 0..511
// About 1/32768.
constexpr float kQ15ToFloat = 3.05176e-5f;

// A plateau from start to end, both inclusive, with a sloping skirt on either side. Widths are in
// bins of 46.875 Hz; slopes are Q15 fractions of the band's gain added per bin, so 8192 over 4
// bins climbs in quarters.
struct Band {
    int32_t start;
    int32_t end;
    int32_t lowerWidth;
    int32_t upperWidth;
    int32_t lowerSlope;
    int32_t upperSlope;
};
// Skirts of neighbouring bands overlap, and there the gains multiply. The last skirt ends at 380 +
// 131 = 511, the top bin of the curve.
const Band kBands[EQ_BAND_NUM] = {
    {0, 3, 0, 0, 0, 0},           {5, 6, 1, 1, 32767, 32767},     {9, 13, 1, 4, 32767, 8192},
    {18, 26, 3, 8, 12255, 4096},  {36, 50, 8, 23, 4096, 1425},    {80, 90, 30, 57, 1092, 575},
    {140, 200, 45, 95, 728, 345}, {300, 380, 110, 131, 298, 248},
};

const float kRespHz[18] = {0, 150, 400, 500, 630, 1250, 2000, 2500, 3200, 5000, 6300, 8000, 10000, 12500,
                           16000, 20000, 22000, 24000};
const float kRespDb[18] = {0, 0, 0, 0, 0, 0, 0, 0, 0, -2, -1, -3, -22, -24, -24, -32, -32, -36};

// Buffers are sized for the longer hop and the full transform. With the short hop only the first
// 768 history entries and 384 tail entries are used.
struct EqChannel {
    uint32_t frameLen; // two hops
    uint32_t fftSize;
    uint32_t hop;
    int32_t history[EQ_FFT_SIZE];
    float work[EQ_FFT_SIZE];
    // Second hop of the previous inverse transform, waiting to be added to the next output.
    float tail[EQ_HOP_LONG];
    // Interleaved real and imaginary parts, with room for 513 bins; the curve covers the first
    // 512.
    float spectrum[EQ_FFT_SIZE + 2u];
    float window[EQ_FFT_SIZE];
};

// Lives entirely in the caller's memory. EQ_Control rewrites the curve and EQ_Process reads it,
// with no lock here, so the caller must not run the two at once on one handle.
struct EqState {
    uint32_t chnFrameLen;
    uint32_t hop;
    float curve[kBins];
    EqChannel chn[EQ_MAX_CHANNELS];
    uint32_t rateCode;
    uint32_t channels;
    int16_t frameLen;
    uint16_t bandNum;
    // The 16-bit type limits gains to just under 16 dB: 15 dB is 30720, while 16 dB would be 32768
    // and not fit.
    int16_t bandGains[EQ_BAND_NUM]; // dB x 2048
    const Band *bands;
};
static_assert(sizeof(EqState) <= EQ_MEM_SIZE, "the equaliser fits the playback path's memory");

bool g_errOn = true;
bool g_infoOn = true;

#define EQ_ERROR(fmt, ...)                                                                       \
    do {                                                                                         \
        if (g_errOn) {                                                                           \
            printf("\r\nError: <EQ><%s><%u>: " fmt "\r\n", __FUNCTION__, __LINE__, ##__VA_ARGS__); \
        }                                                                                        \
    } while (0)
#define EQ_INFO(fmt, ...)                                                                        \
    do {                                                                                         \
        if (g_infoOn) {                                                                          \
            printf("\r\nInfo: <EQ><%s><%u>: " fmt "\r\n", __FUNCTION__, __LINE__, ##__VA_ARGS__);  \
        }                                                                                        \
    } while (0)

// The Q12 factor of a whole number of decibels.
int32_t DbFactor(int32_t db) { return static_cast<int32_t>(std::floor(std::pow(10.0, db / 20.0) * 4096.0)); }

// Integer division in C++ rounds towards zero; this rounds down, so cuts and boosts step the same
// way. FloorDiv(-1536, 2048) is -1, not 0.
int32_t FloorDiv(int32_t a, int32_t b)
{
    const int32_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Multiplies a Q12 curve bin, kept within the 16-bit curve (overlapping boosts stop at 8.0).
void Scale(int16_t *curve, int32_t bin, int32_t db)
{
    if (bin < 0 || bin >= static_cast<int32_t>(kBins)) {
        return;
    }
    // The product fits 32 bits: at most 32767 times 23033, the factor of 15 dB.
    const int32_t v = (static_cast<int32_t>(curve[bin]) * DbFactor(db)) >> 12;
    curve[bin] = static_cast<int16_t>(v > 32767 ? 32767 : v);
}

// Starts from a flat 1.0 (4096 in Q12) and multiplies in each band's plateau and skirts, so
// overlapping bands add up in decibels. Working in Q12 integers with whole-decibel steps makes the
// curve slightly stepped; it becomes float only at the end.
void BuildBandCurve(EqState *eq)
{
    int16_t curve[kBins];
    for (uint32_t k = 0; k < kBins; ++k) {
        curve[k] = 4096;
    }
    for (uint32_t b = 0; b < EQ_BAND_NUM; ++b) {
        const int32_t c = eq->bandGains[b];
        if (c == 0) {
            continue;
        }
        const Band &band = eq->bands[b];
        // Plateaus use whole decibels rounded down: 6.5 dB acts as 6 and -2.5 dB as -3. The
        // fraction still counts in the skirt steps below.
        const int32_t d = FloorDiv(c, 2048);
        for (int32_t k = band.start; k <= band.end; ++k) {
            Scale(curve, k, d);
        }
        // Skirts run from the outermost bin inwards. For band 4 at 6 dB, c is 12288 and the step
        // 1536, so the eight bins get 0, 1, 2, 3, 3, 4, 5 and 6 dB, the last one next to the
        // plateau.
        const int32_t lowStep = FloorDiv(c * band.lowerSlope, 32768);
        for (int32_t k = 1; k <= band.lowerWidth; ++k) {
            Scale(curve, band.start - band.lowerWidth - 1 + k, FloorDiv(k * lowStep, 2048));
        }
        const int32_t upStep = FloorDiv(c * band.upperSlope, 32768);
        for (int32_t h = 1; h <= band.upperWidth; ++h) {
            Scale(curve, band.end + band.upperWidth + 1 - h, FloorDiv(h * upStep, 2048));
        }
    }
    for (uint32_t k = 0; k < kBins; ++k) {
        eq->curve[k] = static_cast<float>(curve[k]) / 4096.0f;
    }
}

// Draws straight lines between the stored points, in amplitude rather than decibels, and writes
// the curve directly without the band gains. A point shared by two segments is written twice with
// the same value. A failed check stops at once, leaving the bins already written.
void BuildStoredResponse(EqState *eq)
{
    for (uint32_t i = 0; i + 1u < 18u; ++i) {
        const float f0 = kRespHz[i];
        const float f1 = kRespHz[i + 1u];
        // Hertz to bin, about 1024 / 48000. The factor is a shade low, so 24000 Hz gives 511, the
        // last curve bin, and not 512.
        const int32_t a = static_cast<int32_t>(std::floor(f0 * 0.021333333));
        const int32_t b = static_cast<int32_t>(std::floor(f1 * 0.021333333));
        if (!(f0 <= f1 && f0 >= 0.0f && f1 <= 24000.0f && b <= 513)) {
            return;
        }
        const double ga = std::pow(10.0, kRespDb[i] / 20.0);
        const double gb = std::pow(10.0, kRespDb[i + 1u] / 20.0);
        // Two points in one bin cannot form a line, and would divide by zero below, so they must
        // agree on the level.
        if (a == b) {
            if (kRespDb[i] != kRespDb[i + 1u]) {
                return;
            }
            if (a < static_cast<int32_t>(kBins)) {
                eq->curve[a] = static_cast<float>(ga);
            }
            continue;
        }
        for (int32_t k = a; k <= b && k < static_cast<int32_t>(kBins); ++k) {
            eq->curve[k] = static_cast<float>(ga + (k - a) * (gb - ga) / (b - a));
        }
    }
}

void LoadWindow(EqChannel &c)
{
    // Entries past two hops stay zero, which pads the frame to 1024: 64 zeros for hop 480 and 256
    // for hop 384.
    memset(c.window, 0, sizeof(c.window));
    const uint32_t len = 2u * c.hop;
    for (uint32_t n = 0; n < len; ++n) {
        // Periodic Hann for hop 480, symmetric for hop 384, stored as Q15.
        const double denom = c.hop == EQ_HOP_LONG ? static_cast<double>(len) : static_cast<double>(len - 1u);
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / denom);
        // The peak of 1.0 would be 32768, one more than int16_t holds, so it is capped.
        const int16_t q15 = static_cast<int16_t>(w * 32768.0 > 32767.0 ? 32767 : w * 32768.0);
        c.window[n] = static_cast<float>(q15) * kQ15ToFloat;
    }
}

int32_t ToInt32(float v)
{
    // As a float this constant is 2^31, so the test catches every value that is too large to
    // convert; casting such a value would be undefined.
    if (v >= 2147483647.0f) {
        return 2147483647;
    }
    if (v <= -2147483648.0f) {
        return static_cast<int32_t>(-2147483647 - 1);
    }
    return static_cast<int32_t>(v);
}

// Windows the last two hops, shapes their spectrum and adds the first half of the result to the
// tail kept from the previous call. The output therefore runs one hop behind the input. The stride
// steps over the other channel's interleaved samples. Since the input is copied into history
// before anything is written, and only this channel's slots are written, in and out may be the
// same buffer.
void ProcessChannel(const EqState *eq, EqChannel &c, const int32_t *in, uint32_t stride, int32_t *out)
{
    const uint32_t hop = c.hop;
    memmove(c.history, c.history + hop, hop * sizeof(int32_t));
    for (uint32_t i = 0; i < hop; ++i) {
        c.history[hop + i] = in[i * stride];
    }
    // Runs over the whole transform size, relying on the window's zeros to blank everything past
    // two hops.
    for (uint32_t i = 0; i < EQ_FFT_SIZE; ++i) {
        c.work[i] = static_cast<float>(c.history[i]) * c.window[i];
    }
    AudRealFft(c.work, c.spectrum, static_cast<int32_t>(EQ_FFT_SIZE));
    for (uint32_t k = 0; k < kBins; ++k) {
        c.spectrum[2u * k] *= eq->curve[k];
        c.spectrum[2u * k + 1u] *= eq->curve[k];
    }
    AudRealIfft(c.spectrum, c.work, static_cast<int32_t>(EQ_FFT_SIZE));
    for (uint32_t i = 0; i < hop; ++i) {
        out[i * stride] = ToInt32(c.work[i] + c.tail[i]);
    }
    // Only the second hop is kept; what the inverse transform holds beyond two hops is dropped.
    memcpy(c.tail, c.work + hop, hop * sizeof(float));
}

}  // namespace

// Checks every argument before touching the memory, then builds the state there and returns the
// same address.
extern "C" void *EQ_Init(uint32_t rateCode, uint32_t channels, int16_t frameLen, void *memory)
{
    if (memory == nullptr) {
        EQ_ERROR("Invalid Param, EQ Init Failed!");
        return nullptr;
    }
    if (channels != 1u && channels != 2u) {
        EQ_ERROR("Only Support Single And Double Chn! enEqChannelNum[%u]", channels);
        return nullptr;
    }
    if (rateCode != EQ_RATE_48K) {
        EQ_ERROR("Only Support 48k Sample");
        return nullptr;
    }
    uint32_t hop;
    // frameLen counts the samples of all channels together: 960 in stereo and 480 in mono both
    // mean hop 480.
    if (frameLen == static_cast<int16_t>(channels * EQ_HOP_SHORT)) {
        hop = EQ_HOP_SHORT;
    } else if (frameLen == static_cast<int16_t>(channels * EQ_HOP_LONG)) {
        hop = EQ_HOP_LONG;
    } else {
        EQ_INFO("swFrameLen:%d! enEqChannelNum:%u", frameLen, channels);
        return nullptr;
    }
    // This form of new leaves the fields unset, so each one is assigned below.
    auto *eq = new (memory) EqState;
    eq->chnFrameLen = 2u * hop;
    eq->hop = hop;
    for (uint32_t k = 0; k < kBins; ++k) {
        eq->curve[k] = 1.0f;
    }
    for (uint32_t ch = 0; ch < channels; ++ch) {
        EqChannel &c = eq->chn[ch];
        c.frameLen = 2u * hop;
        c.fftSize = EQ_FFT_SIZE;
        c.hop = hop;
        memset(c.history, 0, sizeof(c.history));
        memset(c.work, 0, sizeof(c.work));
        memset(c.tail, 0, sizeof(c.tail));
        memset(c.spectrum, 0, sizeof(c.spectrum));
        LoadWindow(c);
    }
    eq->rateCode = rateCode;
    eq->channels = channels;
    eq->frameLen = frameLen;
    eq->bandNum = EQ_BAND_NUM;
    memset(eq->bandGains, 0, sizeof(eq->bandGains));
    eq->bands = kBands;
    EQ_INFO("EQ Init Success!");
    return eq;
}

extern "C" int32_t EQ_Process(void *handle, int16_t frameLen, const int32_t *in, int32_t *out, uint16_t *outCount)
{
    auto *eq = static_cast<EqState *>(handle);
    // A rejected call leaves out and *outCount untouched.
    if (eq == nullptr || in == nullptr || out == nullptr || outCount == nullptr || frameLen != eq->frameLen) {
        return EQ_ERR;
    }
    *outCount = 0u;
    const uint32_t stride = eq->channels;
    for (uint32_t ch = 0; ch < eq->channels; ++ch) {
        ProcessChannel(eq, eq->chn[ch], in + ch, stride, out + ch);
        *outCount = static_cast<uint16_t>(*outCount + eq->hop);
    }
    return EQ_OK;
}

// Gains do not accumulate between commands: each call starts from zero gains and then rebuilds the
// whole curve. On an error return the previous curve stays in use. The overlap-add buffers are not
// reset, so a new curve takes effect with the next frame.
extern "C" int32_t EQ_Control(void *handle, uint32_t command, int16_t *record)
{
    auto *eq = static_cast<EqState *>(handle);
    if (eq == nullptr) {
        return EQ_ERR;
    }
    memset(eq->bandGains, 0, sizeof(eq->bandGains));
    if (command > EQ_CMD_STORED_RESPONSE) {
        return EQ_ERR;
    }
    if ((command == EQ_CMD_SET_BAND_GAINS || command == EQ_CMD_SET_THREE_BANDS) && record == nullptr) {
        return EQ_ERR;
    }
    int16_t *g = eq->bandGains;
    auto db = [](double v) { return static_cast<int16_t>(v * 2048.0); };
    auto limit = [](int16_t v, int16_t lim) { return static_cast<int16_t>(v > lim ? lim : (v < -lim ? -lim : v)); };
    switch (command) {
    case 0: g[3] = db(3); g[4] = db(6); g[5] = db(3); break;
    case 1: g[4] = db(6.5); break;
    case 2: g[0] = db(-3); g[1] = db(-2); g[2] = db(-2); break;
    case 3: g[0] = db(4); g[1] = db(3); g[2] = db(3); break;
    case 4: g[1] = db(1.5); g[2] = db(3); g[3] = db(6); g[4] = db(3); g[5] = db(1.5); break;
    case 5: g[3] = db(-2); g[4] = db(-2); g[5] = db(-3); g[6] = db(-3); g[7] = db(-3); break;
    case 6: g[4] = db(2); g[5] = db(2); g[6] = db(3); g[7] = db(4); break;
    case EQ_CMD_SET_BAND_GAINS:
        for (uint32_t b = 0; b < EQ_BAND_NUM; ++b) {
            // Limiting comes before the scaling by 2048, which would overflow 16 bits from 16 dB
            // upwards.
            record[b] = limit(record[b], EQ_BAND_GAIN_LIMIT);
            g[b] = db(record[b]);
        }
        break;
    // Spreads low, middle and high gains over the eight bands, with averages where they meet. For
    // 4, 1, -2 the bands get 4, 4, 2.5, 1, 1, -0.5, -1 and -2 dB.
    case EQ_CMD_SET_THREE_BANDS: {
        for (uint32_t i = 0; i < 3u; ++i) {
            record[i] = limit(record[i], EQ_THREE_BAND_LIMIT);
        }
        const int16_t a = record[0], b = record[1], c = record[2];
        g[0] = g[1] = db(a);
        g[2] = db((a + b) / 2.0);
        g[3] = g[4] = db(b);
        g[5] = db((b + c) / 2.0);
        g[7] = db(c);
        // Band 6 sits one decibel closer to zero than band 7.
        g[6] = db(c > 0 ? c - 1 : (c < 0 ? c + 1 : 0));
        break;
    }
    case EQ_CMD_STORED_RESPONSE:
        // Returns before BuildBandCurve, which would replace the response with a flat curve
        // because the gains are all zero.
        BuildStoredResponse(eq);
        return EQ_OK;
    // Commands 9 and 10 arrive here with the gains cleared, which yields the flat curve.
    default:
        break;
    }
    BuildBandCurve(eq);
    return EQ_OK;
}
