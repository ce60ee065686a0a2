// The SEC6 field arithmetic, coefficient matrix, Gauss-Jordan inversion and column ring against
// ISA-L's GF(256) routines (the same polynomial 0x11D) and plain loops.
#include <gtest/gtest.h>

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "sec6/cauchy_rs.h"
#include "sec6/circle_buffer.h"
#include "sec6/matrix_codec.h"
#include "sec6_every_level.h"

namespace sec6 {

// Reaches the equation matrix of a codec: rows 1..n, columns 1..2n.
struct MatrixFRCodecProbe {
    static void Load(MatrixFRCodec &c, const std::vector<uint8_t> &a, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                c.matr[i + 1][j + 1] = a[i * n + j];
            }
        }
    }
    static bool Invert(MatrixFRCodec &c, uint32_t n) { return c.invMatr(n); }
    static uint8_t At(MatrixFRCodec &c, uint32_t i, uint32_t j) { return c.matr[i + 1][j + 1]; }
};

namespace {

TEST(Sec6Field, EveryLevelThisProcessorHasIsReachable)
{
    EveryLevel every;
    __builtin_cpu_init();
    size_t want = 1;
    want += __builtin_cpu_supports("avx2") != 0 ? 1 : 0;
    const bool avx512 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    want += avx512 ? 1 : 0;
    want += avx512 && __builtin_cpu_supports("gfni") != 0 ? 1 : 0;
    EXPECT_EQ(every.levels().size(), want);
    // The best level is the one in use unless a test lowers it.
    EXPECT_EQ(GfSimdLevel(), every.levels().back());
}

// A processor with AVX-512 and GFNI multiplies by affine transforms from start-up on; one
// without them is never raised to that level.
TEST(Sec6Field, TheGfniLevelIsChosenWhereTheProcessorHasIt)
{
    __builtin_cpu_init();
    const bool has = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                     __builtin_cpu_supports("gfni") != 0;
    const GfSimd before = GfSimdLevel();
    EXPECT_EQ(before == GfSimd::kAvx512Gfni, has);
    EXPECT_EQ(GfSimdUse(GfSimd::kAvx512Gfni) == GfSimd::kAvx512Gfni, has);
    GfSimdUse(before);
}

TEST(Sec6Field, EveryProductAndQuotientEqualsIsal)
{
    const CauchyRS rs(8);
    ASSERT_TRUE(rs.built());
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            const auto ua = static_cast<unsigned char>(a);
            const auto ub = static_cast<unsigned char>(b);
            const uint8_t quotient = b == 0 ? 0 : gf_mul(ua, gf_inv(ub));
            ASSERT_EQ(rs.mul(ua, ub), gf_mul(ua, ub)) << a << "*" << b;
            ASSERT_EQ(rs.div(ua, ub), quotient) << a << "/" << b;
            ASSERT_EQ(rs.matrix_div(ua, ub), quotient) << a << "/" << b;
            ASSERT_EQ(rs.tables()->gfMul[a][b], gf_mul(ua, ub));
        }
    }
    EXPECT_EQ(rs.mul(2, 0x80), 0x1D);
    EXPECT_EQ(rs.tables()->gfLog[0], 0);
    EXPECT_EQ(rs.tables()->gfExp[255], 1u);
    EXPECT_EQ(rs.tables()->gfExp[8], 0x1Du);
    // Every codec shares one copy of the tables.
    EXPECT_EQ(CauchyRS(8).tables(), rs.tables());
    const CauchyRS unbuilt(256);
    EXPECT_FALSE(unbuilt.built());
    EXPECT_EQ(unbuilt.mul(3, 7), 0);
}

// -1 to 67 bytes, then lengths around the 64-byte columns of the widest vectors and whole rows.
std::vector<int32_t> RowLengths()
{
    std::vector<int32_t> lens;
    for (int32_t len = -1; len <= 67; ++len) {
        lens.push_back(len);
    }
    for (int32_t len : {127, 128, 129, 191, 1199, 1200, 1500}) {
        lens.push_back(len);
    }
    return lens;
}

