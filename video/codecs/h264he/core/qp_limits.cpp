// The QP-range tables of the hardware encoder.
#include "qp_limits.h"

#include <array>

#include "codec_log.h"

namespace {

// Expands compact grids of maximum QP into flat threshold rows, then picks a stream's range by a
// first-match scan over them. Both tables are built on the first lookup and only read afterwards.
constexpr uint32_t kQpMin = 17;
constexpr uint32_t kFallbackMax = 42;
constexpr uint32_t kGroups = 6;
constexpr uint32_t kColumns = 8;
// Both threshold lists must stay in descending order and end in 0, so that the first match is the
// tightest one and the last row accepts any input.
constexpr uint32_t kMacroblocks[kGroups] = {20000, 10000, 4000, 3000, 1600, 0};
constexpr uint32_t kKbps[kColumns] = {4096, 3072, 2048, 1024, 512, 256, 128, 0};
// qpMax by group and column; the two tables differ in their first two groups only.
constexpr uint32_t kMaxA[kGroups][kColumns] = {
    {39, 39, 39, 40, 40, 41, 41, 42}, {38, 38, 38, 39, 39, 40, 40, 41}, {37, 37, 37, 38, 38, 39, 39, 40},
    {36, 36, 36, 37, 37, 38, 38, 39}, {34, 34, 34, 35, 35, 36, 36, 37}, {33, 33, 33, 34, 35, 35, 36, 36},
};
// Against table A, the first group is 6 higher and the second 1 higher.
constexpr uint32_t kMaxB[kGroups][kColumns] = {
    {45, 45, 45, 46, 46, 47, 47, 48}, {39, 39, 39, 40, 40, 41, 41, 42}, {37, 37, 37, 38, 38, 39, 39, 40},
    {36, 36, 36, 37, 37, 38, 38, 39}, {34, 34, 34, 35, 35, 36, 36, 37}, {33, 33, 33, 34, 35, 35, 36, 36},
};

std::array<QpLimitRow, kQpLimitRows> Build(const uint32_t (&qpMax)[kGroups][kColumns])
{
    std::array<QpLimitRow, kQpLimitRows> rows{};
    for (uint32_t g = 0; g < kGroups; ++g) {
        for (uint32_t c = 0; c < kColumns; ++c) {
            // The index stays in bounds only while kGroups * kColumns equals kQpLimitRows (6 * 8 =
            // 48).
            rows[g * kColumns + c] = {kMacroblocks[g], 0, kKbps[c], kQpMin, qpMax[g][c]};
        }
    }
    return rows;
}

} // namespace

const QpLimitRow *QpLimitTable(bool tableA)
{
    // Static storage keeps the returned pointers valid after the call.
    static const std::array<QpLimitRow, kQpLimitRows> a = Build(kMaxA), b = Build(kMaxB);
    return tableA ? a.data() : b.data();
}

void GetH264EncQpLimits(bool tableA, uint32_t width, uint32_t height, uint32_t frN, uint32_t frD, uint32_t kbps,
                        uint32_t &qpMin, uint32_t &qpMax)
{
    CODEC_INFO(tableA ? "QP hasn't changed" : "QP is changed");
    // The product is widened to 64 bits before the division, which rounds down: 640 x 639 gives
    // 1597, missing the 1600 group.
    const uint32_t mbs = static_cast<uint32_t>(static_cast<uint64_t>(width) * height / 256);
    const uint32_t fr = frD != 0 ? frN / frD : 0;
    qpMin = kQpMin;
    qpMax = kFallbackMax;
    const QpLimitRow *rows = QpLimitTable(tableA);
    // For 1920 x 1088 at 1023 kbit/s in table A, 8160 macroblocks select group 2 and the rate
    // column 4, so row 20 gives 38.
    for (uint32_t i = 0; i < kQpLimitRows; ++i) {
        if (mbs >= rows[i].minMacroblocks && fr >= rows[i].minFrameRate && kbps >= rows[i].minKbps) {
            qpMin = rows[i].qpMin;
            qpMax = rows[i].qpMax;
            break;
        }
    }
    CODEC_INFO("%d x %d, picMB %d, tmpFr %d, tmpBt %d, qpMinOut %d, qpMaxOut %d", static_cast<int>(width),
               static_cast<int>(height), static_cast<int>(mbs), static_cast<int>(fr), static_cast<int>(kbps),
               static_cast<int>(qpMin), static_cast<int>(qpMax));
}
