// The real FFT's switch for tests: the two-stage passes one butterfly at a time even where the
// processor could take four, to compare both ways bit for bit.
#ifndef AUD_REAL_FFT_INTERNAL_H
#define AUD_REAL_FFT_INTERNAL_H

void AudRealFftAllowVectors(bool allow);

#include <cstdint>

// Bins first .. last (inclusive) of a spectrum of n / 2 + 1 bins.
struct AudBinRange {
    int32_t first;
    int32_t last;
};

// AudRealFft of an input whose samples from nonZero on are zeros (not read), giving only the
// bins of the ranges (the rest of the spectrum is left as it is): the stages that would only pair
// values with zeros become a copy, the last pass runs only for the values the split of those bins
// reads. Each bin holds AudRealFft's bits, but an exact zero may come out with the other sign.
// For a detector reading a few bands of a zero-padded frame.
void AudRealFftBins(const float *input, int32_t nonZero, float *spectrum, int32_t n, const AudBinRange *ranges,
                    int32_t rangeCount);

// Whether the processor has AVX (asked once): the engine's four-values-at-a-time loops run then.
bool AudCpuHasAvx();

// For tests: take this many more leading stages than there are as pairing values with zeros (a
// pruning fault whose results must differ); 0 is the right count.
void AudRealFftSetExtraZeroStages(int extra);

#endif // AUD_REAL_FFT_INTERNAL_H