TEST(Sec6Field, RowOperationsEqualAScalarLoopAtEveryLengthAndAlignment)
{
    const CauchyRS rs(8);
    std::mt19937_64 rng(0x5ec6);
    const uint8_t constants[] = {0, 1, 2, 0x1D, 0x80, 0xFF, 0x53};
    constexpr size_t kGuard = 16;
    EveryLevel every;
    for (GfSimd level : every.levels()) {
        GfSimdUse(level);
        SCOPED_TRACE(static_cast<int>(level));
        for (int32_t len : RowLengths()) {
            for (size_t off = 0; off < 16; ++off) {
                for (uint8_t c : constants) {
                    std::vector<uint8_t> src(off + static_cast<size_t>(len < 0 ? 0 : len) + kGuard);
                    std::vector<uint8_t> dst(src.size());
                    for (auto &b : src) {
                        b = static_cast<uint8_t>(rng());
                    }
                    for (auto &b : dst) {
                        b = static_cast<uint8_t>(rng());
                    }
                    std::vector<uint8_t> want = dst;
                    for (int32_t k = 0; k < len; ++k) {
                        want[off + k] ^= gf_mul(c, src[off + k]);
                    }
                    std::vector<uint8_t> got = dst;
                    rs.matrix_multiply_add_list(got.data() + off, c, src.data() + off, len);
                    ASSERT_EQ(got, want) << "len " << len << " offset " << off << " c " << unsigned(c);
                    if (c == 1) {
                        std::vector<uint8_t> plain = dst;
                        rs.matrix_add_list(plain.data() + off, src.data() + off, len);
                        ASSERT_EQ(plain, want) << "len " << len << " offset " << off;
                    }
                    std::vector<uint8_t> fused(dst.size(), 0xA5);
                    rs.matrix_multiply_xor_list(fused.data() + off, dst.data() + off, c, src.data() + off, len);
                    for (size_t k = 0; k < fused.size(); ++k) {
                        const bool inRow = k >= off && static_cast<int32_t>(k - off) < len;
                        ASSERT_EQ(fused[k], inRow ? want[k] : 0xA5)
                            << "len " << len << " offset " << off << " at " << k;
                    }
                }
            }
        }
    }
}

// The one-pass division step over n rows against the byte-wise step: every row count, lengths
// around whole and half columns, data shorter than the rows (its bytes past the end count as 0),
// unaligned rows, and nothing written outside the rows.
TEST(Sec6Field, ShiftDivideStepEqualsTheByteWiseStep)
{
    const CauchyRS rs(8);
    std::mt19937_64 rng(0xd1f);
    constexpr size_t kGuard = 40;
    std::vector<size_t> lens;
    for (size_t len = 0; len <= 70; ++len) {
        lens.push_back(len);
    }
    for (size_t len : {95, 96, 97, 111, 112, 113, 127, 128, 129, 191, 192, 1199, 1200, 1201, 1456}) {
        lens.push_back(len);
    }
    EveryLevel every;
    for (GfSimd level : every.levels()) {
        GfSimdUse(level);
        SCOPED_TRACE(static_cast<int>(level));
        for (uint32_t n = 1; n <= 16; ++n) {
            for (size_t len : lens) {
                const size_t off = (n + len) % 7;
                for (size_t dataLen : {size_t{0}, len / 3, len > 17 ? len - 17 : 0, len, len + 9}) {
                    std::vector<uint8_t> c(n);
                    for (auto &x : c) {
                        x = static_cast<uint8_t>(rng());
                    }
                    c[0] = n % 3 == 0 ? 0 : c[0];
                    std::vector<std::vector<uint8_t>> rows(n, std::vector<uint8_t>(off + len + kGuard));
                    for (auto &r : rows) {
                        for (auto &b : r) {
                            b = static_cast<uint8_t>(rng());
                        }
                    }
                    std::vector<uint8_t> data(off + dataLen + kGuard);
                    for (auto &b : data) {
                        b = static_cast<uint8_t>(rng());
                    }
                    std::vector<std::vector<uint8_t>> want = rows;
                    for (size_t k = 0; k < len; ++k) {
                        const uint8_t f =
                            static_cast<uint8_t>(want[0][off + k] ^ (k < dataLen ? data[off + k] : uint8_t{0}));
                        for (uint32_t i = 0; i + 1 < n; ++i) {
                            want[i][off + k] = static_cast<uint8_t>(want[i + 1][off + k] ^ gf_mul(c[i], f));
                        }
                        want[n - 1][off + k] = gf_mul(c[n - 1], f);
                    }
                    std::vector<uint8_t *> rp;
                    for (auto &r : rows) {
                        rp.push_back(r.data() + off);
                    }
                    rs.shift_divide_step(rp.data(), n, c.data(), data.data() + off, dataLen, len);
                    ASSERT_EQ(rows, want) << "n " << n << " len " << len << " data " << dataLen;
                }
            }
        }
    }
}

