// Reed-Solomon coder of the ultrasonic projection code (errors only, no erasures).
#include "ultra_rs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Does arithmetic in GF(2^8) through logarithm and power tables, and builds a Reed-Solomon encoder
// and decoder on it. RsInitGenerator must fill a context before RsEncode, which reads the
// generator and its length from there. RsDecode takes the check-byte count as an argument and uses
// the context only as work space, so one context must not serve two decodes at once. Decoding runs
// from syndromes to error locator, positions and values, and writes to the codeword only once all
// the values are known.
struct GfTables {
    uint8_t exp[512];
    uint8_t log[256];
    GfTables()
    {
        uint32_t x = 1;
        // Powers of alpha repeat after 255 steps, so this visits each nonzero byte once. At i = 7,
        // x is 0x80; doubling gives 0x100, which reduces to 0x1D, the value of exp[8].
        for (int i = 0; i < 255; ++i) {
            exp[i] = static_cast<uint8_t>(x);
            log[x] = static_cast<uint8_t>(i);
            x <<= 1;
            if (x & 0x100u) {
                x ^= 0x11Du;
            }
        }
        // The repeated cycle lets products and quotients skip the modulo: two logarithms add up to
        // at most 508, and a quotient's index is at most 509.
        for (int i = 255; i < 512; ++i) {
            exp[i] = exp[i - 255];
        }
        log[0] = 0; // never used
    }
};

// Built on first use; C++ makes concurrent first callers wait until the tables are complete.
const GfTables &Gf()
{
    static const GfTables tables;
    return tables;
}

// Programming errors only (sizes): the engine's sizes are fixed, received bytes never get here.
void RsCheck(bool ok, const char *text)
{
    // Unlike assert(), this test stays active when NDEBUG is defined.
    if (!ok) {
        std::fprintf(stderr, "Reed-Solomon coder: assertion failed: %s\n", text);
        std::abort();
    }
}

int32_t Mod255(int32_t e)
{
    e %= 255;
    // The C++ remainder keeps the dividend's sign, so -1 would index before the table; it becomes
    // 254 here.
    return e < 0 ? e + 255 : e;
}

} // namespace

