// Byte arithmetic in GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1, alpha = 2: products, quotients and
// the row operations the sliding-window codec builds parities and eliminates with, and the
// Reed-Solomon encoder divides with.
#ifndef SEC6_CAUCHY_RS_H
#define SEC6_CAUCHY_RS_H

#include <cstddef>
#include <cstdint>

namespace sec6 {

struct GfTables {
    uint8_t gfMul[256][256];
    uint8_t gfDiv[256][256];
    uint32_t gfExp[256];
    uint8_t gfLog[256];
};

// The tables are the same for every codec, so one read-only copy serves the whole process
// (more than a hundred codecs may exist at once). Built on first use.
const GfTables &SharedGfTables();

// The vector instructions the row operations use: the best the processor has, chosen once at
// start-up. Every level gives the same bytes. kAvx512 multiplies through split-nibble lookups;
// kAvx512Gfni through GFNI's affine transform, one instruction a 64-byte product.
enum class GfSimd { kScalar = 0, kAvx2 = 1, kAvx512 = 2, kAvx512Gfni = 3 };
GfSimd GfSimdLevel();
// Lowers (or restores) the level to `wanted`, never above what the processor has; returns the
// level now in use. For tests that run every level on one machine.
GfSimd GfSimdUse(GfSimd wanted);

class CauchyRS {
public:
    // m is the extension degree; above 255 the tables stay unbuilt and every result is 0.
    explicit CauchyRS(uint32_t m);

    bool built() const { return t_ != nullptr; }
    // gfLog[0] is 0, so both test for a zero operand first; a quotient by 0 is 0.
    uint8_t mul(uint8_t a, uint8_t b) const;
    uint8_t div(uint8_t a, uint8_t b) const;
    uint8_t matrix_div(uint8_t a, uint8_t b) const { return t_ ? t_->gfDiv[a][b] : 0; }
    // dst[k] ^= c * src[k] for k < len; nothing for len <= 0.
    void matrix_multiply_add_list(uint8_t *dst, uint8_t c, const uint8_t *src, int32_t len) const;
    // dst[k] ^= src[k] for k < len; nothing for len <= 0.
    void matrix_add_list(uint8_t *dst, const uint8_t *src, int32_t len) const;
    // dst[k] = base[k] ^ c * src[k] for k < len, in one pass (dst may be base).
    void matrix_multiply_xor_list(uint8_t *dst, const uint8_t *base, uint8_t c, const uint8_t *src, int32_t len) const;
    // One step of a shift-register division by a monic polynomial, at every byte position k < len
    // of n rows at once (1 <= n <= 16): with f = rows[0][k] ^ data[k] (data[k] taken as 0 from
    // dataLen on), rows[i][k] = rows[i+1][k] ^ c[i] * f for i < n - 1 and rows[n-1][k] = c[n-1] * f.
    // One pass over the rows: f is split into its nibbles once for all n products.
    void shift_divide_step(uint8_t *const *rows, uint32_t n, const uint8_t *c, const uint8_t *data, size_t dataLen,
                           size_t len) const;
    // dst[o][k] ^= sum over s of coef[o * nSrc + s] * src[s][k], for o < nDst, k < len: many rows
    // into many at once, each source byte read once for all the rows it goes into.
    void matrix_dot_add(uint8_t *const *dst, uint32_t nDst, const uint8_t *coef, const uint8_t *const *src,
                        uint32_t nSrc, size_t len) const;
    // dst[o][k] = sum over s of coef[o * nSrc + s] * src[s][k]: the same sums written over what the
    // rows held (never read), so a destination needs no zeroing first; no sources give zeros.
    void matrix_dot(uint8_t *const *dst, uint32_t nDst, const uint8_t *coef, const uint8_t *const *src, uint32_t nSrc,
                    size_t len) const;
    const GfTables *tables() const { return t_; }

private:
    const GfTables *t_;
};

} // namespace sec6

#endif