// Many rows into many against ISA-L's dot products of the same coefficients: destination counts
// on both sides of the block of rows kept in registers, lengths around whole and part columns,
// unaligned rows, every level; the bytes around each destination row stay as they were.
TEST(Sec6Field, DotProductsEqualIsal)
{
    const CauchyRS rs(8);
    std::mt19937_64 rng(0xd07);
    constexpr size_t kGuard = 64;
    EveryLevel every;
    struct Shape {
        uint32_t nDst, nSrc;
        size_t len;
    };
    std::vector<Shape> shapes;
    for (uint32_t nDst : {1u, 2u, 7u, 8u, 9u, 12u, 17u}) {
        for (uint32_t nSrc : {1u, 3u, 24u, 72u}) {
            for (size_t len : {size_t{1}, size_t{15}, size_t{63}, size_t{64}, size_t{65}, size_t{130}, size_t{1200},
                               size_t{1500}}) {
                shapes.push_back({nDst, nSrc, len});
            }
        }
    }
    for (GfSimd level : every.levels()) {
        GfSimdUse(level);
        for (const Shape &sh : shapes) {
            const size_t off = (sh.nDst * 5 + sh.nSrc + sh.len) % 13;
            std::vector<uint8_t> coef(static_cast<size_t>(sh.nDst) * sh.nSrc);
            for (auto &x : coef) {
                // Zero and one coefficients among the others.
                const uint64_t r = rng();
                x = r % 11 == 0 ? 0 : r % 11 == 1 ? 1 : static_cast<uint8_t>(r >> 8);
            }
            std::vector<std::vector<uint8_t>> src(sh.nSrc, std::vector<uint8_t>(off + sh.len));
            std::vector<const uint8_t *> sp;
            std::vector<unsigned char *> isalSrc;
            for (auto &v : src) {
                for (auto &b : v) {
                    b = static_cast<uint8_t>(rng());
                }
                sp.push_back(v.data() + off);
                isalSrc.push_back(v.data() + off);
            }
            std::vector<std::vector<uint8_t>> dst(sh.nDst, std::vector<uint8_t>(off + sh.len + kGuard));
            for (auto &v : dst) {
                for (auto &b : v) {
                    b = static_cast<uint8_t>(rng());
                }
            }
            // ISA-L writes the products alone: the destination's own bytes are added after.
            std::vector<std::vector<uint8_t>> products(sh.nDst, std::vector<uint8_t>(sh.len));
            std::vector<unsigned char *> isalDst;
            for (auto &v : products) {
                isalDst.push_back(v.data());
            }
            std::vector<unsigned char> tables(32 * coef.size());
            ec_init_tables(static_cast<int>(sh.nSrc), static_cast<int>(sh.nDst), coef.data(), tables.data());
            ec_encode_data(static_cast<int>(sh.len), static_cast<int>(sh.nSrc), static_cast<int>(sh.nDst),
                           tables.data(), isalSrc.data(), isalDst.data());
            std::vector<std::vector<uint8_t>> want = dst;
            for (uint32_t o = 0; o < sh.nDst; ++o) {
                for (size_t k = 0; k < sh.len; ++k) {
                    want[o][off + k] ^= products[o][k];
                }
            }
            std::vector<uint8_t *> dp;
            for (auto &v : dst) {
                dp.push_back(v.data() + off);
            }
            rs.matrix_dot_add(dp.data(), sh.nDst, coef.data(), sp.data(), sh.nSrc, sh.len);
            ASSERT_EQ(dst, want) << "level " << static_cast<int>(level) << " rows " << sh.nDst << " <- " << sh.nSrc
                                 << " len " << sh.len;
            // Written over instead of added to: the products alone, whatever the rows held, and
            // the bytes around each row as they were.
            std::vector<std::vector<uint8_t>> set = dst;
            std::vector<std::vector<uint8_t>> setWant = dst;
            std::vector<uint8_t *> setp;
            for (uint32_t o = 0; o < sh.nDst; ++o) {
                std::copy(products[o].begin(), products[o].end(), setWant[o].begin() + static_cast<long>(off));
                setp.push_back(set[o].data() + off);
            }
            rs.matrix_dot(setp.data(), sh.nDst, coef.data(), sp.data(), sh.nSrc, sh.len);
            ASSERT_EQ(set, setWant) << "written over: level " << static_cast<int>(level) << " rows " << sh.nDst
                                    << " <- " << sh.nSrc << " len " << sh.len;
        }
    }
}

