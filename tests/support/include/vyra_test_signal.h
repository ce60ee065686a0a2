// Sums over sampled signals for the tests' quality checks (delay searches, correlations, SNRs).
// A test's own sources are compiled without optimisation, where each element access is a call of
// its own and each of those calls the address checker: a delay search of a few hundred lags over a
// few seconds of sound was most of some sound tests' time. These loops are compiled with the
// libraries instead (optimised, every check kept) and add in the plain loop's order, so a figure
// is the same, bit for bit, as the loop written out in the test.
#ifndef VYRA_TEST_SIGNAL_H
#define VYRA_TEST_SIGNAL_H

#include <cstddef>
#include <cstdint>

namespace vyra_test {

struct Sums {
    double xy = 0;
    double xx = 0;
    double yy = 0;
};

// For i = 0 .. count - 1, adds x[i * xStride] * y[i * yStride] to s.xy, the square of the x sample
// to s.xx and that of the y sample to s.yy, each in double precision and in that order.
void AddProducts(const int16_t *x, size_t xStride, const int16_t *y, size_t yStride, size_t count, Sums &s);

// start + a[0] * b[0] + a[1] * b[1] + ... + a[n - 1] * b[n - 1], added left to right.
double AddDot(double start, const double *a, const double *b, size_t n);

}  // namespace vyra_test

#endif  // VYRA_TEST_SIGNAL_H
