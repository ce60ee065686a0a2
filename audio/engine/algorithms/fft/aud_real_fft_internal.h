// The real FFT's switch for tests: the two-stage passes one butterfly at a time even where the
// processor could take four, to compare both ways bit for bit.
#ifndef AUD_REAL_FFT_INTERNAL_H
#define AUD_REAL_FFT_INTERNAL_H

void AudRealFftAllowVectors(bool allow);

#endif // AUD_REAL_FFT_INTERNAL_H