// All 256 constants through every row operation at every level, against the plain loops'
// bytes: the vector levels derive each constant's product (nibble tables, affine matrices) from
// the field's tables, and a constant built wrong shows only where it is used. Lengths around
// the 64-byte columns, odd tails, unaligned rows; the bytes around each row stay as they were.
TEST(Sec6Field, EveryConstantAtEveryLevelGivesThePlainPathsBytes)
{
    const CauchyRS rs(8);
    std::mt19937_64 rng(0x256);
    constexpr size_t kGuard = 64;
    // The constants 0..255 in an order of their own, so that neighbours differ.
    std::vector<uint8_t> every256(256);
    for (unsigned c = 0; c < 256; ++c) {
        every256[c] = static_cast<uint8_t>(c);
    }
    std::shuffle(every256.begin(), every256.end(), rng);

    // Runs every operation over `len` bytes at `off` and returns all the bytes written.
    const auto runAll = [&](size_t len, size_t off, uint64_t seed) {
        std::mt19937_64 in(seed);
        const auto input = [&in](size_t n) {
            std::vector<uint8_t> v(n);
            for (auto &b : v) {
                b = static_cast<uint8_t>(in());
            }
            return v;
        };
        std::vector<uint8_t> out;
        const size_t span = off + len + kGuard;
        for (uint8_t c : every256) {
            const std::vector<uint8_t> src = input(span);
            std::vector<uint8_t> dst = input(span);
            rs.matrix_multiply_add_list(dst.data() + off, c, src.data() + off, static_cast<int32_t>(len));
            std::vector<uint8_t> fused(span, 0xA5);
            rs.matrix_multiply_xor_list(fused.data() + off, dst.data() + off, c, src.data() + off,
                                        static_cast<int32_t>(len));
            out.insert(out.end(), dst.begin(), dst.end());
            out.insert(out.end(), fused.begin(), fused.end());
        }
        // 8 rows from 32 sources: every constant once in the coefficient block.
        {
            std::vector<std::vector<uint8_t>> src(32), dst(8);
            std::vector<const uint8_t *> sp;
            std::vector<uint8_t *> dp;
            for (auto &v : src) {
                v = input(span);
                sp.push_back(v.data() + off);
            }
            for (auto &v : dst) {
                v = input(span);
                dp.push_back(v.data() + off);
            }
            rs.matrix_dot_add(dp.data(), 8, every256.data(), sp.data(), 32, len);
            for (auto &v : dst) {
                out.insert(out.end(), v.begin(), v.end());
            }
        }
        // 16 division steps over 16 rows: every constant once as a row's coefficient, with data
        // as long as the rows and shorter.
        std::vector<std::vector<uint8_t>> rows(16);
        std::vector<uint8_t *> rp;
        for (auto &v : rows) {
            v = input(span);
            rp.push_back(v.data() + off);
        }
        for (uint32_t step = 0; step < 16; ++step) {
            const std::vector<uint8_t> data = input(span);
            rs.shift_divide_step(rp.data(), 16, every256.data() + 16 * step, data.data() + off,
                                 step % 2 == 0 ? len : len / 2 + 1, len);
        }
        for (auto &v : rows) {
            out.insert(out.end(), v.begin(), v.end());
        }
        return out;
    };

    EveryLevel every;
    for (size_t len : {0u, 1u, 2u, 15u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 1199u, 1200u, 1201u, 1213u}) {
        const size_t off = len % 11;
        const uint64_t seed = rng();
        GfSimdUse(GfSimd::kScalar);
        const std::vector<uint8_t> plain = runAll(len, off, seed);
        for (GfSimd level : every.levels()) {
            GfSimdUse(level);
            ASSERT_EQ(runAll(len, off, seed), plain) << "level " << static_cast<int>(level) << " len " << len;
        }
    }
}

