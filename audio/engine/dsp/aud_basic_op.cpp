// Kit A: the basic operators, each exactly as the reference set defines it (saturation points,
// the flag's setting and clearing, shifts by negative counts going the other way).
#include "aud_basic_op.h"

namespace {

// Builds saturating 16- and 32-bit fixed-point arithmetic in layers: widen, clamp, and record a
// clamp in this per-thread flag. The narrow add, subtract and multiply results go through
// saturate, which writes the flag either way, while L_mult, L_add, L_sub and the left shifts only
// ever raise it. To test a run of 32-bit steps, clear the flag first and read it before the next
// 16-bit operator wipes it. The double-precision helpers and Inv_sqrt are composed from these
// operators, so they disturb the flag too.
thread_local int t_overflow = 0;

// 1/sqrt(1 + i/16) in Q15, rounded, the first entry held at 32767.
const Word16 kInvSqrtTable[49] = {
    32767, 31790, 30894, 30070, 29309, 28602, 27945, 27330, 26755, 26214, 25705, 25225, 24770,
    24339, 23930, 23541, 23170, 22817, 22479, 22155, 21845, 21548, 21263, 20988, 20724, 20470,
    20225, 19988, 19760, 19539, 19326, 19119, 18919, 18725, 18536, 18354, 18176, 18004, 17837,
    17674, 17515, 17361, 17211, 17064, 16921, 16782, 16646, 16514, 16384,
};

}  // namespace

