/*
 * Kit A: the 16/32-bit fixed-point basic operators of the ITU-T G.729/G.191 reference set, with
 * the G.729 double-precision helpers and the inverse square root. Saturating operators raise the
 * overflow flag on saturation; saturate (and so add, sub, mult, mult_r) clears it otherwise.
 * The flag belongs to the calling thread: the decode and input tasks run these operators at once.
 */
#ifndef AUD_BASIC_OP_H
#define AUD_BASIC_OP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t Word16;
typedef int32_t Word32;

#define AUD_MAX_16 ((Word16)0x7FFF)
#define AUD_MIN_16 ((Word16)-32768)
#define AUD_MAX_32 ((Word32)0x7FFFFFFF)
#define AUD_MIN_32 ((Word32)(-2147483647 - 1))

Word16 extract_h(Word32 L_var1);
Word16 extract_l(Word32 L_var1);
Word16 saturate(Word32 L_var1);
Word32 L_deposit_h(Word16 var1);
Word16 add(Word16 var1, Word16 var2);
Word16 sub(Word16 var1, Word16 var2);
Word16 mult(Word16 var1, Word16 var2);
Word16 mult_r(Word16 var1, Word16 var2);
Word32 L_mult(Word16 var1, Word16 var2);
Word32 L_add(Word32 L_var1, Word32 L_var2);
Word32 L_sub(Word32 L_var1, Word32 L_var2);
Word32 L_mac(Word32 L_var3, Word16 var1, Word16 var2);
Word32 L_msu(Word32 L_var3, Word16 var1, Word16 var2);
Word16 shl(Word16 var1, Word16 var2);
Word16 shr(Word16 var1, Word16 var2);
Word32 L_shl(Word32 L_var1, Word16 var2);
Word32 L_shr(Word32 L_var1, Word16 var2);
Word16 norm_l(Word32 L_var1);
void L_Extract(Word32 L_32, Word16 *hi, Word16 *lo);
Word32 Mpy_32(Word16 hi1, Word16 lo1, Word16 hi2, Word16 lo2);
Word32 Inv_sqrt(Word32 L_x);

/* The calling thread's overflow flag. */
int AudBasicOpOverflow(void);
void AudBasicOpSetOverflow(int value);

#ifdef __cplusplus
}
#endif

#endif /* AUD_BASIC_OP_H */