TEST(Sec6Field, CoefficientsAreTheTransposedCauchyBlockOfIsal)
{
    const CauchyRS rs(8);
    std::vector<unsigned char> a(240 * 120);
    gf_gen_cauchy1_matrix(a.data(), 240, 120);
    for (uint32_t x = 0; x < kCauchyPoints; ++x) {
        for (uint32_t y = 0; y < kCauchyPoints; ++y) {
            ASSERT_EQ(CauchyCoefficient(rs, x, y), a[(120 + y) * 120 + x]) << x << "," << y;
        }
    }
    struct Point {
        uint32_t x, y;
        uint8_t v;
    };
    for (const Point &p : {Point{0, 0, 0xDB}, Point{0, 1, 0x77}, Point{1, 0, 0x77}, Point{71, 71, 0x42},
                           Point{119, 119, 0x0B}}) {
        EXPECT_EQ(CauchyCoefficient(rs, p.x, p.y), p.v) << p.x << "," << p.y;
    }
    // The codec copies exactly these rows: K = R = 24, W = 5 uses the whole 120 x 120 block.
    int32_t result = 1;
    TCodec codec({{"CodecType", "matrix_fr"}, {"GaloisFieldExtensionDegree", "8"}, {"InfoPacketsPerFrame", "24"},
                  {"ParityPacketsPerFrame", "24"}, {"WindowSize", "5"}, {"BackwardSteps", "4"}},
                 result);
    ASSERT_EQ(result, 0);
    for (uint32_t x = 0; x < 120; ++x) {
        const uint8_t *row = codec.matrix()->coefficientRow(x);
        ASSERT_NE(row, nullptr);
        for (uint32_t y = 0; y < 120; ++y) {
            ASSERT_EQ(row[y], a[(120 + y) * 120 + x]);
        }
    }
}

TEST(Sec6Field, InversionAgreesWithIsalOnRegularAndSingularSystems)
{
    int32_t result = 1;
    // R * W = 24 * 5 = 120 equations at most; systems up to 24 unknowns are what a window meets.
    TCodec codec({{"CodecType", "matrix_fr"}, {"GaloisFieldExtensionDegree", "8"}, {"InfoPacketsPerFrame", "24"},
                  {"ParityPacketsPerFrame", "24"}, {"WindowSize", "5"}, {"BackwardSteps", "0"}},
                 result);
    ASSERT_EQ(result, 0);
    MatrixFRCodec &c = *codec.matrix();
    std::mt19937_64 rng(116);
    int singular = 0;
    for (uint32_t n = 1; n <= 24; ++n) {
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> a(n * n);
            for (auto &b : a) {
                // Sparse entries make zero pivots (row swaps) and singular systems common.
                b = (rng() % 3 == 0) ? static_cast<uint8_t>(rng()) : 0;
            }
            if (round % 5 == 0 && n > 1) {
                // A row that is a multiple of another: singular by construction.
                const uint32_t src = static_cast<uint32_t>(rng() % n);
                const uint32_t dst = (src + 1) % n;
                const uint8_t f = static_cast<uint8_t>(rng() | 1);
                for (uint32_t j = 0; j < n; ++j) {
                    a[dst * n + j] = gf_mul(f, a[src * n + j]);
                }
            }
            std::vector<uint8_t> copy = a;
            std::vector<uint8_t> inv(n * n);
            const bool isalRegular = gf_invert_matrix(copy.data(), inv.data(), static_cast<int>(n)) == 0;
            MatrixFRCodecProbe::Load(c, a, n);
            const bool ours = MatrixFRCodecProbe::Invert(c, n);
            ASSERT_EQ(ours, isalRegular) << "n " << n << " round " << round;
            if (!ours) {
                ++singular;
                continue;
            }
            for (uint32_t i = 0; i < n; ++i) {
                for (uint32_t j = 0; j < n; ++j) {
                    ASSERT_EQ(MatrixFRCodecProbe::At(c, i, j), inv[i * n + j]) << n << ":" << i << "," << j;
                }
            }
        }
    }
    EXPECT_GT(singular, 0);
}

