/*
 * The engine's real FFT. A spectrum of an n-point real signal is n/2 + 1 complex bins stored as
 * (real, imaginary) float pairs, bin 0 first: n + 2 floats. Bin k holds
 *     real = sum x[j] cos(2 pi j k / n),  imaginary = + sum x[j] sin(2 pi j k / n)
 * (the sine term has a plus sign: the imaginary part is the negative of the usual e^-i one).
 * Bins 0 and n/2 have imaginary part 0. The forward transform is unscaled; the inverse is
 * scaled by 2/n, so the inverse of the forward transform returns the signal.
 *
 * n must be a power of two and at least 4; another n, a null pointer or a work area that cannot
 * be allocated makes the call return without writing anything. Each thread keeps its own work
 * area per size, built on its first transform of that size and freed when the thread ends: the
 * calls take no lock and, after the first one per size and thread, allocate nothing.
 */
#ifndef AUD_REAL_FFT_H
#define AUD_REAL_FFT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void AudRealFft(const float *input, float *spectrum, int32_t n);
void AudRealIfft(const float *spectrum, float *output, int32_t n);

#ifdef __cplusplus
}
#endif

#endif /* AUD_REAL_FFT_H */