extern "C" {

int AudBasicOpOverflow(void)
{
    return t_overflow;
}

void AudBasicOpSetOverflow(int value)
{
    t_overflow = value;
}

Word16 extract_h(Word32 L_var1)
{
    return static_cast<Word16>(L_var1 >> 16);
}

Word16 extract_l(Word32 L_var1)
{
    return static_cast<Word16>(L_var1 & 0xFFFF);
}

// Clears the flag when the value fits, so an earlier overflow is forgotten: 40000 gives 32767 and
// flag 1, then 5 gives 5 and flag 0.
Word16 saturate(Word32 L_var1)
{
    if (L_var1 > AUD_MAX_16) {
        t_overflow = 1;
        return AUD_MAX_16;
    }
    if (L_var1 < AUD_MIN_16) {
        t_overflow = 1;
        return AUD_MIN_16;
    }
    t_overflow = 0;
    return extract_l(L_var1);
}

Word32 L_deposit_h(Word16 var1)
{
    return static_cast<Word32>(static_cast<uint32_t>(static_cast<uint16_t>(var1)) << 16);
}

Word16 add(Word16 var1, Word16 var2)
{
    return saturate(static_cast<Word32>(var1) + var2);
}

Word16 sub(Word16 var1, Word16 var2)
{
    return saturate(static_cast<Word32>(var1) - var2);
}

Word16 mult(Word16 var1, Word16 var2)
{
    Word32 product = static_cast<Word32>(var1) * var2;
    // Only -32768 x -32768 saturates: 2^30 >> 15 is 32768, one above the range.
    return saturate(product >> 15);
}

Word16 mult_r(Word16 var1, Word16 var2)
{
    // Adds half of the last kept bit before the shift: 3 x 16384 = 49152 gives 2 here, where mult
    // gives 1.
    Word32 product = static_cast<Word32>(var1) * var2 + 0x4000;
    return saturate(product >> 15);
}

Word32 L_mult(Word16 var1, Word16 var2)
{
    Word32 product = static_cast<Word32>(var1) * var2;
    // The one product whose doubling leaves 32 bits, from -32768 squared, is caught before the
    // multiplication by 2.
    if (product == 0x40000000) {
        t_overflow = 1;
        return AUD_MAX_32;
    }
    return product * 2;
}

Word32 L_add(Word32 L_var1, Word32 L_var2)
{
    int64_t sum = static_cast<int64_t>(L_var1) + L_var2;
    if (sum > AUD_MAX_32) {
        t_overflow = 1;
        return AUD_MAX_32;
    }
    if (sum < AUD_MIN_32) {
        t_overflow = 1;
        return AUD_MIN_32;
    }
    return static_cast<Word32>(sum);
}

Word32 L_sub(Word32 L_var1, Word32 L_var2)
{
    int64_t diff = static_cast<int64_t>(L_var1) - L_var2;
    if (diff > AUD_MAX_32) {
        t_overflow = 1;
        return AUD_MAX_32;
    }
    if (diff < AUD_MIN_32) {
        t_overflow = 1;
        return AUD_MIN_32;
    }
    return static_cast<Word32>(diff);
}

// Saturates twice, first the doubled product and then the sum, so a clamped product is what gets
// added.
Word32 L_mac(Word32 L_var3, Word16 var1, Word16 var2)
{
    return L_add(L_var3, L_mult(var1, var2));
}

Word32 L_msu(Word32 L_var3, Word16 var1, Word16 var2)
{
    return L_sub(L_var3, L_mult(var1, var2));
}

Word16 shr(Word16 var1, Word16 var2)
{
    if (var2 < 0) {
        // -(-32768) would not fit: a shift that far is a shift past every bit anyway.
        return shl(var1, static_cast<Word16>(var2 < -16 ? 16 : -var2));
    }
    // Past the sign bit only the sign remains, so negative values settle at -1, not 0.
    if (var2 >= 15) {
        return static_cast<Word16>(var1 < 0 ? -1 : 0);
    }
    return static_cast<Word16>(var1 >> var2);
}

Word16 shl(Word16 var1, Word16 var2)
{
    if (var2 < 0) {
        return shr(var1, static_cast<Word16>(var2 < -16 ? 16 : -var2));
    }
    if (var2 > 15) {
        if (var1 != 0) {
            t_overflow = 1;
            return var1 > 0 ? AUD_MAX_16 : AUD_MIN_16;
        }
        return 0;
    }
    // Multiplies because left-shifting a negative value is not portable; at the largest count, 15,
    // the product still fits 32 bits. 16384 by 1 gives 32768, which fails the 16-bit round trip
    // and becomes 32767.
    Word32 result = static_cast<Word32>(var1) * (static_cast<Word32>(1) << var2);
    if (result != static_cast<Word32>(static_cast<Word16>(result))) {
        t_overflow = 1;
        return var1 > 0 ? AUD_MAX_16 : AUD_MIN_16;
    }
    return extract_l(result);
}

Word32 L_shr(Word32 L_var1, Word16 var2)
{
    if (var2 < 0) {
        return L_shl(L_var1, static_cast<Word16>(var2 < -32 ? 32 : -var2));
    }
    if (var2 >= 31) {
        return L_var1 < 0 ? -1 : 0;
    }
    return L_var1 >> var2;
}

Word32 L_shl(Word32 L_var1, Word16 var2)
{
    if (var2 <= 0) {
        return L_shr(L_var1, static_cast<Word16>(var2 < -32 ? 32 : -var2));
    }
    // Tests before each doubling, so the multiplication cannot overflow; the loop ends at the
    // first saturation.
    for (; var2 > 0; --var2) {
        if (L_var1 > 0x3FFFFFFF) {
            t_overflow = 1;
            return AUD_MAX_32;
        }
        if (L_var1 < static_cast<Word32>(0xC0000000u)) {
            t_overflow = 1;
            return AUD_MIN_32;
        }
        L_var1 *= 2;
    }
    return L_var1;
}

Word16 norm_l(Word32 L_var1)
{
    if (L_var1 == 0) {
        return 0;
    }
    // The complement of -1 is 0, which the loop below would shift for ever.
    if (L_var1 == -1) {
        return 31;
    }
    if (L_var1 < 0) {
        L_var1 = ~L_var1;
    }
    Word16 n = 0;
    for (; L_var1 < 0x40000000; ++n) {
        L_var1 <<= 1;
    }
    return n;
}

// Splits into a high word and a 15-bit low part, so that L_32 is hi x 65536 + lo x 2 with the
// lowest bit dropped: 0x12345679 gives 0x1234 and 0x2B3C.
void L_Extract(Word32 L_32, Word16 *hi, Word16 *lo)
{
    *hi = extract_h(L_32);
    *lo = extract_l(L_msu(L_shr(L_32, 1), *hi, 16384));
}

// Multiplies two L_Extract pairs as fractions; the lo1 x lo2 term is too small to matter and is
// left out.
Word32 Mpy_32(Word16 hi1, Word16 lo1, Word16 hi2, Word16 lo2)
{
    Word32 L_32 = L_mult(hi1, hi2);
    L_32 = L_mac(L_32, mult(hi1, lo2), 1);
    L_32 = L_mac(L_32, mult(lo1, hi2), 1);
    return L_32;
}

// Returns 1/sqrt(L_x) in Q30 by table lookup and linear interpolation. For 4, the shift is 28 and
// exp 2, the mantissa halves, the index is 0, and 32767 << 16 shifted right by 2 gives 0x1FFFC000,
// about 0.5.
Word32 Inv_sqrt(Word32 L_x)
{
    if (L_x <= 0) {
        return 0x3FFFFFFF;
    }
    Word16 exp = norm_l(L_x);
    L_x = L_shl(L_x, exp);          // L_x normalised into 0x40000000..0x7FFFFFFF
    exp = sub(30, exp);
    if ((exp & 1) == 0) {
        L_x = L_shr(L_x, 1);        // an even exponent: the mantissa halves
    }
    exp = shr(exp, 1);
    exp = add(exp, 1);
    L_x = L_shr(L_x, 9);
    Word16 i = extract_h(L_x);      // bits 25..31: the table index, 16..63
    L_x = L_shr(L_x, 1);
    Word16 a = static_cast<Word16>(extract_l(L_x) & 0x7FFF);  // bits 10..24: the interpolation
    // Leaves 0..47, so the read of entry i + 1 stays inside the 49 entries.
    i = sub(i, 16);
    Word32 L_y = L_deposit_h(kInvSqrtTable[i]);
    Word16 tmp = sub(kInvSqrtTable[i], kInvSqrtTable[i + 1]);
    L_y = L_msu(L_y, tmp, a);
    return L_shr(L_y, exp);
}

}  // extern "C"