TEST(Sec6Buffer, InitSizesAndRefusesZeroSizes)
{
    TCircleVoidBuffer3D buf;
    uint32_t err = 7;
    buf.init(9, 48, 1500, &err);
    EXPECT_EQ(err, 0u);
    EXPECT_TRUE(buf.ready());
    EXPECT_EQ(buf.head(), 0u);
    for (uint32_t k = 0; k < 9; ++k) {
        EXPECT_EQ(buf.ersPerCol(k), 0);
        EXPECT_EQ(buf.parityPerCol(k), 0u);
        for (uint32_t r = 0; r < 48; ++r) {
            ASSERT_FALSE(buf.isMissing(k, r));
            const uint8_t *s = buf.slot(k, r);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(std::count(s, s + 1500, 0), 1500);
        }
    }
    EXPECT_EQ(buf.slot(9, 0), nullptr);
    EXPECT_EQ(buf.slot(0, 48), nullptr);

    struct Sizes {
        uint32_t m, n, bytes;
    };
    for (const Sizes &s : {Sizes{0, 48, 1500}, Sizes{9, 0, 1500}, Sizes{9, 48, 0}}) {
        TCircleVoidBuffer3D z;
        uint32_t e = 0;
        z.init(s.m, s.n, s.bytes, &e);
        EXPECT_EQ(e, 0xFFFFFFFFu) << s.m << " " << s.n << " " << s.bytes;
        EXPECT_FALSE(z.ready());
        z.clear();
        z.tickCol();
    }
    // The columns were still made for a zero slot size.
    TCircleVoidBuffer3D z;
    uint32_t e = 0;
    z.init(4, 2, 0, &e);
    EXPECT_NE(z.slot(3, 1), nullptr);
}

TEST(Sec6Buffer, TicksWalkTheRingAndZeroEachColumnOnce)
{
    constexpr uint32_t m = 9;
    TCircleVoidBuffer3D buf;
    uint32_t err = 0;
    buf.init(m, 48, 1500, &err);
    ASSERT_EQ(err, 0u);
    // Column index c holds the byte c + 1 everywhere, with a flag and counters.
    for (uint32_t k = 0; k < m; ++k) {
        for (uint32_t r = 0; r < 48; ++r) {
            std::memset(buf.slot(k, r), static_cast<int>(buf.colIndex(k) + 1), 1500);
        }
        buf.setMissing(k, 3, true);
        buf.ersPerCol(k) = 2;
        buf.parityPerCol(k) = 24;
    }
    for (uint32_t tick = 1; tick <= m; ++tick) {
        buf.tickCol();
        EXPECT_EQ(buf.head(), tick % m);
        // The newest column is fresh; every column not yet reached still holds its data.
        for (uint32_t k = 0; k < m; ++k) {
            const bool zeroed = k < tick;
            const uint8_t *s = buf.slot(k, 47);
            const uint8_t want = zeroed ? 0 : static_cast<uint8_t>(buf.colIndex(k) + 1);
            ASSERT_EQ(std::count(s, s + 1500, want), 1500) << "tick " << tick << " k " << k;
            ASSERT_EQ(buf.isMissing(k, 3), !zeroed);
            ASSERT_EQ(buf.ersPerCol(k), zeroed ? 0 : 2);
            ASSERT_EQ(buf.parityPerCol(k), zeroed ? 0u : 24u);
        }
    }
    EXPECT_EQ(buf.head(), 0u);
    std::memset(buf.slot(4, 0), 9, 1500);
    buf.setMissing(4, 0, true);
    buf.tickCol();
    buf.clear();
    EXPECT_EQ(buf.head(), 0u);
    EXPECT_FALSE(buf.isMissing(5, 0));
    EXPECT_EQ(buf.slot(5, 0)[0], 0);
}

