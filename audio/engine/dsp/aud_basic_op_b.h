/*
 * Kit B: 32-bit saturating operators without an overflow flag, and a Q15 divider built from a
 * Newton-Raphson reciprocal. Plain functions on values; no state.
 */
#ifndef AUD_BASIC_OP_B_H
#define AUD_BASIC_OP_B_H

#include "aud_basic_op.h"

#ifdef __cplusplus
extern "C" {
#endif

Word32 L_sub_sat(Word32 a, Word32 b);
Word32 L_add_sat(Word32 a, Word32 b);
Word32 L_mult_hi_u16(Word32 a, uint16_t b);   /* (a >> 16) x b */
Word32 L_mult_hh(Word32 a, Word32 b);         /* 2 x (a >> 16) x (b >> 16) */
Word32 L_abs_sat(Word32 a);
Word32 L_mpy_32_16_r(Word16 a, Word32 b);     /* (a x b + 16384) >> 15 */
Word16 L_norm(Word32 a);                      /* 0 gives 31 */
Word32 L_shl_sat(Word32 a, Word16 shift);     /* count clamped to -31..31 */
Word32 div_step(Word32 a, Word32 b);
Word32 L_div_q15(Word32 a, Word32 b);         /* a / b in Q15, saturated */

#ifdef __cplusplus
}
#endif

#endif /* AUD_BASIC_OP_B_H */
