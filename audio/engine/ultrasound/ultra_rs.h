/*
 * The Reed-Solomon coder of the ultrasonic projection code: GF(2^8) with the primitive polynomial
 * x^8 + x^4 + x^3 + x^2 + 1 (0x11D), alpha = 2, systematic, byte 0 the coefficient of the highest
 * power, generator roots alpha^0 .. alpha^(nsym - 1). The code uses 13 message bytes and 4 check
 * bytes.
 *
 * The coder's state (generator and decoder work arrays) lives in a context the caller owns, so
 * two users never share one; the field tables are constant and shared. Sizes beyond the limits
 * below are programming errors and stop the process; received bytes never do.
 */
#ifndef ULTRA_RS_H
#define ULTRA_RS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CPPECC_GF_NW 256u
#define CPPECC_MAX_ECC_SIZE 52u
#define ULTRA_RS_MSG_LEN 13
#define ULTRA_RS_NSYM 4
#define ULTRA_RS_CODEWORD_LEN (ULTRA_RS_MSG_LEN + ULTRA_RS_NSYM)

typedef struct {
    int32_t nsym;                                 /* check bytes of the generator below */
    uint8_t generator[CPPECC_MAX_ECC_SIZE + 1];   /* g(x), highest power first, g[0] = 1 */
    uint8_t syndromes[CPPECC_MAX_ECC_SIZE];
    uint8_t locator[CPPECC_MAX_ECC_SIZE + 1];     /* Lambda(x), lowest power first */
    uint8_t prevLocator[CPPECC_MAX_ECC_SIZE + 1];
    uint8_t scratch[CPPECC_MAX_ECC_SIZE + 1];
    uint8_t evaluator[CPPECC_MAX_ECC_SIZE];       /* Omega(x), lowest power first */
    int32_t positions[CPPECC_MAX_ECC_SIZE];       /* byte indices of the errors found */
    uint8_t values[CPPECC_MAX_ECC_SIZE];
} RsCoderCtx;

/* Field operations. */
uint8_t RsGfAdd(uint8_t a, uint8_t b);
uint8_t RsGfMul(uint8_t a, uint8_t b);
uint8_t RsGfMulExp(uint8_t a, int32_t e);   /* a * alpha^e */
uint8_t RsGfDiv(uint8_t a, uint8_t b);      /* b != 0 */
uint8_t RsGfDivExp(uint8_t a, int32_t e);   /* a / alpha^e */
uint8_t RsGfPow(uint8_t a, int32_t e);
uint8_t RsGfInv(uint8_t a);                 /* a != 0 */
uint8_t RsGfExp(int32_t e);                 /* alpha^e, any e */

/* Polynomials, highest power first; out holds na + nb - 1 bytes. */
void RsPolyMul(const uint8_t *a, int32_t na, const uint8_t *b, int32_t nb, uint8_t *out);
/* Polynomials lowest power first; the product's terms below x^keep only. */
void RsPolyMulLow(const uint8_t *a, int32_t na, const uint8_t *b, int32_t nb, uint8_t *out, int32_t keep);
/* p(x) at x, highest power first (Horner). */
uint8_t RsPolyEval(const uint8_t *p, int32_t np, uint8_t x);

/* g(x) for nsym check bytes into the context. */
void RsInitGenerator(RsCoderCtx *context, int32_t numSymbols);
/* Codeword = the message bytes and the context's nsym check bytes. Returns 0. */
int32_t RsEncode(const RsCoderCtx *context, const uint8_t *message, int32_t size, uint8_t *codeword);
/* The 13-byte message of the ultrasonic code into its 17-byte codeword. Returns 0. */
int32_t RsEncodeBlock(const RsCoderCtx *context, const uint8_t *message, uint8_t *codeword);
/*
 * Corrects codeword (messageSize + numSymbols bytes) in place. 0: no error, untouched; 1 .. nsym/2:
 * the number of bytes corrected; -1: uncorrectable, codeword unchanged. A locator of degree above
 * nsym/2 is refused: it cannot be told from a wrong codeword and would turn noise into false codes.
 */
int32_t RsDecode(RsCoderCtx *context, int32_t messageSize, uint8_t *codeword, int32_t numSymbols);
/* RsDecode of a 17-byte ultrasonic codeword. */
int32_t RsDecodeBlock(RsCoderCtx *context, uint8_t *codeword);

#ifdef __cplusplus
}
#endif

#endif /* ULTRA_RS_H */