// A column is zeroed when it becomes the newest only as far as its slots were written: a slot
// written through writeSlot() for its first bytes, one handed out by slot() whole, one read
// through readSlot() not at all; after a whole turn of the ring every slot reads zero again.
TEST(Sec6Buffer, TheTickZeroesWhatWasWrittenAndNoLess)
{
    constexpr uint32_t m = 3;
    constexpr uint32_t n = 6;
    constexpr uint32_t bytes = 1500;
    TCircleVoidBuffer3D buf;
    uint32_t err = 0;
    buf.init(m, n, bytes, &err);
    ASSERT_EQ(err, 0u);
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t tick = 0; tick < m; ++tick) {
            // Row 0 a short block, row 1 written twice (the longer reach counts), row 2 whole
            // through slot(), row 3 read only, row 4 a claim longer than the slot.
            std::memset(buf.writeSlot(0, 0, 100), 0x11, 100);
            std::memset(buf.writeSlot(0, 1, 700), 0x22, 700);
            std::memset(buf.writeSlot(0, 1, 10), 0x23, 10);
            std::memset(buf.slot(0, 2), 0x33, bytes);
            ASSERT_EQ(buf.readSlot(0, 3)[0], 0);
            std::memset(buf.writeSlot(0, 4, bytes + 99), 0x44, bytes);
            EXPECT_EQ(buf.writeSlot(m, 0, 1), nullptr);
            EXPECT_EQ(buf.readSlot(0, n), nullptr);
            buf.tickCol();
        }
        // The last columns written are zeroed by the ticks that reuse them.
        for (uint32_t tick = 0; tick + 1 < m; ++tick) {
            buf.tickCol();
        }
        for (uint32_t k = 0; k < m; ++k) {
            for (uint32_t r = 0; r < n; ++r) {
                const uint8_t *s = buf.readSlot(k, r);
                ASSERT_EQ(std::count(s, s + bytes, 0), bytes) << "round " << round << " k " << k << " r " << r;
            }
        }
    }
}

// A row built again in place before its column ticks: what the longer earlier block left past
// the new one is zero at once, and the tick still zeroes all that either wrote.
TEST(Sec6Buffer, ARowBuiltAgainKeepsNothingPastItsNewBlock)
{
    constexpr uint32_t m = 2, n = 4, bytes = 1500;
    TCircleVoidBuffer3D buf;
    uint32_t err = 1;
    buf.init(m, n, bytes, &err);
    ASSERT_EQ(err, 0u);
    std::memset(buf.writeSlot(0, 1, 900), 0x22, 900);
    uint8_t *row = buf.reuseSlot(0, 1, 300);
    ASSERT_EQ(row, buf.readSlot(0, 1));
    EXPECT_EQ(std::count(row + 300, row + bytes, 0), bytes - 300);
    std::memset(row, 0x33, 300);
    // Longer than before: nothing to zero, and the slot's end is the limit.
    row = buf.reuseSlot(0, 1, bytes + 7);
    std::memset(row, 0x44, bytes);
    EXPECT_EQ(buf.reuseSlot(m, 0, 1), nullptr);
    EXPECT_EQ(buf.reuseSlot(0, n, 1), nullptr);
    buf.setMissingRows(0, 2, n + 5, true);
    EXPECT_FALSE(buf.isMissing(0, 1));
    EXPECT_TRUE(buf.isMissing(0, 2));
    EXPECT_TRUE(buf.isMissing(0, 3));
    buf.setMissingRows(m, 0, n, true); // no such column: nothing
    for (uint32_t tick = 0; tick < m; ++tick) {
        buf.tickCol();
    }
    for (uint32_t r = 0; r < n; ++r) {
        const uint8_t *s = buf.readSlot(0, r);
        EXPECT_EQ(std::count(s, s + bytes, 0), bytes) << r;
        EXPECT_FALSE(buf.isMissing(0, r)) << r;
    }
}

