// Kit B: saturating 32-bit operators and the Q15 divider.
#include "aud_basic_op_b.h"

namespace {

Word32 Clamp32(int64_t v)
{
    if (v > AUD_MAX_32) {
        return AUD_MAX_32;
    }
    if (v < AUD_MIN_32) {
        return AUD_MIN_32;
    }
    return static_cast<Word32>(v);
}

}  // namespace

extern "C" {

Word32 L_sub_sat(Word32 a, Word32 b)
{
    return Clamp32(static_cast<int64_t>(a) - b);
}

Word32 L_add_sat(Word32 a, Word32 b)
{
    return Clamp32(static_cast<int64_t>(a) + b);
}

Word32 L_mult_hi_u16(Word32 a, uint16_t b)
{
    return (a >> 16) * static_cast<Word32>(b);
}

Word32 L_mult_hh(Word32 a, Word32 b)
{
    return Clamp32(2 * static_cast<int64_t>(a >> 16) * (b >> 16));
}

Word32 L_abs_sat(Word32 a)
{
    return a == AUD_MIN_32 ? AUD_MAX_32 : (a < 0 ? -a : a);
}

Word32 L_mpy_32_16_r(Word16 a, Word32 b)
{
    return static_cast<Word32>((static_cast<int64_t>(a) * b + 16384) >> 15);
}

Word16 L_norm(Word32 a)
{
    if (a == 0 || a == -1) {
        return 31;
    }
    if (a < 0) {
        a = ~a;
    }
    Word16 n = 0;
    while (a < 0x40000000) {
        a <<= 1;
        ++n;
    }
    return n;
}

Word32 L_shl_sat(Word32 a, Word16 shift)
{
    if (shift > 31) {
        shift = 31;
    } else if (shift < -31) {
        shift = -31;
    }
    if (shift < 0) {
        return a >> -shift;
    }
    return Clamp32(static_cast<int64_t>(a) * (static_cast<int64_t>(1) << shift));
}

Word32 div_step(Word32 a, Word32 b)
{
    return a < b ? 2 * a : 2 * a - 2 * b + 1;
}

// a / b in Q15: b is normalised into [2^30, 2^31), its reciprocal formed in Q30 by four
// Newton-Raphson steps from the linear first guess 48/17 - 32/17 d (d = b / 2^31 in [0.5, 1)),
// multiplied by |a| and shifted back, with the sign restored and the result saturated.
Word32 L_div_q15(Word32 a, Word32 b)
{
    if (b == 0) {
        return a < 0 ? AUD_MIN_32 : AUD_MAX_32;
    }
    if (a == 0) {
        return 0;
    }
    const bool negative = (a < 0) != (b < 0);
    const uint64_t ua = a < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(a)) : static_cast<uint64_t>(a);
    uint64_t ub = b < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(b)) : static_cast<uint64_t>(b);
    int s = 0;
    while (ub < (static_cast<uint64_t>(1) << 30)) {
        ub <<= 1;
        ++s;
    }
    // ub may be 2^31 (b = INT32_MIN): d = 1 exactly.
    const int64_t d = static_cast<int64_t>(ub);          // Q31
    const int64_t one = static_cast<int64_t>(1) << 30;   // 1.0 in Q30
    // x0 = 48/17 - 32/17 d, in Q30.
    int64_t x = (48 * one) / 17 - ((32 * d) / 17 >> 1);
    for (int i = 0; i < 4; ++i) {
        // x = x (2 - d x): d x in Q30 is d (Q31) x (Q30) >> 31.
        const int64_t dx = (d * x) >> 31;
        x = (x * (2 * one - dx)) >> 30;
    }
    // |a| / b = |a| x (1/d) x 2^(s - 31); in Q15 that is |a| x x >> (46 - s).
    const unsigned __int128 q = (static_cast<unsigned __int128>(ua) * static_cast<uint64_t>(x)) >> (46 - s);
    const int64_t limit = negative ? static_cast<int64_t>(1) << 31 : AUD_MAX_32;
    int64_t v = q > static_cast<unsigned __int128>(limit) ? limit : static_cast<int64_t>(q);
    return Clamp32(negative ? -v : v);
}

}  // extern "C"
