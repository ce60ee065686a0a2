// The optimised sums give the plain loop's figures bit for bit: the quality checks that moved onto
// them must not move by a rounding.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vyra_test_signal.h"

namespace {

// Strides count elements, not bytes. For a count above zero, (count - 1) * stride must stay below
// the 40000 samples of each buffer: the 4/48 case with 500 reaches y[23952].
struct Case {
    size_t xStride;
    size_t yStride;
    size_t count;
};

TEST(TestSignal, ProductsAddAsThePlainLoopDoes)
{
    std::mt19937 rng(7);
    std::vector<int16_t> x(40000), y(40000);
    for (auto &v : x) {
        v = static_cast<int16_t>(rng());
    }
    for (auto &v : y) {
        v = static_cast<int16_t>(rng());
    }
    for (const Case c : {Case{1, 1, 0}, Case{1, 1, 1}, Case{1, 1, 32768}, Case{2, 2, 5999}, Case{4, 48, 500},
                         Case{3, 1, 777}}) {
        // The sums start away from zero, so AddProducts must add onto what it is given; with count
        // 0 these values must come back unchanged.
        double xy = 0.5, xx = 1e-9, yy = -3.0;
        for (size_t i = 0; i < c.count; ++i) {
            const double a = x[i * c.xStride];
            const double b = y[i * c.yStride];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        vyra_test::Sums s;
        s.xy = 0.5;
        s.xx = 1e-9;
        s.yy = -3.0;
        vyra_test::AddProducts(x.data(), c.xStride, y.data(), c.yStride, c.count, s);
        // EXPECT_EQ compares the doubles exactly, where EXPECT_DOUBLE_EQ would let a few units in
        // the last place pass.
        EXPECT_EQ(s.xy, xy) << c.xStride << "/" << c.yStride << " x " << c.count;
        EXPECT_EQ(s.xx, xx) << c.xStride << "/" << c.yStride << " x " << c.count;
        EXPECT_EQ(s.yy, yy) << c.xStride << "/" << c.yStride << " x " << c.count;
    }
}

TEST(TestSignal, DotAddsLeftToRight)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> a(1025), b(1025);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = d(rng);
        // Products reach about 1e5 either way and carry fractions, so additions round and a
        // regrouped sum would likely differ.
        b[i] = d(rng) * 1e-7;
    }
    // 1025 leaves one element over after any power-of-two block up to 1024.
    for (size_t n : {size_t{0}, size_t{1}, size_t{1024}, size_t{1025}}) {
        double sum = 2.25;
        for (size_t i = 0; i < n; ++i) {
            sum += a[i] * b[i];
        }
        EXPECT_EQ(vyra_test::AddDot(2.25, a.data(), b.data(), n), sum) << n;
    }
}

}  // namespace