// A reset zeroes every slot however it was written: whole through slot(), its first bytes
// through writeSlot() (twice, the longer reach counting), built again through reuseSlot(), in
// columns the ring has ticked past and in the newest one; flags and counters too.
TEST(Sec6Buffer, AClearZeroesEverySlotHoweverItWasWritten)
{
    constexpr uint32_t m = 4, n = 6, bytes = 1500;
    TCircleVoidBuffer3D buf;
    uint32_t err = 1;
    buf.init(m, n, bytes, &err);
    ASSERT_EQ(err, 0u);
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t tick = 0; tick < m + 1; ++tick) {
            std::memset(buf.slot(0, 0), 0x11, bytes);
            std::memset(buf.writeSlot(0, 1, 40), 0x22, 40);
            std::memset(buf.writeSlot(0, 2, 900), 0x33, 900);
            std::memset(buf.writeSlot(0, 2, 5), 0x34, 5);
            std::memset(buf.writeSlot(0, 3, 700), 0x44, 700);
            std::memset(buf.reuseSlot(0, 3, 200), 0x45, 200);
            std::memset(buf.writeSlot(0, 5, bytes + 50), 0x55, bytes);
            buf.setMissing(0, 4, true);
            buf.ersPerCol(0) = 3;
            buf.parityPerCol(0) = 2;
            if (tick < m) {
                buf.tickCol();
            }
        }
        buf.clear();
        EXPECT_EQ(buf.head(), 0u);
        for (uint32_t k = 0; k < m; ++k) {
            EXPECT_EQ(buf.ersPerCol(k), 0) << k;
            EXPECT_EQ(buf.parityPerCol(k), 0u) << k;
            for (uint32_t r = 0; r < n; ++r) {
                const uint8_t *s = buf.readSlot(k, r);
                ASSERT_EQ(std::count(s, s + bytes, 0), bytes) << "round " << round << " k " << k << " r " << r;
                EXPECT_FALSE(buf.isMissing(k, r)) << k << " " << r;
            }
        }
    }
}

// Under the address checker the bytes just past each slot (and just before the first of a
// column) are out of bounds, as past a block of its own: an overrun of one slot into the next
// is caught, however the ring keeps its slots.
TEST(Sec6Buffer, TheAddressCheckerCatchesAWritePastASlot)
{
#if defined(__SANITIZE_ADDRESS__)
    struct Sizes {
        uint32_t m, n, bytes;
    };
    for (const Sizes &z : {Sizes{9, 48, 1500}, Sizes{9, 48, 4}, Sizes{3, 5, 1}, Sizes{2, 3, 17}}) {
        TCircleVoidBuffer3D buf;
        uint32_t err = 1;
        buf.init(z.m, z.n, z.bytes, &err);
        ASSERT_EQ(err, 0u);
        for (uint32_t k = 0; k < z.m; ++k) {
            for (uint32_t r = 0; r < z.n; ++r) {
                uint8_t *s = const_cast<uint8_t *>(buf.readSlot(k, r));
                ASSERT_EQ(__asan_region_is_poisoned(s, z.bytes), nullptr) << z.bytes << ": k " << k << " r " << r;
                ASSERT_TRUE(__asan_address_is_poisoned(s + z.bytes)) << z.bytes << ": k " << k << " r " << r;
                ASSERT_TRUE(__asan_address_is_poisoned(s - 1)) << z.bytes << ": k " << k << " r " << r;
            }
        }
    }
#else
    GTEST_SKIP() << "built without the address checker";
#endif
}

TEST(Sec6Buffer, NamesCarryDistinctSerialsAcrossThreads)
{
    std::vector<std::string> names[4];
    std::vector<std::thread> threads;
    for (auto &list : names) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 200; ++i) {
                TCircleVoidBuffer3D b;
                list.emplace_back(b.name());
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    std::set<std::string> all;
    for (const auto &list : names) {
        for (const auto &n : list) {
            ASSERT_EQ(n.rfind("buf_", 0), 0u) << n;
            ASSERT_EQ(n.find_first_not_of("0123456789", 4), std::string::npos) << n;
            all.insert(n);
        }
    }
    EXPECT_EQ(all.size(), 800u);
}

} // namespace
} // namespace sec6
