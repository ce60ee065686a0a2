/*
 * Sums products over arrays on top of totals the caller passes in, so a long signal can be added
 * up in consecutive pieces.
 */
#include "vyra_test_signal.h"

namespace vyra_test {

void AddProducts(const int16_t *x, size_t xStride, const int16_t *y, size_t yStride, size_t count, Sums &s)
{
    double xy = s.xy;
    double xx = s.xx;
    double yy = s.yy;
    for (size_t i = 0; i < count; ++i) {
        // Widened to double before multiplying, so no product overflows an integer.
        const double a = x[i * xStride];
        const double b = y[i * yStride];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    s.xy = xy;
    s.xx = xx;
    s.yy = yy;
}

double AddDot(double start, const double *a, const double *b, size_t n)
{
    double sum = start;
    for (size_t i = 0; i < n; ++i) {
        sum += a[i] * b[i];
    }
    return sum;
}

}  // namespace vyra_test