extern "C" {

uint8_t RsGfAdd(uint8_t a, uint8_t b)
{
    return static_cast<uint8_t>(a ^ b);
}

uint8_t RsGfMul(uint8_t a, uint8_t b)
{
    if (a == 0 || b == 0) {
        return 0;
    }
    const GfTables &t = Gf();
    return t.exp[t.log[a] + t.log[b]];
}

uint8_t RsGfMulExp(uint8_t a, int32_t e)
{
    if (a == 0) {
        return 0;
    }
    const GfTables &t = Gf();
    return t.exp[Mod255(t.log[a] + e)];
}

uint8_t RsGfDiv(uint8_t a, uint8_t b)
{
    // A zero divisor also yields 0, since zero has no logarithm; RsGfInv(0) is therefore 0.
    if (a == 0 || b == 0) {
        return 0;
    }
    const GfTables &t = Gf();
    return t.exp[t.log[a] + 255 - t.log[b]];
}

uint8_t RsGfDivExp(uint8_t a, int32_t e)
{
    return RsGfMulExp(a, -e);
}

uint8_t RsGfPow(uint8_t a, int32_t e)
{
    // Tested before the zero base, so 0 to the power 0 is 1.
    if (e == 0) {
        return 1;
    }
    if (a == 0) {
        return 0;
    }
    const GfTables &t = Gf();
    // The product is formed in 64 bits and reduced before narrowing, so a large exponent cannot
    // overflow it.
    return t.exp[Mod255(static_cast<int32_t>((static_cast<int64_t>(t.log[a]) * e) % 255))];
}

uint8_t RsGfInv(uint8_t a)
{
    return RsGfDiv(1, a);
}

uint8_t RsGfExp(int32_t e)
{
    return Gf().exp[Mod255(e)];
}

void RsPolyMul(const uint8_t *a, int32_t na, const uint8_t *b, int32_t nb, uint8_t *out)
{
    // The output is cleared first and then accumulated, so it must not overlap either input.
    std::memset(out, 0, static_cast<size_t>(na + nb - 1));
    for (int32_t i = 0; i < na; ++i) {
        for (int32_t j = 0; j < nb; ++j) {
            out[i + j] ^= RsGfMul(a[i], b[j]);
        }
    }
}

void RsPolyMulLow(const uint8_t *a, int32_t na, const uint8_t *b, int32_t nb, uint8_t *out, int32_t keep)
{
    std::memset(out, 0, static_cast<size_t>(keep));
    for (int32_t i = 0; i < na && i < keep; ++i) {
        for (int32_t j = 0; j < nb && i + j < keep; ++j) {
            out[i + j] ^= RsGfMul(a[i], b[j]);
        }
    }
}

uint8_t RsPolyEval(const uint8_t *p, int32_t np, uint8_t x)
{
    uint8_t y = 0;
    for (int32_t i = 0; i < np; ++i) {
        y = static_cast<uint8_t>(RsGfMul(y, x) ^ p[i]);
    }
    return y;
}

void RsInitGenerator(RsCoderCtx *context, int32_t numSymbols)
{
    RsCheck(context != nullptr, "context != nullptr");
    RsCheck(numSymbols >= 0 && static_cast<uint32_t>(numSymbols) <= CPPECC_MAX_ECC_SIZE,
            "numSymbols <= CPPECC_MAX_ECC_SIZE");
    std::memset(context, 0, sizeof(*context));
    context->nsym = numSymbols;
    uint8_t *g = context->generator;
    g[0] = 1;
    int32_t len = 1;
    for (int32_t i = 0; i < numSymbols; ++i) {
        // g(x) *= (x + alpha^i), highest power first.
        const uint8_t root = RsGfExp(i);
        g[len] = 0;
        // Runs downwards so that g[k - 1] still holds its old value. With two symbols, {1} becomes
        // {1, 1} and then, with root 2, {1, 3, 2}.
        for (int32_t k = len; k > 0; --k) {
            g[k] = static_cast<uint8_t>(g[k] ^ RsGfMul(g[k - 1], root));
        }
        ++len;
    }
}

int32_t RsEncode(const RsCoderCtx *context, const uint8_t *message, int32_t size, uint8_t *codeword)
{
    RsCheck(context != nullptr, "context != nullptr");
    RsCheck(size >= 0 && static_cast<uint32_t>(size + context->nsym) < CPPECC_GF_NW,
            "static_cast<cppecc_u32>(size + numSymbols) < CPPECC_GF_NW");
    const int32_t nsym = context->nsym;
    std::memmove(codeword, message, static_cast<size_t>(size));
    std::memset(codeword + size, 0, static_cast<size_t>(nsym));
    // Synthetic division by the monic generator: the remainder lands in the check bytes.
    for (int32_t i = 0; i < size; ++i) {
        const uint8_t coef = codeword[i];
        if (coef != 0) {
            // Starts at 1 because the leading generator term would only clear codeword[i], which
            // is not read again.
            for (int32_t j = 1; j <= nsym; ++j) {
                codeword[i + j] ^= RsGfMul(context->generator[j], coef);
            }
        }
    }
    // The division left quotient terms over the message part. This second copy relies on message
    // still holding the original bytes.
    std::memmove(codeword, message, static_cast<size_t>(size));
    return 0;
}

int32_t RsEncodeBlock(const RsCoderCtx *context, const uint8_t *message, uint8_t *codeword)
{
    return RsEncode(context, message, ULTRA_RS_MSG_LEN, codeword);
}

int32_t RsDecode(RsCoderCtx *context, int32_t messageSize, uint8_t *codeword, int32_t numSymbols)
{
    RsCheck(context != nullptr, "context != nullptr");
    RsCheck(messageSize >= 0 && static_cast<uint32_t>(messageSize) < CPPECC_GF_NW,
            "static_cast<cppecc_u32>(messageSize) < CPPECC_GF_NW");
    RsCheck(numSymbols >= 0 && static_cast<uint32_t>(numSymbols) <= CPPECC_MAX_ECC_SIZE,
            "numSymbols <= CPPECC_MAX_ECC_SIZE");
    // At most 255 bytes: beyond that, two positions would share the same power of alpha and could
    // not be told apart.
    RsCheck(static_cast<uint32_t>(messageSize + numSymbols) < CPPECC_GF_NW,
            "static_cast<cppecc_u32>(size + numSymbols) < CPPECC_GF_NW");
    const int32_t n = messageSize + numSymbols;
    RsCoderCtx &c = *context;

    // 1. Syndromes S_i = r(alpha^i).
    bool clean = true;
    for (int32_t i = 0; i < numSymbols; ++i) {
        c.syndromes[i] = RsPolyEval(codeword, n, RsGfExp(i));
        clean = clean && c.syndromes[i] == 0;
    }
    if (clean) {
        return 0;
    }

    // 2. Berlekamp-Massey: Lambda(x), lowest power first.
    uint8_t *lambda = c.locator;
    uint8_t *prev = c.prevLocator;
    std::memset(lambda, 0, CPPECC_MAX_ECC_SIZE + 1);
    std::memset(prev, 0, CPPECC_MAX_ECC_SIZE + 1);
    lambda[0] = 1;
    prev[0] = 1;
    int32_t L = 0;
    int32_t shift = 1;
    uint8_t lastDelta = 1;
    for (int32_t k = 0; k < numSymbols; ++k) {
        // The discrepancy: how far the present locator fails to predict syndrome k. L never
        // exceeds k here, so k - i stays in range.
        uint8_t delta = c.syndromes[k];
        for (int32_t i = 1; i <= L; ++i) {
            delta ^= RsGfMul(lambda[i], c.syndromes[k - i]);
        }
        if (delta == 0) {
            ++shift;
            continue;
        }
        // Scales the saved locator, moved up by shift, to cancel the discrepancy. For one error of
        // value 3 at power 1, the syndromes are 3, 6, 12, 24: step 0 gives 1 + 3x, step 1 has
        // delta 3 and scale 1, giving 1 + 2x, and later deltas are 0.
        const uint8_t scale = RsGfDiv(delta, lastDelta);
        if (2 * L <= k) {
            // The locator from before this update becomes the new prev, so it is saved before the
            // loop changes it.
            std::memcpy(c.scratch, lambda, CPPECC_MAX_ECC_SIZE + 1);
            for (int32_t i = 0; i + shift <= numSymbols; ++i) {
                lambda[i + shift] ^= RsGfMul(scale, prev[i]);
            }
            L = k + 1 - L;
            std::memcpy(prev, c.scratch, CPPECC_MAX_ECC_SIZE + 1);
            lastDelta = delta;
            shift = 1;
        } else {
            for (int32_t i = 0; i + shift <= numSymbols; ++i) {
                lambda[i + shift] ^= RsGfMul(scale, prev[i]);
            }
            ++shift;
        }
    }
    // A zero top coefficient means a degree below L, so L roots cannot exist.
    if (L == 0 || lambda[L] == 0) {
        return -1;
    }
    // More errors than the check bytes can locate uniquely: refuse rather than miscorrect.
    if (2 * L > numSymbols) {
        return -1;
    }

    // 3. Roots: position p has power e = n - 1 - p; Lambda(alpha^-e) = 0 marks it.
    int32_t found = 0;
    // Only powers inside the word are tried. A root belonging to a power of n or more leaves found
    // short of L, and the word is refused. In a 17-byte word, e = 0 is byte 16 and e = 16 is byte
    // 0.
    for (int32_t e = 0; e < n && found <= L; ++e) {
        uint8_t v = 0;
        for (int32_t i = L; i >= 0; --i) {
            v = static_cast<uint8_t>(RsGfMul(v, RsGfExp(-e)) ^ lambda[i]);
        }
        if (v == 0) {
            if (found == L) {
                return -1;
            }
            c.positions[found++] = n - 1 - e;
        }
    }
    if (found != L) {
        return -1;
    }

    // 4. Forney, first root alpha^0: Y = X * Omega(X^-1) / Lambda'(X^-1).
    RsPolyMulLow(c.syndromes, numSymbols, lambda, L + 1, c.evaluator, numSymbols);
    for (int32_t j = 0; j < L; ++j) {
        const int32_t e = n - 1 - c.positions[j];
        const uint8_t xinv = RsGfExp(-e);
        uint8_t omega = 0;
        for (int32_t i = numSymbols - 1; i >= 0; --i) {
            omega = static_cast<uint8_t>(RsGfMul(omega, xinv) ^ c.evaluator[i]);
        }
        // The formal derivative keeps the odd powers: Lambda'(x) = sum over odd i of lambda_i x^(i-1).
        uint8_t deriv = 0;
        for (int32_t i = 1; i <= L; i += 2) {
            deriv ^= RsGfMul(lambda[i], RsGfPow(xinv, i - 1));
        }
        if (deriv == 0) {
            return -1;
        }
        // Kept aside, not applied yet, so that a zero derivative at a later position can still
        // return with the codeword untouched. In the example above, omega is 3 and the derivative
        // 2, so the value is 2 * 3 / 2 = 3.
        c.values[j] = RsGfMul(RsGfExp(e), RsGfDiv(omega, deriv));
    }
    for (int32_t j = 0; j < L; ++j) {
        codeword[c.positions[j]] ^= c.values[j];
    }
    // The corrected word must be a codeword; otherwise put the received bytes back.
    for (int32_t i = 0; i < numSymbols; ++i) {
        if (RsPolyEval(codeword, n, RsGfExp(i)) != 0) {
            // XOR with the same values a second time undoes the correction exactly.
            for (int32_t j = 0; j < L; ++j) {
                codeword[c.positions[j]] ^= c.values[j];
            }
            return -1;
        }
    }
    return L;
}

int32_t RsDecodeBlock(RsCoderCtx *context, uint8_t *codeword)
{
    // With four check bytes, at most two wrong bytes are corrected.
    return RsDecode(context, ULTRA_RS_MSG_LEN, codeword, ULTRA_RS_NSYM);
}

} // extern "C"
