// The steps of the ultrasonic code's generator and detector, for the two halves and their tests.
#ifndef ULTRA_CODE_INTERNAL_H
#define ULTRA_CODE_INTERNAL_H

#include "ultra_code.h"
#include "ultra_rs.h"

#include <cstdint>

namespace ultra {

struct Tables {
    double tone[ULTRA_TONES];
    double bandLow[ULTRA_BANDS];      // f(4u)
    double bandHigh[ULTRA_BANDS];     // f(4u + 3)
    int32_t bandBinFirst[ULTRA_BANDS]; // bins of the 16 384-point spectrum inside the band's search range
    int32_t bandBinLast[ULTRA_BANDS];
    float syncTemplate[ULTRA_SYNC_SAMPLES];
    float templateSpectrum[65536 + 2];
};

constexpr int32_t kSyncFft = 65536;
constexpr int32_t kSymbolFft = 16384;
constexpr int32_t kExtSamples = ULTRA_PERIOD_SAMPLES + ULTRA_SYNC_SAMPLES; // 48 880

const Tables &GetTables();

// The 7 940-sample sync template: tone A, silence, tone A reversed (unfiltered, not normalised).
void UltraBuildSyncTemplate(float *out);
// Character value 0 .. 35 or -1.
int32_t UltraCharValue(char ch);
// 8 characters -> bits 0 .. 47 (0/1 each).
void UltraCodeToBits(const char *code, uint8_t *bits);
// bits 48 .. 51 from bits 0 .. 47.
void UltraAddParityBits(uint8_t *bits);
// Bits 0 .. 51 -> the 13 upper-case hexadecimal digit characters.
void UltraBitsToHex(const uint8_t *bits, uint8_t *hex);
// Bits 0 .. 51 -> bits 52 .. 83 (the Reed-Solomon check bytes over the hex characters).
void UltraRsCheckBits(const RsCoderCtx *rs, uint8_t *bits);
// 84 bits -> 42 two-bit slot values.
void UltraBitsToSlots(const uint8_t *bits, uint8_t *slots);
// 44 tone frequencies (a negative one is silent) -> 33 000 samples.
void UltraSynthesizeSymbols(const double *freqs, float *out);
// Peak normalisation of a block (left as it is when its peak is not above 1e-8).
void UltraPeakNormalise(float *x, int32_t n);
// x * 32767, truncated toward zero and saturated.
void UltraToPcm16(const float *x, int16_t *out, int32_t n);

// Code -> the 44 tone frequencies of its data symbols (-1: a silent slot).
void UltraCodeToFreqs(const char *code, double *freqs);
// One period from the 44 data tone frequencies; 0, or -1 when its work area cannot be had.
int32_t UltraGenerateFromFreqs(const double *freqs, int16_t *output);

// The detector's transform pair (null: the engine's). For benchmarks; set before detecting.
using UltraFftFn = void (*)(const float *, float *, int32_t);
void UltraSetFftPair(UltraFftFn forward, UltraFftFn inverse);
// The symbols through the whole forward transform instead of the one that gives only the bands'
// bins (for tests and benchmarks, to compare the two: they give the same bits). Set before
// detecting.
void UltraUseFullSymbolTransforms(bool full);

// Detector steps on the working buffers of the calling thread.
// The value 0 .. 3 of the band tone nearest to a peak frequency.
int32_t UltraNearestTone(int32_t band, double freq);
// The window's 44 slot values (slots 42/43 read too) and the sync position; -1 on bad sizes or
// when the working buffers cannot be had.
// margins (optional, 44 values) get each slot's peak over the median magnitude of its band.
int32_t UltraDetectSlots(const int16_t *samples, int32_t sampleCount, uint8_t *slots, int32_t *syncPos,
                         float *margins = nullptr);
// Bits 0 .. 83 -> the 52 payload bits after the Reed-Solomon check (its result; < 0 fails).
int32_t UltraRsDecodeBits(RsCoderCtx *rs, const uint8_t *bits, uint8_t *payload);
// 84 bits -> the code (0) or failure (1, code empty).
int32_t UltraBitsToCode(RsCoderCtx *rs, const uint8_t *bits, char *code);
// Each band's tones must stand on average this many times above the median of the band's
// spectrum: a band of noise only reaches about 2.5, a tone band at -3 dB in-band SNR about 3.5.
constexpr float kBandPresentMargin = 3.0f;
// Whether every band holds tones, from the 42 data slots' margins.
bool UltraBandsPresent(const float *margins);
// The window's slots and margins -> the code (0) or failure (1, code empty).
int32_t UltraSlotsToCode(RsCoderCtx *rs, const uint8_t *slots, const float *margins, char *code);

} // namespace ultra

#endif
