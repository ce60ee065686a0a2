/*
 * Builds the parities of a sliding-window erasure code and solves them for lost rows. A parity of
 * a column sums the information rows of that column and the WS - 1 older ones, weighted by Cauchy
 * coefficients from G. TCodec reads the parameters from a map and forwards to a MatrixFRCodec,
 * which needs init and then initCauchyRs before it will work on a ring. When decoding, a present
 * parity slot has the present information rows of its window added in, so only the share of the
 * lost rows is left; composeMatr, invMatr and DecodeSubFunc solve for those. The ring and sect
 * must advance together, or columns pick the wrong coefficients.
 */
#include "matrix_codec.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "sec6_trace.h"

namespace sec6 {

// Remainder in 0 to b - 1 for b > 0, also for a negative a, where % alone would give a negative
// index. For a = -4, b = 4 the factor is 1 - (-1) = 2, a becomes 4 and the result is 0; a = -1
// becomes 3.
int32_t ModNeg(int32_t a, int32_t b)
{
    if (b == 0) {
        return 0;
    }
    if (a < 0) {
        a += (1 - a / b) * b;
    }
    return a % b;
}

// For x and y below kCauchyPoints the two points x and kCauchyPoints + y never coincide, so the
// divisor is never 0. With 120 points the second runs from 120 to 239 and still fits a byte; x =
// 1, y = 0 divides by 1 ^ 120 = 121.
uint8_t CauchyCoefficient(const CauchyRS &rs, uint32_t x, uint32_t y)
{
    return rs.div(1, static_cast<uint8_t>(x ^ (kCauchyPoints + y)));
}

namespace {

// The whole coefficient matrix, worked out once a process: every codec's equation block is a
// corner of it, and each channel start (two codecs a decoder) worked thousands of quotients out
// again.
const uint8_t *CauchyMatrix()
{
    // A static local is initialised once even when several threads arrive together, and nothing
    // changes the vector afterwards, so codecs can share it without a lock.
    static const std::vector<uint8_t> matrix = [] {
        const CauchyRS rs(8);
        std::vector<uint8_t> m(static_cast<size_t>(kCauchyPoints) * kCauchyPoints);
        for (uint32_t x = 0; x < kCauchyPoints; ++x) {
            for (uint32_t y = 0; y < kCauchyPoints; ++y) {
                m[static_cast<size_t>(x) * kCauchyPoints + y] = CauchyCoefficient(rs, x, y);
            }
        }
        return m;
    }();
    return matrix.data();
}

} // namespace

// ---- MatrixFRCodec -------------------------------------------------------------------------------

MatrixFRCodec::~MatrixFRCodec()
{
    freeAll();
    delCauchyRs();
}

void MatrixFRCodec::freeAll()
{
    if (G != nullptr) {
        // G was made for the W0 window, and reset may have lowered WS since, so counting with WS
        // would leak rows. For the same reason this has to run before init overwrites rmax and W0.
        for (uint32_t x = 0; x < rmax * static_cast<uint32_t>(W0); ++x) {
            delete[] G[x];
        }
        delete[] G;
        G = nullptr;
    }
    if (matr != nullptr) {
        for (uint32_t e = 0; e < matrRows_; ++e) {
            delete[] matr[e];
        }
        delete[] matr;
        matr = nullptr;
    }
    delete[] ibk;
    delete[] ibr;
    ibk = nullptr;
    ibr = nullptr;
    delete[] coefKept_;
    delete[] coefKey_;
    coefKept_ = nullptr;
    coefKey_ = nullptr;
}

// May be called again, as the old tables are dropped first. After a false return some tables may
// exist; buffersFit then refuses to work, and the next init or the destructor frees them. Kept
// window coefficients go too, so keepWindowCoefficients has to be called after each init.
bool MatrixFRCodec::init(const TagMatrixFRCodecInitParms *parms)
{
    if (parms == nullptr) {
        return false;
    }
    freeAll();
    k0 = parms->infoPackets;
    rmax = parms->parityPackets;
    WS = parms->windowSize;
    BS = parms->backwardSteps;
    n = k0 + rmax;
    sectStart = parms->sectStart;
    // The rows and columns are copied out of a 120 x 120 matrix; a larger code would read past it.
    if (k0 == 0 || rmax == 0 || WS == 0 || k0 > kCauchyPoints || rmax > kCauchyPoints ||
        k0 * WS > kCauchyPoints || rmax * WS > kCauchyPoints) {
        SEC6_TRACE_ERR("code too large: K[%u] R[%u] W[%u], K*W and R*W may be at most %u", k0, rmax, WS,
                       kCauchyPoints);
        WS = 0;
        return false;
    }
    W0 = static_cast<int32_t>(WS);
    const uint32_t gRows = rmax * WS;
    const uint32_t gCols = k0 * WS;
    // The row pointers start as null so that freeAll can delete a table of which only some rows
    // were made.
    G = new (std::nothrow) uint8_t *[gRows]();
    if (G == nullptr) {
        SEC6_TRACE_ERR("fail to new G pointer!");
        return false;
    }
    const uint8_t *coefficients = CauchyMatrix();
    for (uint32_t x = 0; x < gRows; ++x) {
        G[x] = new (std::nothrow) uint8_t[gCols];
        if (G[x] == nullptr) {
            return false;
        }
        std::memcpy(G[x], coefficients + static_cast<size_t>(x) * kCauchyPoints, gCols);
    }
    matrRows_ = rmax * WS + 1;
    // Row and column 0 hold labels, and invMatr needs two square halves side by side. With k0 = 4,
    // rmax = 2, WS = 3 there are 7 rows of 3 * (2 + 4) + 1 = 19 columns, while the largest system,
    // 6 equations, takes 1 + 2 * 6 = 13.
    matrCols_ = WS * (rmax + (k0 > rmax ? k0 : rmax)) + 1;
    matr = new (std::nothrow) uint8_t *[matrRows_]();
    if (matr == nullptr) {
        SEC6_TRACE_ERR("fail to new matr pointer!");
        matrRows_ = 0;
        return false;
    }
    for (uint32_t e = 0; e < matrRows_; ++e) {
        matr[e] = new (std::nothrow) uint8_t[matrCols_]();
        if (matr[e] == nullptr) {
            SEC6_TRACE_ERR("fail to new matr pointer!");
            return false;
        }
    }
    // Needs W0, which reset compares the window with; passing WS itself leaves the width alone and
    // only sets sect.
    reset(WS);
    // These come last, so a null ibk tells buffersFit about a failure in any earlier step.
    ibk = new (std::nothrow) int32_t[BS + WS]();
    ibr = new (std::nothrow) uint32_t[BS + WS]();
    if (ibk == nullptr || ibr == nullptr) {
        SEC6_TRACE_ERR("fail to new pointer ibk and ibr!");
        return false;
    }
    return true;
}

// A failed allocation leaves cRs_opt null, and buffersFit then turns down every coding call.
void MatrixFRCodec::initCauchyRs(uint32_t m)
{
    delCauchyRs();
    cRs_opt = new (std::nothrow) CauchyRS(m);
    if (cRs_opt == nullptr) {
        SEC6_TRACE_ERR("fail to new cRs_opt pointer!");
    }
}

void MatrixFRCodec::delCauchyRs()
{
    delete cRs_opt;
    cRs_opt = nullptr;
}

// Goes with the ring's tickCol: a column then keeps its section while it ages. With WS = 3, sect =
// 1 and column 2, ModNeg(1 - 2, 3) is 2; one tick later it is column 3 with sect = 2, and ModNeg(2
// - 3, 3) is 2 again.
void MatrixFRCodec::tickSect()
{
    if (WS != 0) {
        sect = (sect + 1) % WS;
    }
}

// A window of 0 restarts the section only. A narrower window works on the leading rows and columns
// of the tables made by init, and a later call may widen it again up to W0. Since sect jumps back,
// columns already in a ring may map to other coefficient rows than those their parities were built
// with.
void MatrixFRCodec::reset(uint32_t window)
{
    sect = sectStart;
    if (window == 0) {
        return;
    }
    // Every table is sized by the window given at init: a wider one would run past them.
    if (window > static_cast<uint32_t>(W0)) {
        SEC6_TRACE_ERR("window[%u] above the created window[%d], kept[%u]", window, W0, WS);
        return;
    }
    WS = window;
}

// The helpers index G, matr and the ring with few checks of their own and rely on this one. BS +
// WS columns are required because the oldest window decode looks at starts at column BS and ends
// at BS + WS - 1.
bool MatrixFRCodec::buffersFit(const TCircleVoidBuffer3D *buffer, uint32_t slotBytes) const
{
    if (buffer == nullptr) {
        return false;
    }
    if (G == nullptr || matr == nullptr || ibk == nullptr || cRs_opt == nullptr || !cRs_opt->built()) {
        SEC6_TRACE_ERR("codec not initialised");
        return false;
    }
    if (!buffer->ready() || buffer->rows() < n || slotBytes > buffer->slotBytes() ||
        buffer->columns() < BS + WS) {
        SEC6_TRACE_ERR("buffer does not fit the code: rows[%u] n[%u] slot[%u] bytes[%u] columns[%u] reach[%u]",
                       buffer->rows(), n, buffer->slotBytes(), slotBytes, buffer->columns(), BS + WS);
        return false;
    }
    return true;
}

// Adds the present information rows of the window to a parity that has just arrived. Adding and
// subtracting are the same in this field, so what the sender summed in cancels out and only the
// lost rows' share remains. Those that arrive later are added by updateParities.
void MatrixFRCodec::updateThisParity(TCircleVoidBuffer3D *buffer, uint32_t k, uint32_t row, uint32_t slotBytes)
{
    if (buffer == nullptr) {
        SEC6_TRACE_ERR("bbuf is null!");
        return;
    }
    uint8_t *parity = buffer->slot(k, row);
    if (parity == nullptr) {
        SEC6_TRACE_ERR("parityPacket is null!");
        return;
    }
    const uint32_t sectRow = static_cast<uint32_t>(
        ModNeg(static_cast<int32_t>(sect) - static_cast<int32_t>(k), static_cast<int32_t>(WS)));
    const uint32_t m = buffer->columns();
    // The window of column k reaches to older columns and is cut at the end of the ring: with 5
    // columns, k = 3 and WS = 3, only columns 3 and 4 are read.
    const uint32_t steps = WS < m - k ? WS : m - k;
    const uint8_t *g = G[sectRow * rmax + row - k0];
    if (g == nullptr) {
        SEC6_TRACE_ERR("G[sectRow * rmax + irow - k0] is  null sectRow[%u] rmax[%u] irow[%u] k0[%u]!", sectRow, rmax,
                       row, k0);
        return;
    }
    for (uint32_t s = 0; s < steps; ++s) {
        for (uint32_t i = 0; i < k0; ++i) {
            if (buffer->isMissing(k + s, i)) {
                continue;
            }
            const uint8_t *src = buffer->slot(k + s, i);
            if (src == nullptr) {
                SEC6_TRACE_ERR("srcPacket is null!");
                return;
            }
            cRs_opt->matrix_multiply_add_list(parity, g[s * k0 + i], src, static_cast<int32_t>(slotBytes));
        }
    }
}

// The counterpart of updateThisParity: adds one information row to every present parity whose
// window covers it. Missing parities are passed over, because they pick the row up when they
// arrive; each row thus enters each parity once.
void MatrixFRCodec::updateParities(TCircleVoidBuffer3D *buffer, uint32_t k, uint32_t row, uint32_t slotBytes)
{
    const uint8_t *src = buffer->slot(k, row);
    if (src == nullptr) {
        return;
    }
    // Column j covers j to j + WS - 1, so the parities concerned lie in the WS columns ending at
    // k. With WS = 3 and k = 4 these are columns 2, 3 and 4; near the head the range starts at 0.
    const uint32_t first = k + 1 >= WS ? k + 1 - WS : 0;
    for (uint32_t j = first; j <= k; ++j) {
        const uint32_t sectRow = static_cast<uint32_t>(
            ModNeg(static_cast<int32_t>(sect) - static_cast<int32_t>(j), static_cast<int32_t>(WS)));
        const uint32_t parities = buffer->parityPerCol(j) < rmax ? buffer->parityPerCol(j) : rmax;
        for (uint32_t r = 0; r < parities; ++r) {
            if (buffer->isMissing(j, k0 + r)) {
                continue;
            }
            cRs_opt->matrix_multiply_add_list(buffer->slot(j, k0 + r), G[sectRow * rmax + r][(k - j) * k0 + row], src,
                                              static_cast<int32_t>(slotBytes));
        }
    }
}

// Adds to what the parity slots hold, so the newest column's parities must still be zero; a second
// call on the same column would cancel the first. usedBytes = 0 means the whole slot, and a count
// above rmax is cut here, whereas encodeInto and encodeWindow refuse it.
void MatrixFRCodec::encode(TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t count, uint32_t usedBytes)
{
    if (!buffersFit(buffer, slotBytes)) {
        return;
    }
    const uint32_t bytes = usedBytes != 0 && usedBytes < slotBytes ? usedBytes : slotBytes;
    addNewestParities(buffer, count < rmax ? count : rmax, bytes, nullptr);
}

bool MatrixFRCodec::encodeInto(TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t count, uint32_t bytes,
                               uint8_t *const *outputs)
{
    if (!buffersFit(buffer, slotBytes) || outputs == nullptr || count > rmax) {
        return false;
    }
    // All outputs are checked before any is written, so a false return leaves none of them half
    // built.
    for (uint32_t r = 0; r < count; ++r) {
        if (outputs[r] == nullptr) {
            return false;
        }
    }
    return addNewestParities(buffer, count, bytes < slotBytes ? bytes : slotBytes, outputs);
}

// Optional, after init: gives windowCoefficients one block and one key per section. The sizes
// follow W0, not WS, so they hold for any window reset accepts. With rmax = 2, k0 = 4, W0 = 3 that
// is 3 blocks of 24 bytes and 3 keys of 5 words.
bool MatrixFRCodec::keepWindowCoefficients()
{
    if (G == nullptr || W0 <= 0) {
        return false;
    }
    const auto w0 = static_cast<uint32_t>(W0);
    delete[] coefKept_;
    delete[] coefKey_;
    coefKept_ = new (std::nothrow) uint8_t[static_cast<size_t>(rmax) * k0 * w0 * w0];
    coefKey_ = new (std::nothrow) uint32_t[static_cast<size_t>(2 + w0) * w0]();
    if (coefKept_ == nullptr || coefKey_ == nullptr) {
        // Built every group then: slower, the same bytes.
        delete[] coefKept_;
        delete[] coefKey_;
        coefKept_ = nullptr;
        coefKey_ = nullptr;
        return false;
    }
    return true;
}

// Packs the coefficients of the present sources into count rows of nSrc bytes each. The result is
// either scratch or the section's kept block, which stays valid only until another request for
// that section rebuilds it. nSrc must equal the sum of the present counts, each cut at k0.
const uint8_t *MatrixFRCodec::windowCoefficients(uint32_t sectRow, uint32_t count, uint32_t steps,
                                                 const uint32_t *present, uint32_t nSrc, uint8_t *scratch)
{
    const uint32_t w0 = static_cast<uint32_t>(W0);
    const size_t blockBytes = static_cast<size_t>(rmax) * k0 * w0;
    const uint32_t keyWords = 2 + w0;
    uint8_t *block = scratch;
    uint32_t *key = nullptr;
    if (coefKept_ != nullptr && coefKey_ != nullptr && sectRow < w0 && steps <= w0) {
        block = coefKept_ + blockBytes * sectRow;
        key = coefKey_ + static_cast<size_t>(keyWords) * sectRow;
        // The key holds everything the block depends on besides the section, as k0, rmax and G
        // change only in init, which drops the blocks. A fresh key is all zero and never matches,
        // because steps is at least 1.
        bool same = key[0] == count && key[1] == steps;
        for (uint32_t s = 0; s < steps && same; ++s) {
            same = key[2 + s] == present[s];
        }
        if (same) {
            return block;
        }
    }
    for (uint32_t r = 0; r < count; ++r) {
        const uint8_t *g = G[sectRow * rmax + r];
        uint8_t *row = block + static_cast<size_t>(r) * nSrc;
        for (uint32_t s = 0; s < steps; ++s) {
            // Takes the first p places of each column's k0. With k0 = 4 and present = {2, 4} a row
            // becomes g[0], g[1], g[4] to g[7], so nSrc is 6.
            const uint32_t p = present[s] < k0 ? present[s] : k0;
            std::memcpy(row, g + s * k0, p);
            row += p;
        }
    }
    if (key != nullptr) {
        key[0] = count;
        key[1] = steps;
        for (uint32_t s = 0; s < steps; ++s) {
            key[2 + s] = present[s];
        }
    }
    return block;
}

// Like encodeInto, but does not look at the missing flags: the caller says how many leading rows
// of each column, newest first, are present. The present array must therefore hold WS entries, and
// the rows in use must be packed from row 0.
bool MatrixFRCodec::encodeWindow(TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t count, uint32_t bytes,
                                 uint8_t *const *outputs, const uint32_t *present)
{
    if (!buffersFit(buffer, slotBytes) || outputs == nullptr || present == nullptr || count > rmax) {
        return false;
    }
    for (uint32_t r = 0; r < count; ++r) {
        if (outputs[r] == nullptr) {
            return false;
        }
    }
    const uint32_t sectRow = static_cast<uint32_t>(ModNeg(static_cast<int32_t>(sect), static_cast<int32_t>(WS)));
    const uint32_t m = buffer->columns();
    const uint32_t steps = WS < m ? WS : m;
    // Large enough because init keeps k0 * WS within kCauchyPoints, and reset can only narrow the
    // window from there.
    const uint8_t *src[kCauchyPoints];
    uint32_t nSrc = 0;
    for (uint32_t s = 0; s < steps; ++s) {
        const uint8_t *const *slots = buffer->columnSlots(s);
        const uint32_t p = present[s] < k0 ? present[s] : k0;
        for (uint32_t i = 0; i < p; ++i) {
            if (slots == nullptr || slots[i] == nullptr) {
                SEC6_TRACE_ERR("srcPacket is null!");
                return false;
            }
            src[nSrc++] = slots[i];
        }
    }
    uint8_t scratch[kCauchyPoints * kCauchyPoints];
    const uint8_t *coef = windowCoefficients(sectRow, count, steps, present, nSrc, scratch);
    cRs_opt->matrix_dot(outputs, count, coef, src, nSrc, bytes < slotBytes ? bytes : slotBytes);
    return true;
}

// Without outputs the sums are added to the ring's own parity slots: encode starts from zeroed
// slots, while decode has received parities there and is left with the lost rows' share. All
// checks come before the multiplication, so a failure leaves the parities' contents unchanged.
bool MatrixFRCodec::addNewestParities(TCircleVoidBuffer3D *buffer, uint32_t count, uint32_t slotBytes,
                                      uint8_t *const *outputs)
{
    // Every parity row of the newest column sums the same information rows, those present in the
    // window's columns, each with its own coefficients: one pass builds them all, every source
    // read once for all the parities it goes into.
    const uint32_t sectRow = static_cast<uint32_t>(ModNeg(static_cast<int32_t>(sect), static_cast<int32_t>(WS)));
    const uint32_t m = buffer->columns();
    const uint32_t steps = WS < m ? WS : m;
    const uint8_t *src[kCauchyPoints];
    // The sources' places in a coefficient row, as runs of consecutive places: a row's
    // coefficients are then copied a run at a time (most columns hold one run, rows 0 to k - 1).
    struct Run {
        uint32_t from;
        uint32_t count;
    };
    Run runs[kCauchyPoints];
    uint32_t nRuns = 0;
    uint32_t nSrc = 0;
    for (uint32_t s = 0; s < steps; ++s) {
        const uint8_t *const *slots = buffer->columnSlots(s);
        const uint8_t *flags = buffer->columnFlags(s);
        if (slots == nullptr || flags == nullptr) {
            SEC6_TRACE_ERR("srcPacket is null!");
            return false;
        }
        for (uint32_t i = 0; i < k0; ++i) {
            if (flags[i] != 0) {
                continue;
            }
            src[nSrc] = slots[i];
            if (src[nSrc] == nullptr) {
                SEC6_TRACE_ERR("srcPacket is null!");
                return false;
            }
            ++nSrc;
            const uint32_t place = s * k0 + i;
            // Runs also join across columns, since the last place of one column is followed by the
            // first of the next. With k0 = 4, WS = 2 and only row 2 of column 0 missing, the
            // places 0, 1, 3 to 7 give the runs {0, 2} and {3, 5}.
            if (nRuns > 0 && runs[nRuns - 1].from + runs[nRuns - 1].count == place) {
                ++runs[nRuns - 1].count;
            } else {
                runs[nRuns++] = {place, 1};
            }
        }
    }
    uint8_t *dst[kCauchyPoints];
    uint8_t coef[kCauchyPoints * kCauchyPoints];
    uint32_t nDst = 0;
    for (uint32_t r = 0; r < count; ++r) {
        if (outputs != nullptr) {
            dst[nDst] = outputs[r];
        } else {
            if (buffer->isMissing(0, k0 + r)) {
                continue;
            }
            dst[nDst] = buffer->writeSlot(0, k0 + r, slotBytes);
            if (dst[nDst] == nullptr) {
                SEC6_TRACE_ERR("parityPacket is null!");
                return false;
            }
        }
        const uint8_t *g = G[sectRow * rmax + r];
        if (g == nullptr) {
            SEC6_TRACE_ERR("G[sectRow * rmax + irow - k0] is  null sectRow[%u] rmax[%u] irow[%u] k0[%u]!", sectRow,
                           rmax, k0 + r, k0);
            return false;
        }
        // Indexed by nDst and not by r: missing parities are passed over, and dst and the
        // coefficient rows have to stay in step.
        uint8_t *row = coef + nDst * nSrc;
        for (uint32_t u = 0; u < nRuns; ++u) {
            std::memcpy(row, g + runs[u].from, runs[u].count);
            row += runs[u].count;
        }
        ++nDst;
    }
    if (outputs != nullptr) {
        cRs_opt->matrix_dot(dst, nDst, coef, src, nSrc, slotBytes);
    } else {
        cRs_opt->matrix_dot_add(dst, nDst, coef, src, nSrc, slotBytes);
    }
    return true;
}

// Puts a late packet into column k and brings the parity sums up to date, so that a following
// decode can use it. An information row goes into the parities covering it; a parity takes in the
// information rows already there.
void MatrixFRCodec::insertPacket(TCircleVoidBuffer3D *buffer, const uint8_t *src, uint32_t k, uint32_t row,
                                 uint32_t slotBytes)
{
    if (!buffersFit(buffer, slotBytes) || src == nullptr || k >= buffer->columns() || row >= n) {
        return;
    }
    std::memcpy(buffer->slot(k, row), src, slotBytes);
    // A slot not marked missing has already been accounted for. Going on would add it to the
    // parities a second time, which takes it out again, and would lower ersPerCol for a loss that
    // does not exist.
    if (!buffer->isMissing(k, row)) {
        return;
    }
    buffer->setMissing(k, row, false);
    if (row < k0) {
        updateParities(buffer, k, row, slotBytes);
        buffer->ersPerCol(k) -= 1;
    } else {
        updateThisParity(buffer, k, row, slotBytes);
    }
}

// Writes equation e, from parity r of column p + t, with one coefficient per lost information row
// it covers. matr[0][c] names unknown c by its place y in the window, that is column p + y / k0,
// row y % k0.
void MatrixFRCodec::writeMatrRow(const TCircleVoidBuffer3D *buffer, uint32_t e, uint32_t p, uint32_t t, uint32_t r,
                                 uint32_t nuc)
{
    // The label lets DecodeSubFunc find the parity slot again. It fits a byte because rmax * WS is
    // at most 120, as does y below for k0 * WS.
    matr[e][0] = static_cast<uint8_t>(t * rmax + r);
    const uint32_t sectRow = static_cast<uint32_t>(
        ModNeg(static_cast<int32_t>(sect) - static_cast<int32_t>(p + t), static_cast<int32_t>(WS)));
    const uint8_t *g = G[sectRow * rmax + r];
    const uint32_t limit = rmax * WS + 1;
    uint32_t c = 0;
    // Going from the oldest place to the newest gives an unknown the same number c in every
    // equation: a parity of a newer column just stops earlier. With k0 = 4, WS = 2, lost row 2 of
    // column p + 1 (y = 6) and row 1 of column p (y = 1), t = 0 fills c = 1 and 2, while t = 1
    // stops at y = 4 with c = 1 only.
    for (int32_t y = static_cast<int32_t>(WS * k0) - 1; y >= static_cast<int32_t>(t * k0); --y) {
        const uint32_t s = static_cast<uint32_t>(y) / k0;
        const uint32_t i = static_cast<uint32_t>(y) % k0;
        if (!buffer->isMissing(p + s, i)) {
            continue;
        }
        ++c;
        if (c >= limit) {
            SEC6_TRACE_ERR("is + 1[%u] is over WS[%u] * rmax[%u] +1, nuc[%u]", c, WS, rmax, nuc);
            return;
        }
        matr[e][c] = g[(s - t) * k0 + i];
        if (e == 1) {
            matr[0][c] = static_cast<uint8_t>(y);
        }
    }
    // Unknowns this parity does not cover need an explicit 0, since matr still holds values from
    // an earlier system.
    for (++c; c <= nuc && c < limit; ++c) {
        matr[e][c] = 0;
    }
}

// Collects equations for the window starting at column p. nuc is its number of lost information
// rows and rows the number of equations written; the system can be solved only when the two are
// equal. No more than nuc equations are taken, so the matrix is square.
void MatrixFRCodec::composeMatr(const TCircleVoidBuffer3D *buffer, uint32_t p, uint32_t &rows, uint32_t &nuc)
{
    rows = 0;
    nuc = 0;
    if (WS == 0) {
        return;
    }
    const uint32_t m = buffer->columns();
    int32_t sum = 0;
    for (uint32_t c = p; c < p + WS && c < m; ++c) {
        sum += buffer->ersPerCol(c);
    }
    nuc = sum > 0 ? static_cast<uint32_t>(sum) : 0;
    int32_t remaining = static_cast<int32_t>(nuc);
    for (uint32_t t = 0; t < WS; ++t) {
        // nuc - remaining is the number of losses in the columns before t, which no further parity
        // covers; with fewer equations than that they cannot be solved. For 2 losses in column p,
        // 1 in p + 1 and one parity in p: at t = 1, rows = 1 is below 3 - 1 = 2, and the search
        // ends.
        if (rows >= nuc || static_cast<int32_t>(rows) < static_cast<int32_t>(nuc) - remaining) {
            break;
        }
        const uint32_t end = p + WS + t < m ? p + WS + t : m;
        int32_t later = 0;
        for (uint32_t c = p + WS; c < end; ++c) {
            later += buffer->ersPerCol(c);
        }
        // A parity of column p + t also covers t columns older than the window, and a loss there
        // would be an unknown without a place in the matrix. At p = BS those columns are beyond
        // the reach, where decode has already marked the parities covering a loss as missing.
        if (t > 0 && p != BS && later != 0) {
            continue;
        }
        const uint32_t parities = buffer->parityPerCol(p + t) < rmax ? buffer->parityPerCol(p + t) : rmax;
        for (uint32_t r = 0; r < parities && rows < nuc; ++r) {
            if (!buffer->isMissing(p + t, k0 + r)) {
                ++rows;
                writeMatrRow(buffer, rows, p, t, r, nuc);
            }
        }
        remaining -= buffer->ersPerCol(p + t);
        if (remaining < 0) {
            remaining = 0;
        }
    }
}

// Gauss-Jordan elimination on the 1-based cnt x cnt block with the unit matrix to its right; the
// inverse ends up in the left block. Returns false for a singular system, leaving matr partly
// reduced but the ring untouched.
bool MatrixFRCodec::invMatr(uint32_t cnt)
{
    const CauchyRS &rs = *cRs_opt;
    const uint32_t w = 2 * cnt;
    for (uint32_t j = 1; j <= cnt; ++j) {
        std::memset(matr[j] + cnt + 1, 0, cnt);
        matr[j][cnt + j] = 1;
    }
    for (uint32_t j = 1; j <= cnt; ++j) {
        if (matr[j][j] == 0) {
            uint32_t k = j + 1;
            while (k <= cnt && matr[k][j] == 0) {
                ++k;
            }
            if (k > cnt) {
                return false;
            }
            // Adds a lower row instead of swapping: 0 plus a non-zero value makes a usable pivot,
            // and the labels in column 0 keep their rows.
            rs.matrix_add_list(matr[j] + 1, matr[k] + 1, static_cast<int32_t>(w));
        }
        const uint8_t pivot = matr[j][j];
        if (pivot != 1) {
            for (uint32_t c = j + 1; c <= w; ++c) {
                matr[j][c] = rs.div(matr[j][c], pivot);
            }
            matr[j][j] = 1;
        }
        for (uint32_t k = j + 1; k <= cnt; ++k) {
            const uint8_t f = matr[k][j];
            if (f != 0) {
                rs.matrix_multiply_add_list(matr[k] + j + 1, f, matr[j] + j + 1, static_cast<int32_t>(w - j));
                matr[k][j] = 0;
            }
        }
    }
    // The left half now has ones on its diagonal and zeros below, so only the right half needs
    // computing. The loops stop at 2 and 1, which keeps the unsigned counters from wrapping.
    for (uint32_t k = cnt; k >= 2; --k) {
        for (uint32_t l = k - 1; l >= 1; --l) {
            rs.matrix_multiply_add_list(matr[l] + cnt + 1, matr[l][k], matr[k] + cnt + 1, static_cast<int32_t>(cnt));
            matr[l][k] = 0;
        }
    }
    for (uint32_t j = 1; j <= cnt; ++j) {
        std::memcpy(matr[j] + 1, matr[j] + cnt + 1, cnt);
    }
    return true;
}

// Unknown u is the sum over the equations e of inverse[u][e] times the parity slot that equation
// came from. Needs matr as invMatr left it, with the labels from writeMatrRow still in row and
// column 0.
void MatrixFRCodec::DecodeSubFunc(uint32_t cnt, uint32_t p, TCircleVoidBuffer3D *buffer, uint32_t slotBytes)
{
    for (uint32_t u = 1; u <= cnt; ++u) {
        const uint32_t y = matr[0][u];
        const uint32_t col = p + y / k0;
        const uint32_t row = y % k0;
        uint8_t *dst = buffer->slot(col, row);
        std::memset(dst, 0, slotBytes);
        for (uint32_t e = 1; e <= cnt; ++e) {
            const uint32_t label = matr[e][0];
            cRs_opt->matrix_multiply_add_list(dst, matr[u][e], buffer->slot(p + label / rmax, k0 + label % rmax),
                                              static_cast<int32_t>(slotBytes));
        }
        // Changes the very parity slots the remaining unknowns are computed from, yet does not
        // disturb them: the inverse's row for another unknown times this unknown's coefficients
        // sums to 0. Afterwards the parities again hold the share of the rows still lost only.
        updateParities(buffer, col, row, slotBytes);
        buffer->setMissing(col, row, false);
        buffer->ersPerCol(col) -= 1;
    }
}

// Repairs window after window from the newest column back to BS. Returns 1 when a window has too
// few equations and 2 when its system is singular. 0 means that neither occurred, not that nothing
// is missing: a window with losses but no equation also counts as empty.
int32_t MatrixFRCodec::decode(TCircleVoidBuffer3D *buffer, uint32_t slotBytes)
{
    if (!buffersFit(buffer, slotBytes)) {
        return 0;
    }
    // The newest column's parities must still be as received here. Older columns had this done
    // when they were the newest, or by insertPacket for late packets.
    addNewestParities(buffer, buffer->parityPerCol(0) < rmax ? buffer->parityPerCol(0) : rmax, slotBytes, nullptr);
    int32_t result = 0;
    uint32_t skip = 0;
    for (uint32_t p = 0; p <= BS; ++p) {
        uint32_t rows = 0;
        uint32_t nuc = 0;
        composeMatr(buffer, p, rows, nuc);
        if (rows > 0 && rows != nuc) {
            result = 1;
            break;
        }
        if (rows > 0) {
            if (!invMatr(rows)) {
                result = 2;
                break;
            }
            DecodeSubFunc(rows, p, buffer, slotBytes);
            // After a repair, WS - 2 empty positions may be passed before the walk ends, as older
            // windows may have become solvable. With WS = 4, a repair at p = 0 lets p = 1 and 2 be
            // empty, and an empty p = 3 stops it.
            skip = WS >= 2 ? WS - 2 : 0;
        } else if (skip == 0) {
            break;
        } else {
            --skip;
        }
    }
    // A loss that leaves the reach unrepaired would poison every parity that covers it.
    if (buffer->ersPerCol(BS + WS - 1) > 0) {
        // These are the columns whose windows cover the loss: with BS = 2 and WS = 3, column 4 is
        // covered by the parities of columns 2, 3 and 4. composeMatr relies on this at p = BS.
        for (uint32_t c = BS; c < BS + WS; ++c) {
            for (uint32_t row = k0; row < n; ++row) {
                buffer->setMissing(c, row, true);
            }
        }
    }
    return result;
}

// Plays decode through with counts alone, leaving the ring as it is; the newest column's numbers
// come from the caller. A singular system is not noticed, so decode can still return 2 after a
// true here.
bool MatrixFRCodec::canRecover(const TCircleVoidBuffer3D *buffer, uint32_t receivedInfo, uint32_t receivedParity)
{
    if (buffer == nullptr || ibk == nullptr || ibr == nullptr || !buffer->ready() ||
        buffer->columns() < BS + WS || buffer->rows() < n) {
        return false;
    }
    const uint32_t reach = BS + WS;
    ibk[0] = static_cast<int32_t>(k0) - static_cast<int32_t>(receivedInfo);
    ibr[0] = receivedParity;
    for (uint32_t i = 1; i < reach; ++i) {
        ibk[i] = buffer->ersPerCol(i);
        const uint32_t parities = buffer->parityPerCol(i) < rmax ? buffer->parityPerCol(i) : rmax;
        uint32_t got = 0;
        for (uint32_t r = 0; r < parities; ++r) {
            got += buffer->isMissing(i, k0 + r) ? 0 : 1;
        }
        ibr[i] = got;
    }
    bool yes = true;
    uint32_t skip = 0;
    for (uint32_t p = 0; p <= BS && yes; ++p) {
        int64_t sum = 0;
        for (uint32_t c = p; c < p + WS; ++c) {
            sum += ibk[c];
        }
        int64_t total = 0;
        int64_t passed = 0;
        for (uint32_t t = 0; t < WS; ++t) {
            if (total >= sum || total < passed) {
                break;
            }
            const uint32_t end = p + WS + t < reach ? p + WS + t : reach;
            int64_t later = 0;
            for (uint32_t c = p + WS; c < end; ++c) {
                later += ibk[c];
            }
            if (t > 0 && p != BS && later != 0) {
                continue;
            }
            const int64_t avail = ibr[p + t];
            // Capped at the losses still open, so total can equal sum but not exceed it, just as
            // composeMatr stops at nuc equations.
            total += avail < sum - total ? avail : sum - total;
            passed += ibk[p + t];
        }
        if (total == 0) {
            if (skip == 0) {
                break;
            }
            --skip;
        } else if (total == sum) {
            // Stands for the repair decode would make, so that the next positions see these
            // columns as complete.
            for (uint32_t c = p; c < p + WS; ++c) {
                ibk[c] = 0;
            }
            skip = WS >= 2 ? WS - 2 : 0;
        } else {
            yes = false;
        }
    }
    if (!yes) {
        return false;
    }
    // Still needed after a walk without failure: it also ends at a window that has losses but no
    // parity, and columns beyond that point were not looked at.
    for (uint32_t i = 0; i < reach; ++i) {
        if (ibk[i] != 0) {
            return false;
        }
    }
    return true;
}

// ---- TCodec --------------------------------------------------------------------------------------

uint32_t TCodec::GetIntFromMap(TCodecMap map, const std::string &key)
{
    auto it = map.find(key);
    if (it == map.end()) {
        return 0;
    }
    // Text that does not start with a number gives 0, the same as a missing key, so
    // createMatrixCodec turns both down for the parameters it requires.
    return static_cast<uint32_t>(std::strtoul(it->second.c_str(), nullptr, 10));
}

std::string TCodec::GetStrFromMap(TCodecMap map, const std::string &key)
{
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

TCodec::TCodec(const TCodecMap &map, int32_t &result)
{
    codecType_ = GetStrFromMap(map, "CodecType");
    if (codecType_ != "matrix_fr") {
        result = -1;
        return;
    }
    result = createMatrixCodec(map);
}

int32_t TCodec::createMatrixCodec(const TCodecMap &map)
{
    TagMatrixFRCodecInitParms parms{};
    parms.fieldDegree = GetIntFromMap(map, "GaloisFieldExtensionDegree");
    parms.infoPackets = GetIntFromMap(map, "InfoPacketsPerFrame");
    parms.parityPackets = GetIntFromMap(map, "ParityPacketsPerFrame");
    parms.windowSize = GetIntFromMap(map, "WindowSize");
    parms.backwardSteps = GetIntFromMap(map, "BackwardSteps");
    parms.sectStart = 0;
    // backwardSteps is not tested, as 0 is a valid setting: decode then looks at the newest window
    // only.
    if (parms.fieldDegree == 0 || parms.infoPackets == 0 || parms.parityPackets == 0 || parms.windowSize == 0) {
        return -1;
    }
    auto *codec = new (std::nothrow) MatrixFRCodec();
    if (codec == nullptr) {
        SEC6_TRACE_ERR("fail to new actual_codec pointer!");
        return -1;
    }
    // Stored before init so that the destructor frees the codec even when init fails.
    actualCodec_ = codec;
    if (!codec->init(&parms)) {
        return -1;
    }
    // The same 8 as in CauchyMatrix: the coefficients and the arithmetic on the packets must
    // belong to one field. The degree from the map is only tested for 0.
    codec->initCauchyRs(8);
    // Set last, because the forwarding methods test matrix_ alone before using the codec.
    matrix_ = codec;
    return 0;
}

TCodec::~TCodec()
{
    if (actualCodec_ != nullptr) {
        // The codec's own destructor calls this again, which does nothing the second time because
        // the pointer is null by then.
        actualCodec_->delCauchyRs();
        delete actualCodec_;
    }
}

void TCodec::encode(TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t count, uint32_t usedBytes)
{
    if (matrix_ != nullptr) {
        matrix_->encode(buffer, slotBytes, count, usedBytes);
    }
}

int32_t TCodec::decode(TCircleVoidBuffer3D *buffer, uint32_t slotBytes)
{
    return matrix_ != nullptr ? matrix_->decode(buffer, slotBytes) : 0;
}

void TCodec::insertPacket(TCircleVoidBuffer3D *buffer, const uint8_t *src, uint32_t k, uint32_t row,
                          uint32_t slotBytes)
{
    // Stops a duplicate before the copy. MatrixFRCodec::insertPacket copies first and looks at the
    // flag afterwards, so a repeated parity would replace the sum its slot has been reduced to
    // with the raw packet. Positions outside the ring also count as not missing and end here.
    if (buffer == nullptr || matrix_ == nullptr || !buffer->isMissing(k, row)) {
        return;
    }
    matrix_->insertPacket(buffer, src, k, row, slotBytes);
}

void TCodec::tickSect()
{
    if (matrix_ != nullptr) {
        matrix_->tickSect();
    }
}

void TCodec::reset(uint32_t window)
{
    if (matrix_ != nullptr) {
        matrix_->reset(window);
    }
}

} // namespace sec6
