// The fixed-point kits: one table of (operation, a, b, expected) with the listed boundaries, a
// seeded cross-check of every saturating operation against 64-bit arithmetic and a clamp, the
// inverse square root against its definition, the Q15 divider against exact division, and the
// overflow flag kept per thread while two threads saturate at once.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <thread>

#include "aud_basic_op.h"
#include "aud_basic_op_b.h"

namespace {

// The reference for the saturating checks. Callers do their sums in 64 bits first, so nothing
// wraps before it is cut: 32767 + 1 arrives as 32768 and leaves as 32767. The largest product
// passed in, a 32-bit value times 2^31, stays within 2^62.
int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Operands are 64 bits wide so that one table serves the 16-bit and 32-bit operations alike. Rows
// for one-operand operations carry a b that RunOp ignores.
struct OpRow {
    const char *op;
    int64_t a;
    int64_t b;
    int64_t expected;
    int flag; // kit A's overflow flag after the call, -1 when the operation leaves it alone
};

// Finds the operation by name, narrows the operands to the types it takes and widens its result,
// so that rows compare as plain 64-bit numbers. An unknown name adds a failure as well as
// returning 0, or a mistyped row that expects 0 would pass.
int64_t RunOp(const std::string &op, int64_t a, int64_t b)
{
    const auto w16 = [](int64_t v) { return static_cast<Word16>(v); };
    const auto w32 = [](int64_t v) { return static_cast<Word32>(v); };
    if (op == "extract_h") return extract_h(w32(a));
    if (op == "extract_l") return extract_l(w32(a));
    if (op == "saturate") return saturate(w32(a));
    if (op == "L_deposit_h") return L_deposit_h(w16(a));
    if (op == "add") return add(w16(a), w16(b));
    if (op == "sub") return sub(w16(a), w16(b));
    if (op == "mult") return mult(w16(a), w16(b));
    if (op == "mult_r") return mult_r(w16(a), w16(b));
    if (op == "L_mult") return L_mult(w16(a), w16(b));
    if (op == "L_add") return L_add(w32(a), w32(b));
    if (op == "L_sub") return L_sub(w32(a), w32(b));
    if (op == "shl") return shl(w16(a), w16(b));
    if (op == "shr") return shr(w16(a), w16(b));
    if (op == "L_shl") return L_shl(w32(a), w16(b));
    if (op == "L_shr") return L_shr(w32(a), w16(b));
    if (op == "norm_l") return norm_l(w32(a));
    if (op == "Inv_sqrt") return Inv_sqrt(w32(a));
    if (op == "L_sub_sat") return L_sub_sat(w32(a), w32(b));
    if (op == "L_add_sat") return L_add_sat(w32(a), w32(b));
    // The second operand is cast to unsigned here and not through w16, which would turn the
    // table's 65535 into -1. With it, 0x00030000 gives 3 * 65535 = 196605.
    if (op == "L_mult_hi_u16") return L_mult_hi_u16(w32(a), static_cast<uint16_t>(b));
    if (op == "L_mult_hh") return L_mult_hh(w32(a), w32(b));
    if (op == "L_abs_sat") return L_abs_sat(w32(a));
    // This one takes the 16-bit factor first and the 32-bit one second, so a and b are narrowed
    // the other way round than in the rows above.
    if (op == "L_mpy_32_16_r") return L_mpy_32_16_r(w16(a), w32(b));
    if (op == "L_norm") return L_norm(w32(a));
    if (op == "L_shl_sat") return L_shl_sat(w32(a), w16(b));
    if (op == "div_step") return div_step(w32(a), w32(b));
    if (op == "L_div_q15") return L_div_q15(w32(a), w32(b));
    ADD_FAILURE() << "no operation " << op;
    return 0;
}

TEST(BasicOps, TableOfCasesWithTheBoundaries)
{
    const int64_t M32 = 0x7FFFFFFF;
    const int64_t m32 = -0x80000000LL;
    // Many rows sit on either side of a limit: shl(-1, 15) is exactly -32768 and leaves the flag
    // alone, while shl(-2, 15) saturates and sets it. L_mpy_32_16_r(-32768, m32) is expected to
    // wrap to the minimum, not to saturate. div_step doubles when the first operand is smaller (3,
    // 5 gives 6), else it subtracts, doubles and adds one (5, 3 gives 5).
    const OpRow rows[] = {
        {"extract_h", 0x12345678, 0, 0x1234, -1},
        {"extract_h", -1, 0, -1, -1},
        {"extract_l", 0x12348765, 0, static_cast<int16_t>(0x8765), -1},
        {"saturate", 40000, 0, 32767, 1},
        {"saturate", -40000, 0, -32768, 1},
        {"saturate", 1234, 0, 1234, 0},
        {"L_deposit_h", -2, 0, -131072, -1},
        {"add", 32767, 1, 32767, 1},
        {"add", -32768, -1, -32768, 1},
        {"add", 100, -30, 70, 0},
        {"sub", -32768, 1, -32768, 1},
        {"sub", 0, -32768, 32767, 1},
        {"mult", -32768, -32768, 32767, 1},
        {"mult", 16384, 16384, 8192, 0},
        {"mult", -1, 1, -1, 0},
        {"mult_r", 16384, 1, 1, 0},
        {"mult_r", -32768, -32768, 32767, 1},
        {"L_mult", -32768, -32768, M32, 1},
        {"L_mult", 16384, 16384, 0x20000000, -1},
        {"L_mult", -32768, 32767, -2147418112LL, -1},
        {"L_add", M32, 1, M32, 1},
        {"L_add", m32, -1, m32, 1},
        {"L_sub", m32, 1, m32, 1},
        {"L_sub", 0, m32, M32, 1},
        {"shl", 1, 14, 16384, -1},
        {"shl", 1, 15, 32767, 1},
        {"shl", -1, 15, -32768, -1},
        {"shl", -2, 15, -32768, 1},
        {"shl", 0, 40, 0, -1},
        {"shl", 256, -4, 16, -1},
        {"shr", -32768, 14, -2, -1},
        {"shr", 12345, 15, 0, -1},
        {"shr", -12345, 15, -1, -1},
        {"shr", -12345, 100, -1, -1},
        {"shr", 3, -2, 12, -1},
        {"shr", 1, -32768, 32767, 1},
        {"L_shl", 0x40000000, 1, M32, 1},
        {"L_shl", -0x40000000LL, 1, m32, -1},
        {"L_shl", -0x40000001LL, 1, m32, 1},
        {"L_shl", 0x10, -4, 1, -1},
        {"L_shr", M32, 31, 0, -1},
        {"L_shr", -5, 31, -1, -1},
        {"L_shr", -5, 1, -3, -1},
        {"L_shr", 1, -31, M32, 1},
        {"norm_l", 0, 0, 0, -1},
        {"norm_l", -1, 0, 31, -1},
        {"norm_l", 1, 0, 30, -1},
        {"norm_l", 0x40000000, 0, 0, -1},
        {"norm_l", m32, 0, 0, -1},
        {"norm_l", -0x40000001LL, 0, 0, -1},
        {"Inv_sqrt", 0, 0, 0x3FFFFFFF, -1},
        {"Inv_sqrt", -7, 0, 0x3FFFFFFF, -1},
        {"Inv_sqrt", 0x40000000, 0, 32767, -1},
        {"Inv_sqrt", 1, 0, 0x3FFF8000, -1},
        {"L_sub_sat", m32, 1, m32, -1},
        {"L_add_sat", M32, M32, M32, -1},
        {"L_mult_hi_u16", 0x00030000, 65535, 196605, -1},
        {"L_mult_hi_u16", -65536, 65535, -65535, -1},
        {"L_mult_hh", m32, m32, M32, -1},
        {"L_mult_hh", 0x00020000, 0x00030000, 12, -1},
        {"L_abs_sat", m32, 0, M32, -1},
        {"L_abs_sat", -5, 0, 5, -1},
        {"L_mpy_32_16_r", 16384, 3, 2, -1},
        {"L_mpy_32_16_r", -32768, m32, 0x80000000LL - 0x100000000LL, -1},
        {"L_norm", 0, 0, 31, -1},
        {"L_norm", -1, 0, 31, -1},
        {"L_norm", 1, 0, 30, -1},
        {"L_shl_sat", 1, 40, M32, -1},
        {"L_shl_sat", -1, 31, m32, -1},
        {"L_shl_sat", m32, -40, -1, -1},
        {"L_shl_sat", 0x100, -4, 0x10, -1},
        {"div_step", 3, 5, 6, -1},
        {"div_step", 5, 3, 5, -1},
        {"L_div_q15", 1, 2, 16384, -1},
        {"L_div_q15", 3, 0, M32, -1},
        {"L_div_q15", -3, 0, m32, -1},
        {"L_div_q15", M32, 1, M32, -1},
        {"L_div_q15", -6, 3, -65536, -1},
    };
    for (const OpRow &row : rows) {
        // Seven is neither of the flag's two results, so cleared, set and untouched can be told
        // apart after the call.
        AudBasicOpSetOverflow(7);
        EXPECT_EQ(RunOp(row.op, row.a, row.b), row.expected) << row.op << "(" << row.a << ", " << row.b << ")";
        // A row with flag -1 has its flag checked below only when the name starts with "L_" or is
        // "shl"; for others such as shr or norm_l only the result is compared.
        if (row.flag >= 0) {
            EXPECT_EQ(AudBasicOpOverflow(), row.flag) << row.op << "(" << row.a << ", " << row.b << ")";
        } else if (std::string(row.op).rfind("L_", 0) == 0 || row.op == std::string("shl")) {
            // Operations that do not saturate here leave the flag as it was.
            EXPECT_EQ(AudBasicOpOverflow(), 7) << row.op << "(" << row.a << ", " << row.b << ")";
        }
    }
}

TEST(BasicOps, SaturatingOperationsAgreeWith64BitArithmetic)
{
    std::mt19937 rng(171);
    std::uniform_int_distribution<int32_t> d16(-32768, 32767);
    std::uniform_int_distribution<int32_t> d32(INT32_MIN, INT32_MAX);
    // The range runs past 15 and 31 to reach the over-long shifts. A negative draw skips the shift
    // checks; the table covers those counts.
    std::uniform_int_distribution<int> shift(-20, 40);
    const int64_t lo16 = -32768, hi16 = 32767, lo32 = INT32_MIN, hi32 = INT32_MAX;
    for (int i = 0; i < 100000; ++i) {
        // Now and then operands at the edges.
        int64_t a16 = i % 97 == 0 ? -32768 : d16(rng);
        // The four periods are different primes, so edges meet ordinary values as well as each
        // other: a16 and b16 are both -32768 at i = 0 and then every 97 * 89 = 8633 rounds, which
        // is the one product that overflows mult.
        int64_t b16 = i % 89 == 0 ? -32768 : d16(rng);
        int64_t a32 = i % 83 == 0 ? lo32 : d32(rng);
        int64_t b32 = i % 79 == 0 ? hi32 : d32(rng);
        int s = shift(rng);
        ASSERT_EQ(add(Word16(a16), Word16(b16)), Clamp(a16 + b16, lo16, hi16));
        ASSERT_EQ(sub(Word16(a16), Word16(b16)), Clamp(a16 - b16, lo16, hi16));
        ASSERT_EQ(mult(Word16(a16), Word16(b16)), Clamp((a16 * b16) >> 15, lo16, hi16));
        // The added 16384 is half of one Q15 step, which makes the shift round to nearest where
        // mult rounds down.
        ASSERT_EQ(mult_r(Word16(a16), Word16(b16)), Clamp((a16 * b16 + 16384) >> 15, lo16, hi16));
        ASSERT_EQ(L_mult(Word16(a16), Word16(b16)), Clamp(2 * a16 * b16, lo32, hi32));
        ASSERT_EQ(L_add(Word32(a32), Word32(b32)), Clamp(a32 + b32, lo32, hi32));
        ASSERT_EQ(L_sub(Word32(a32), Word32(b32)), Clamp(a32 - b32, lo32, hi32));
        // The product is clamped before the sum, and that shows: with both factors -32768 and a32
        // = -1, the product becomes 2^31 - 1 and the result 2^31 - 2, where a single clamp at the
        // end would give 2^31 - 1.
        ASSERT_EQ(L_mac(Word32(a32), Word16(a16), Word16(b16)),
                  Clamp(a32 + Clamp(2 * a16 * b16, lo32, hi32), lo32, hi32));
        ASSERT_EQ(L_msu(Word32(a32), Word16(a16), Word16(b16)),
                  Clamp(a32 - Clamp(2 * a16 * b16, lo32, hi32), lo32, hi32));
        ASSERT_EQ(L_add_sat(Word32(a32), Word32(b32)), Clamp(a32 + b32, lo32, hi32));
        ASSERT_EQ(L_sub_sat(Word32(a32), Word32(b32)), Clamp(a32 - b32, lo32, hi32));
        ASSERT_EQ(L_abs_sat(Word32(a32)), Clamp(a32 < 0 ? -a32 : a32, lo32, hi32));
        ASSERT_EQ(L_mult_hh(Word32(a32), Word32(b32)), Clamp(2 * (a32 >> 16) * (b32 >> 16), lo32, hi32));
        if (s >= 0) {
            // Counts above 15 are decided by sign alone, with zero staying zero. Multiplying by a
            // power of two stands in for a left shift, which is undefined on negative values
            // before C++20.
            int64_t expected16 = s > 15 ? (a16 == 0 ? 0 : (a16 > 0 ? hi16 : lo16)) : Clamp(a16 * (int64_t(1) << s), lo16, hi16);
            ASSERT_EQ(shl(Word16(a16), Word16(s)), expected16) << a16 << " << " << s;
            int64_t expected32 = s > 31 ? (a32 == 0 ? 0 : (a32 > 0 ? hi32 : lo32)) : Clamp(a32 * (int64_t(1) << s), lo32, hi32);
            ASSERT_EQ(L_shl(Word32(a32), Word16(s)), expected32) << a32 << " << " << s;
            // Capping the count at 31 loses nothing, because any non-zero value times 2^31 already
            // reaches or passes a 32-bit limit.
            ASSERT_EQ(L_shl_sat(Word32(a32), Word16(s)),
                      s > 31 ? Clamp(a32 * (int64_t(1) << 31), lo32, hi32) : Clamp(a32 * (int64_t(1) << s), lo32, hi32));
            // From 15 places on only the sign is left, so the answer is -1 or 0. The same holds
            // below from 31 places for 32 bits.
            ASSERT_EQ(shr(Word16(a16), Word16(s)), s >= 15 ? (a16 < 0 ? -1 : 0) : (a16 >> s));
            ASSERT_EQ(L_shr(Word32(a32), Word16(s)), s >= 31 ? (a32 < 0 ? -1 : 0) : (a32 >> s));
        }
        // The divider against exact division.
        if (b32 != 0) {
            // The scaled numerator needs at most 47 bits, so it is exact and only the division
            // rounds. A zero divisor is left to the table.
            long double exact = static_cast<long double>(a32) * 32768.0L / static_cast<long double>(b32);
            long double clamped = std::max<long double>(lo32, std::min<long double>(hi32, exact));
            long double got = L_div_q15(Word32(a32), Word32(b32));
            // The allowance is two units up to about 20 million and one part in ten million above
            // that, which is some 214 units near the 32-bit limit.
            ASSERT_LE(std::fabs(static_cast<double>(got - clamped)),
                      std::max(2.0, std::fabs(static_cast<double>(clamped)) * 1e-7))
                << a32 << " / " << b32;
        }
    }
}

TEST(BasicOps, InverseSquareRootFollowsItsDefinition)
{
    std::mt19937 rng(55);
    std::uniform_int_distribution<int32_t> d(1, INT32_MAX);
    for (int i = 0; i < 20000; ++i) {
        // The first 62 inputs are 1 to 2^30 in powers of two and then each of these plus one,
        // followed by 3 and 4; they probe the points where the normalising shift changes. Random
        // draws start at 1 because zero and negative inputs have a fixed answer in the table.
        Word32 x = i < 64 ? (Word32(1) << (i % 31)) + i / 31 : d(rng);
        // The result is 2^30 / sqrt(x), from the table and its linear interpolation.
        long double y = Inv_sqrt(x);
        long double expected = static_cast<long double>(1u << 30) / std::sqrt(static_cast<long double>(x));
        // The ratio is tested, not the difference, as results run from about 2^30 at x = 1 down to
        // 23170 at the largest x.
        ASSERT_NEAR(static_cast<double>(y / expected), 1.0, 0.004) << x;
    }
}

TEST(BasicOps, OverflowFlagBelongsToEachThread)
{
    // One thread saturates again and again while the other never does: each sees only its own
    // flag (and ThreadSanitizer sees no shared write).
    std::atomic<bool> go{false};
    std::atomic<int> wrongA{0};
    std::atomic<int> wrongB{0};
    std::thread a([&] {
        // Both threads spin until go is set, so that their loops overlap and neither is done
        // before the other starts.
        while (!go.load()) {
        }
        for (int i = 0; i < 200000; ++i) {
            (void)add(32767, 1);
            if (AudBasicOpOverflow() != 1) {
                ++wrongA;
            }
        }
    });
    std::thread b([&] {
        while (!go.load()) {
        }
        // The flag starts from a known 0 in this thread. Were it shared, the 1 from the other
        // thread's add would show up in the check below.
        AudBasicOpSetOverflow(0);
        for (int i = 0; i < 200000; ++i) {
            (void)L_add(1, 2);
            if (AudBasicOpOverflow() != 0) {
                ++wrongB;
            }
        }
    });
    go = true;
    a.join();
    b.join();
    // Read after both joins, so the counts are final.
    EXPECT_EQ(wrongA.load(), 0);
    EXPECT_EQ(wrongB.load(), 0);
}

}  // namespace
